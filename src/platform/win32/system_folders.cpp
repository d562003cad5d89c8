#include "platform/system_folders.h"

#include <shlobj.h>

#include "platform/win32/native.h"

namespace platform {

// Where 32-bit controls live: on 64-bit Windows that is the WoW64 system folder, which
// GetSystemDirectoryA never names (under WoW64 it answers system32); only on 32-bit Windows,
// where GetSystemWow64DirectoryA fails, is it system32.
std::string SystemDirectory() {
  char buffer[MAX_PATH + 1];
  UINT n = GetSystemWow64DirectoryA(buffer, sizeof buffer);
  if (n == 0 || n >= sizeof buffer) n = GetSystemDirectoryA(buffer, sizeof buffer);
  if (n == 0 || n >= sizeof buffer) return "C:\\windows\\system32";
  return win32::FromAnsi(std::string_view(buffer, n));
}

namespace {
std::optional<std::string>& SetByTest() {
  static std::optional<std::string> folder;
  return folder;
}
}  // namespace

void UseCommonProgramFilesForTests(std::optional<std::string> windows_folder) { SetByTest() = std::move(windows_folder); }

std::string CommonProgramFiles() {
  if (SetByTest()) return *SetByTest();
  char buffer[MAX_PATH + 1];
  if (SHGetFolderPathA(nullptr, CSIDL_PROGRAM_FILES_COMMON, nullptr, SHGFP_TYPE_CURRENT, buffer) == S_OK)
    return win32::FromAnsi(buffer);
  return {};
}

}  // namespace platform
