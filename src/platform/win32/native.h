// Windows' own calls for the platform layer: texts in the ANSI code page, native paths and the
// mapping of Windows' error codes to the run-time error numbers the installer raises.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// The platform's own DeleteFile and the Win32 macro of the same name must not meet.
#undef DeleteFile

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::win32 {

// The installer's UTF-8 text in the ANSI code page of the "A" calls, and back. ToAnsi gives
// nothing for a text with a character the code page cannot hold.
std::optional<std::string> ToAnsi(std::string_view utf8);
std::string FromAnsi(std::string_view ansi);
// The installer's UTF-8 text in UTF-16 for the "W" calls (empty for text that is not UTF-8), and
// back.
std::wstring ToWide(std::string_view utf8);
std::string FromWide(std::wstring_view wide);

// A Windows path as the system resolves it.
struct NativePath {
  std::string path;           // full path in the ANSI code page ("C:\Datos\x.txt")
  std::string name;           // its last component ("x.txt"); empty for a root
  bool at_root = false;       // a drive's root or a network share's root
  bool trailing_separator = false;  // the path given ended in a separator
};

// Resolves a Windows path: the portable checks (52 for a refused name), then the system's own
// full-path rules; 68 for a drive letter the machine does not have, 71 for a drive that is not
// ready. A network path is taken as the system reaches it.
NativePath Resolve(const std::string& windows_path);

// The folder of a full native path ("C:\" for a top-level name).
std::string ParentOf(const std::string& native);

// The run-time error number of a Win32 error code. `denied` is the number the operation raises
// for ERROR_ACCESS_DENIED (70 or 75, as its contract says).
int RunTimeErrorOf(DWORD error, int denied);

struct HandleCloser {
  void operator()(HANDLE handle) const {
    if (handle && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// No "insert a disk" box for a drive without its medium: the call fails with ERROR_NOT_READY.
void QuietCriticalErrors();

}  // namespace platform::win32
