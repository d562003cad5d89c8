#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/posix/resolve.h"
#include "platform/text.h"

namespace platform {
namespace posix {
namespace {

bool IsForbidden(unsigned char c) {
  return c < 0x20 || c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*';
}

std::optional<std::string> RealPath(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

bool Inside(const std::string& path, const std::string& root) {
  if (root == "/") return !path.empty() && path[0] == '/';
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

// The entry of `folder` that spells `name` without regard to case: the exact spelling when
// there is one, otherwise the first in byte order. Empty when there is none.
std::string FindEntry(const std::string& folder, const std::string& name) {
  DirHandle dir(opendir(folder.c_str()));
  if (!dir) return {};
  std::string upper = UpperCase(name);
  std::string best;
  while (const dirent* entry = readdir(dir.get())) {
    std::string candidate = entry->d_name;
    if (candidate == "." || candidate == "..") continue;
    if (candidate == name) return candidate;
    if (UpperCase(candidate) == upper && (best.empty() || candidate < best)) best = candidate;
  }
  return best;
}

struct Parsed {
  char letter = 'C';
  std::vector<std::string> names;  // after "." and ".." are applied
  bool trailing_separator = false;
};

// Splits a Windows path the way Windows reads it; raises 52 for names Windows refuses.
Parsed Parse(const std::string& windows_path) {
  if (windows_path.empty()) Raise(kErrBadFileName);
  std::string path = windows_path;
  std::replace(path.begin(), path.end(), '/', '\\');
  for (std::size_t i = 0; i < path.size(); ++i) {
    auto c = static_cast<unsigned char>(path[i]);
    if (IsForbidden(c)) Raise(kErrBadFileName);
    if (c == ':' && !(i == 1 && std::isalpha(static_cast<unsigned char>(path[0]))))
      Raise(kErrBadFileName);
  }
  // Network paths have no drive on this machine.
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') Raise(kErrBadFileName);
  Parsed parsed;
  std::string rest = path;
  if (path.size() >= 2 && path[1] == ':') {
    parsed.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    rest = path.substr(2);
  }
  parsed.trailing_separator = !rest.empty() && rest.back() == '\\';
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find('\\', start);
    if (end == std::string::npos) end = rest.size();
    std::string name = rest.substr(start, end - start);
    start = end + 1;
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (!parsed.names.empty()) parsed.names.pop_back();
      continue;
    }
    // Windows drops trailing dots and blanks of a name.
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    if (name.empty()) continue;
    parsed.names.push_back(name);
  }
  return parsed;
}

}  // namespace

std::string JoinHost(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string HostParent(const std::string& host) {
  auto slash = host.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return host.substr(0, slash);
}

std::string DriveEntry(char letter) {
  char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  return PrefixFolder() + "/dosdevices/" + lower + ":";
}

Resolved Resolve(const std::string& windows_path) {
  Parsed parsed = Parse(windows_path);
  std::string entry = DriveEntry(parsed.letter);
  struct stat st;
  if (lstat(entry.c_str(), &st) != 0) Raise(kErrDeviceUnavailable);
  auto root = RealPath(entry);
  if (!root || stat(root->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) Raise(kErrDiskNotReady);

  Resolved resolved;
  resolved.root = *root;
  resolved.at_root = parsed.names.empty();
  resolved.trailing_separator = parsed.trailing_separator;
  std::string current = *root;
  bool exists = true;
  for (const std::string& name : parsed.names) {
    std::string found = exists ? FindEntry(current, name) : std::string();
    if (found.empty()) {
      exists = false;
      current = JoinHost(current, name);
      resolved.name = name;
      continue;
    }
    std::string candidate = JoinHost(current, found);
    resolved.name = found;
    if (lstat(candidate.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      // A link is followed only while it stays on the drive.
      auto target = RealPath(candidate);
      if (!target || !Inside(*target, resolved.root)) Raise(kErrPathFileAccess);
      current = *target;
    } else {
      current = candidate;
    }
  }
  resolved.host = current;
  return resolved;
}

}  // namespace posix

std::string HostPath(const std::string& windows_path) { return posix::Resolve(windows_path).host; }

std::vector<Drive> Drives() {
  std::vector<Drive> drives;
  std::string folder = PrefixFolder() + "/dosdevices";
  posix::DirHandle dir(opendir(folder.c_str()));
  if (!dir) return drives;
  while (const dirent* entry = readdir(dir.get())) {
    std::string name = entry->d_name;
    if (name.size() != 2 || name[1] != ':' || name[0] < 'a' || name[0] > 'z') continue;
    struct stat st;
    bool ready = stat(posix::JoinHost(folder, name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    drives.push_back({static_cast<char>(name[0] - 'a' + 'A'), ready});
  }
  std::sort(drives.begin(), drives.end(),
            [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
  return drives;
}

std::optional<std::string> HostToWindowsPath(const std::string& host_path) {
  std::string path = host_path;
  if (auto real = posix::RealPath(path)) path = *real;
  std::size_t best_length = 0;
  std::optional<std::string> best;
  for (const Drive& drive : Drives()) {
    if (!drive.ready) continue;
    auto root = posix::RealPath(posix::DriveEntry(drive.letter));
    if (!root || !posix::Inside(path, *root)) continue;
    if (best && root->size() <= best_length) continue;
    std::string rest = *root == "/" ? path.substr(1) : path.substr(std::min(path.size(), root->size() + 1));
    std::string windows = std::string(1, drive.letter) + ":\\";
    for (char c : rest) windows += c == '/' ? '\\' : c;
    if (windows.size() > 3 && windows.back() == '\\') windows.pop_back();
    best = windows;
    best_length = root->size();
  }
  return best;
}

}  // namespace platform
