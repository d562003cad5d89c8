#include "platform/win32/native.h"

#include <algorithm>
#include <vector>

#include "platform/errors.h"
#include "platform/host.h"
#include "platform/windows_path.h"

namespace platform::win32 {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::wstring Wide(std::string_view text, UINT code_page, DWORD flags) {
  if (text.empty()) return {};
  int n = MultiByteToWideChar(code_page, flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(code_page, flags, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

}  // namespace

void QuietCriticalErrors() {
  static const bool done = [] {
    SetErrorMode(SetErrorMode(0) | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    return true;
  }();
  (void)done;
}

std::optional<std::string> ToAnsi(std::string_view utf8) {
  if (utf8.empty()) return std::string();
  std::wstring wide = Wide(utf8, CP_UTF8, MB_ERR_INVALID_CHARS);
  if (wide.empty()) return std::nullopt;
  BOOL lossy = FALSE;
  int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                              nullptr, 0, nullptr, &lossy);
  if (n <= 0 || lossy) return std::nullopt;
  std::string ansi(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                      ansi.data(), n, nullptr, nullptr);
  return ansi;
}

std::string FromAnsi(std::string_view ansi) { return FromWide(Wide(ansi, CP_ACP, 0)); }

std::wstring ToWide(std::string_view utf8) { return Wide(utf8, CP_UTF8, MB_ERR_INVALID_CHARS); }

std::string FromWide(std::wstring_view wide) {
  if (wide.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(std::max(n, 0)), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n,
                      nullptr, nullptr);
  return utf8;
}

NativePath Resolve(const std::string& windows_path) {
  QuietCriticalErrors();
  CheckPathText(windows_path);
  std::string path = windows_path;
  std::replace(path.begin(), path.end(), '/', '\\');
  // Device paths ("\\.\", "\\?\") are no files of the machine's folders.
  if (path.size() >= 4 && path[0] == '\\' && path[1] == '\\' && (path[2] == '.' || path[2] == '?') &&
      path[3] == '\\')
    Raise(kErrBadFileName);
  std::optional<std::string> ansi = ToAnsi(path);
  if (!ansi) Raise(kErrBadFileName);  // a character the machine's names cannot hold

  std::vector<char> buffer(MAX_PATH + 1);
  DWORD n = GetFullPathNameA(ansi->c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
  if (n >= buffer.size()) {
    buffer.resize(n + 1);
    n = GetFullPathNameA(ansi->c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
  }
  if (n == 0 || n >= buffer.size()) Raise(kErrBadFileName);
  NativePath native;
  native.path.assign(buffer.data(), n);
  // A reserved device name (NUL, CON, COM1...) resolves to the device itself.
  if (native.path.rfind("\\\\.\\", 0) == 0) Raise(kErrBadFileName);
  native.trailing_separator = IsSeparator(path.back());

  const WindowsPath full(native.path);
  if (full.drive()) {
    std::string root = native.path.substr(0, 2) + "\\";
    UINT type = GetDriveTypeA(root.c_str());
    if (type == DRIVE_NO_ROOT_DIR || type == DRIVE_UNKNOWN) Raise(kErrDeviceUnavailable);
    if (GetFileAttributesA(root.c_str()) == INVALID_FILE_ATTRIBUTES &&
        GetLastError() == ERROR_NOT_READY)
      Raise(kErrDiskNotReady);
  }
  // "..." before a separator reads as "..", a name no file may have (ReadPathNames): refused
  // here as the Linux host refuses it, before any call answers with its own error.
  const std::vector<std::string> levels = full.levels();
  if (std::find(levels.begin(), levels.end(), "..") != levels.end()) Raise(kErrBadFileName);
  // The name: the last level; a drive's or a network share's root has none.
  native.at_root = levels.empty();
  if (!native.at_root) native.name = full.name();
  // The full path names what Windows read; spelt so that the calls read it again as the same
  // names (a folder "a." or "a " would lose its period or blank).
  native.path = SpellPath(full.root(), levels, false);
  return native;
}

std::string ParentOf(const std::string& native) { return WindowsPath(native).parent().text(); }

int RunTimeErrorOf(DWORD error, int denied) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return kErrFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY: return kErrPathNotFound;
    case ERROR_ACCESS_DENIED: return denied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_USER_MAPPED_FILE: return kErrPermissionDenied;
    case ERROR_NOT_READY: return kErrDiskNotReady;
    case ERROR_INVALID_DRIVE: return kErrDeviceUnavailable;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    // A network path that cannot be reached is a name the machine cannot open.
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_NETNAME_DELETED:
    case ERROR_REM_NOT_LIST:
    case ERROR_NETWORK_UNREACHABLE:
    case ERROR_HOST_UNREACHABLE:
    case ERROR_BAD_NET_RESP:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_NO_NET_OR_BAD_PATH: return kErrBadFileName;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return kErrFileAlreadyExists;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return kErrDiskFull;
    case ERROR_TOO_MANY_OPEN_FILES: return kErrTooManyFiles;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return kErrOutOfMemory;
    case ERROR_GEN_FAILURE:
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT: return kErrDeviceIO;
    default: return kErrPathFileAccess;
  }
}

}  // namespace platform::win32
