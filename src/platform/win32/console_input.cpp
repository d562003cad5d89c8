#include "platform/console_input.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <io.h>

#include "platform/win32/native.h"

namespace platform {

void DiscardPendingInput() {
  // What the C library has read ahead (the Microsoft C library empties it on fflush), then what
  // waits in the console or the pipe.
  std::fflush(stdin);
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (!input || input == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0;
  if (GetConsoleMode(input, &mode)) {
    FlushConsoleInputBuffer(input);
    return;
  }
  if (GetFileType(input) != FILE_TYPE_PIPE) return;
  std::vector<char> buffer(4096);
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr) || available == 0) return;
    DWORD n = 0;
    DWORD wanted = available < buffer.size() ? available : static_cast<DWORD>(buffer.size());
    if (!ReadFile(input, buffer.data(), wanted, &n, nullptr) || n == 0) return;
  }
}

namespace {

// The console's code pages before the program changed them; 0: unchanged.
UINT g_input_code_page = 0;
UINT g_output_code_page = 0;

bool Usable(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// Points a C stream at the console and the process's standard handle at the same place, so
// that both the C library and the calls on the handle (DiscardPendingInput) reach it.
void Reopen(std::FILE* stream, const char* device, const char* mode, DWORD which) {
  if (!std::freopen(device, mode, stream)) return;
  const intptr_t handle = _get_osfhandle(_fileno(stream));
  if (handle != -1) SetStdHandle(which, reinterpret_cast<HANDLE>(handle));
}

}  // namespace

void UseConsole() {
  if (!(Usable(STD_INPUT_HANDLE) && Usable(STD_OUTPUT_HANDLE))) {
    // The command prompt's console when there is one (started from cmd), else a new one.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && !AllocConsole()) return;
    if (!Usable(STD_INPUT_HANDLE)) Reopen(stdin, "CONIN$", "r", STD_INPUT_HANDLE);
    if (!Usable(STD_OUTPUT_HANDLE)) Reopen(stdout, "CONOUT$", "w", STD_OUTPUT_HANDLE);
    if (!Usable(STD_ERROR_HANDLE)) Reopen(stderr, "CONOUT$", "w", STD_ERROR_HANDLE);
  }
  // The program's text is UTF-8: a console shows it in that code page while the program runs,
  // and gets its own back at the end.
  DWORD mode = 0;
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output && output != INVALID_HANDLE_VALUE && GetConsoleMode(output, &mode) && g_output_code_page == 0) {
    g_output_code_page = GetConsoleOutputCP();
    g_input_code_page = GetConsoleCP();
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleCP(CP_UTF8);
    std::atexit(ReleaseConsole);
  }
}

void ReleaseConsole() {
  if (g_output_code_page == 0) return;
  std::fflush(nullptr);
  SetConsoleOutputCP(g_output_code_page);
  SetConsoleCP(g_input_code_page);
  g_output_code_page = 0;
}

}  // namespace platform
