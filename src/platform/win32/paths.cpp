// Paths are native here: the machine resolves drives and network shares itself, so the host
// path of a Windows path is its full path.
#include <vector>

#include "platform/errors.h"
#include "platform/host.h"
#include "platform/paths.h"
#include "platform/win32/native.h"
#include "platform/windows_path.h"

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

namespace host {

std::string ExecutableFolder() {
  std::vector<char> buffer(MAX_PATH + 1);
  for (;;) {
    DWORD n = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    // A drive's root keeps its backslash ("D:\"), as the platform writes roots.
    if (n < buffer.size()) return WindowsPath(win32::FromAnsi(std::string_view(buffer.data(), n))).parent().text();
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace host

}  // namespace platform
