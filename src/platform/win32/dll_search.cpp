// The program's own DLL search: the system folder only. It imports at load time only DLLs that
// Windows always takes from the system folder (its known DLLs); every other system DLL is
// delay-loaded, and the loader's hook below loads it by its full path in the system folder. So a
// DLL of the same name left beside the program (a Downloads folder, a share) is never loaded
// into it. Linked into each program as an object of its own (not through a library), so that it
// is always there.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <delayimp.h>

namespace {

// Before any C++ object of the program is made: no later LoadLibrary of the program or of a
// system DLL searches the program's folder, the current folder or PATH.
__attribute__((constructor(101))) void KeepDllSearchToSystemFolder() {
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  auto set_default = kernel ? reinterpret_cast<SetDefaultDllDirectoriesFn>(
                                  reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")))
                            : nullptr;
  // Windows 7 without its update KB2533623 lacks the call: there the current folder at least
  // leaves the search, and the hook below still loads every delay-loaded DLL by its full path.
  if (!set_default || !set_default(LOAD_LIBRARY_SEARCH_SYSTEM32)) SetDllDirectoryW(L"");
}

// A delay-loaded DLL: loaded from the system folder by its full path, never searched for.
FARPROC WINAPI LoadFromSystemFolder(unsigned notification, PDelayLoadInfo info) {
  if (notification != dliNotePreLoadLibrary || !info || !info->szDll) return nullptr;
  WCHAR path[MAX_PATH + 64];
  UINT n = GetSystemDirectoryW(path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return nullptr;
  path[n++] = L'\\';
  for (const char* c = info->szDll; *c; ++c) {
    // Delay-loaded names are plain ASCII file names; anything else is not loaded at all.
    if (n >= MAX_PATH + 63 || *c == '\\' || *c == '/' || *c == ':' || static_cast<unsigned char>(*c) > 127) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
    path[n++] = static_cast<WCHAR>(*c);
  }
  path[n] = L'\0';
  HMODULE module = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  return reinterpret_cast<FARPROC>(module);
}

}  // namespace

extern "C" {
// Read by the delay-load helper of MinGW-w64's runtime before it loads a DLL.
PfnDliHook __pfnDliNotifyHook2 = LoadFromSystemFolder;
}
