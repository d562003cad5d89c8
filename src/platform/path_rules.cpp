// Rules of Windows path texts that hold on every host.
#include <cctype>

#include "platform/errors.h"
#include "platform/host.h"

namespace platform {

// Bytes below 0x20 and the listed characters are refused anywhere in a name; a colon is judged by
// CheckPathText.
bool IsForbiddenNameCharacter(unsigned char c) {
  return c < 0x20 || c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*';
}

void CheckPathText(std::string_view path) {
  if (path.empty()) Raise(kErrBadFileName);
  for (std::size_t i = 0; i < path.size(); ++i) {
    auto c = static_cast<unsigned char>(path[i]);
    if (IsForbiddenNameCharacter(c)) Raise(kErrBadFileName);
    // A colon passes only right after a leading letter: "C:\Datos" passes, "C:\a:b" raises at
    // index 4.
    if (c == ':' && !(i == 1 && std::isalpha(static_cast<unsigned char>(path[0]))))
      Raise(kErrBadFileName);
  }
}

}  // namespace platform
