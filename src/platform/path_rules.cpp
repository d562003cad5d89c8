// Rules of Windows path texts that hold on every host.
#include <cctype>
#include <vector>

#include "platform/errors.h"
#include "platform/host.h"

namespace platform {

bool IsForbiddenNameCharacter(unsigned char c) {
  return c < 0x20 || c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*';
}

void CheckPathText(std::string_view path) {
  if (path.empty()) Raise(kErrBadFileName);
  for (std::size_t i = 0; i < path.size(); ++i) {
    auto c = static_cast<unsigned char>(path[i]);
    if (IsForbiddenNameCharacter(c)) Raise(kErrBadFileName);
    if (c == ':' && !(i == 1 && std::isalpha(static_cast<unsigned char>(path[0]))))
      Raise(kErrBadFileName);
  }
}

std::vector<std::string> PathNames(std::string_view rest) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find('\\', start);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view name = rest.substr(start, end - start);
    start = end + 1;
    if (name.empty() || name == ".") continue;
    names.emplace_back(name);
  }
  return names;
}

}  // namespace platform
