#include "platform/console_input.h"

#include <cstdio>
#include <vector>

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

}  // namespace platform
