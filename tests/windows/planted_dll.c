/* A DLL that a user could leave beside a program under a system DLL's name. When Windows loads
   it into a process, it leaves a mark: a file named after itself with ".cargada" added, holding
   the path of the program that loaded it. The programs must never load it. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) {
    WCHAR path[MAX_PATH + 16];
    WCHAR program[MAX_PATH];
    DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
    DWORD m = GetModuleFileNameW(NULL, program, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
      lstrcatW(path, L".cargada");
      HANDLE mark = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
      if (mark != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        if (m > 0 && m < MAX_PATH) WriteFile(mark, program, m * sizeof(WCHAR), &written, NULL);
        CloseHandle(mark);
      }
    }
  }
  return TRUE;
}
