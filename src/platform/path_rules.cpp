// Rules of Windows path texts that hold on every host.
#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/errors.h"
#include "platform/host.h"
#include "platform/paths.h"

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

std::string NormalizeWindowsPath(const std::string& windows_path) {
  std::string path = windows_path;
  std::replace(path.begin(), path.end(), '/', '\\');
  std::string head;
  std::string rest = path;
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
    head = "\\\\";
    rest = path.substr(2);
  } else if (path.size() >= 2 && path[1] == ':') {
    head = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])))) + ":";
    rest = path.substr(2);
  }
  bool rooted = !rest.empty() && rest[0] == '\\';
  bool trailing = !rest.empty() && rest.back() == '\\';
  std::vector<std::string> names;
  for (std::string& name : PathNames(rest)) {
    if (name == "..") {
      // A network path's server and share are its root.
      const std::size_t kept = head == "\\\\" ? 2 : 0;
      if (names.size() > kept && names.back() != "..") names.pop_back();
      else if (!rooted && head.empty()) names.push_back(name);
      continue;
    }
    names.push_back(std::move(name));
  }
  std::string out = head;
  if (rooted && head != "\\\\") out += '\\';
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += '\\';
    out += names[i];
  }
  if (trailing && !names.empty()) out += '\\';
  return out;
}

}  // namespace platform
