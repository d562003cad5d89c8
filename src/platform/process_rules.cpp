// How Windows starts a program, the same on every host.
#include <cctype>

#include "platform/host.h"

namespace platform::host {

bool IsBatchFile(std::string_view path) {
  const auto dot = path.rfind('.');
  const auto separator = path.find_last_of("\\/");
  if (dot == std::string_view::npos || (separator != std::string_view::npos && dot < separator)) return false;
  std::string extension(path.substr(dot));
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".bat" || extension == ".cmd";
}

}  // namespace platform::host
