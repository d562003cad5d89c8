// Paths are native here: the machine resolves drives and network shares itself, so the host
// path of a Windows path is its full path.
#include "platform/errors.h"
#include "platform/paths.h"

#include "platform/win32/native.h"

namespace platform {

std::string HostPath(const std::string& windows_path) {
  return win32::FromAnsi(win32::Resolve(windows_path).path);
}

std::string LibraryPath(const std::string& windows_path) { return win32::Resolve(windows_path).path; }

std::string CommandLinePath(const std::string& typed) { return win32::FromAnsi(typed); }

std::vector<Drive> Drives() {
  win32::QuietCriticalErrors();
  std::vector<Drive> drives;
  DWORD mask = GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    if (!(mask & (1u << i))) continue;
    char root[] = {static_cast<char>('A' + i), ':', '\\', '\0'};
    bool ready = GetFileAttributesA(root) != INVALID_FILE_ATTRIBUTES;
    drives.push_back({static_cast<char>('A' + i), ready});
  }
  return drives;
}

std::optional<std::string> HostToWindowsPath(const std::string& host_path) {
  try {
    win32::NativePath native = win32::Resolve(host_path);
    return win32::FromAnsi(native.path);
  } catch (const platform::RuntimeError&) {
    return std::nullopt;
  }
}

}  // namespace platform
