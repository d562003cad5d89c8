/* A program that a user could leave in a folder under the name of a system program (such as
   regsvr32.exe). When started, it leaves a mark beside itself (its own name with ".arrancado"
   added) and ends. The installer must never start it. */
#include <windows.h>

int main(void) {
  WCHAR path[MAX_PATH + 16];
  DWORD n = GetModuleFileNameW(NULL, path, MAX_PATH);
  if (n > 0 && n < MAX_PATH) {
    lstrcatW(path, L".arrancado");
    HANDLE mark = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (mark != INVALID_HANDLE_VALUE) CloseHandle(mark);
  }
  return 0;
}
