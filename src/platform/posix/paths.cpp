#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/host.h"
#include "platform/paths.h"
#include "platform/posix/resolve.h"
#include "platform/text.h"
#include "platform/windows_path.h"

namespace platform {
namespace posix {
namespace {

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

// The entry of `folder` that spells `name` without regard to case, by the one rule of
// NameLookup. Empty when there is none.
std::string FindEntry(const std::string& folder, const std::string& name) {
  DirHandle dir(opendir(folder.c_str()));
  if (!dir) return {};
  NameLookup lookup(name);
  while (const dirent* entry = readdir(dir.get())) {
    std::string_view candidate = entry->d_name;
    if (candidate == "." || candidate == "..") continue;
    lookup.Offer(candidate);
    if (lookup.exact()) break;
  }
  return lookup.chosen();
}

bool IsLink(const std::string& host) {
  struct stat st;
  return lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool IsFolder(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct Parsed {
  char letter = 'C';
  bool network = false;     // "\\server\share\..."
  std::string server;       // network paths only
  std::string share;        // network paths only; empty for "\\server" itself
  std::vector<std::string> names;  // after "." and ".." are applied
  bool trailing_separator = false;
};

// Splits a Windows path the way Windows reads it; raises 52 for names Windows refuses.
Parsed Parse(const std::string& windows_path) {
  CheckPathText(windows_path);
  std::string path = windows_path;
  std::replace(path.begin(), path.end(), '/', '\\');
  const WindowsPath value(path);
  const std::string_view root = value.root();
  Parsed parsed;
  if (value.IsNetwork()) {
    // The server and the share are the root of a network path: ".." stops below them.
    parsed.network = true;
    const std::string_view below = root.substr(2);
    const std::size_t separator = below.find('\\');
    parsed.server = below.substr(0, separator);
    if (separator != std::string_view::npos) parsed.share = below.substr(separator + 1);
    if (parsed.server.empty() || parsed.server == "." || parsed.server == "..") Raise(kErrBadFileName);
    if (parsed.share == "." || parsed.share == "..") Raise(kErrBadFileName);
    if (parsed.share.empty() && separator != std::string_view::npos && root.size() < path.size())
      Raise(kErrBadFileName);  // "\\server\\x"
  } else if (value.drive()) {
    parsed.letter = value.drive();
  }
  const std::string rest = path.substr(root.size());
  parsed.trailing_separator = path.back() == '\\' && !(parsed.network && parsed.share.empty());
  // The names as Windows reads them: the path's ".." never climbs above its root.
  PathReading reading = ReadPathNames(rest, /*relative=*/false);
  if (reading.refused) Raise(kErrBadFileName);
  parsed.names = std::move(reading.names);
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

namespace {

// The real folder behind the root of a path: the drive's target, or the share (or server) entry
// of the network table that Wine keeps beside the drives.
std::string RootOf(const Parsed& parsed) {
  struct stat st;
  if (!parsed.network) {
    std::string entry = DriveEntry(parsed.letter);
    if (lstat(entry.c_str(), &st) != 0) Raise(kErrDeviceUnavailable);
    auto root = RealPath(entry);
    if (!root || stat(root->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) Raise(kErrDiskNotReady);
    return *root;
  }
  std::string folder = PrefixFolder() + "/dosdevices/unc";
  for (const std::string* level : {&parsed.server, &parsed.share}) {
    if (level->empty()) break;
    std::string found = FindEntry(folder, *level);
    if (found.empty()) throw UnreachableNetworkPath();
    folder = JoinHost(folder, found);
  }
  auto root = RealPath(folder);
  if (!root || !IsFolder(*root)) throw UnreachableNetworkPath();
  return *root;
}

}  // namespace

Resolved Resolve(const std::string& windows_path) {
  Parsed parsed = Parse(windows_path);
  Resolved resolved;
  resolved.root = RootOf(parsed);
  resolved.at_root = parsed.names.empty();
  resolved.trailing_separator = parsed.trailing_separator;
  if (resolved.at_root && parsed.network) resolved.name = parsed.share.empty() ? parsed.server : parsed.share;
  std::string current = resolved.root;
  bool exists = true;
  for (std::size_t i = 0; i < parsed.names.size(); ++i) {
    const std::string& name = parsed.names[i];
    std::string found = exists ? FindEntry(current, name) : std::string();
    if (found.empty()) {
      exists = false;
      current = JoinHost(current, name);
      resolved.name = name;
      continue;
    }
    std::string candidate = JoinHost(current, found);
    resolved.name = found;
    current = candidate;
    // Links are followed wherever they lead, as Wine follows them (the user's Documents folder
    // points into the home folder); the path's own ".." was applied before and never climbs
    // above the root. The last name stays the link itself, so that removing it removes the link.
    if (i + 1 < parsed.names.size() && IsLink(candidate)) {
      if (auto target = RealPath(candidate)) current = *target;
    }
  }
  resolved.host = current;
  return resolved;
}

}  // namespace posix

std::string HostPath(const std::string& windows_path) { return posix::Resolve(windows_path).host; }

std::string LibraryPath(const std::string& windows_path) { return HostPath(windows_path); }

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

std::string CommandLinePath(const std::string& typed) { return typed; }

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

namespace host {
namespace {

std::string OwnExecutable() {
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::string ExecutableFolder() {
  std::string exe = OwnExecutable();
  auto slash = exe.rfind('/');
  std::string folder = slash == std::string::npos || slash == 0 ? "/" : exe.substr(0, slash);
  if (auto windows = HostToWindowsPath(folder)) return *windows;
  // A machine without a drive over the installer's folder: Wine's usual mapping of the root.
  std::string path = "Z:";
  for (char c : folder) path += c == '/' ? '\\' : c;
  return path;
}

}  // namespace host

}  // namespace platform
