// Asks another program's window, as Windows itself does before it calls a window "not
// responding", whether it still reads its messages, moves it, hides and shows it: used by the
// Windows end-to-end run while the installer's window waits for the mail server.
//   ventana_responde TITLE-START SECONDS
// Prints "ventana: responde" and returns 0 when the window answered every question for that many
// seconds, moved where it was asked to and came back; returns 1 otherwise, 2 when no such window
// is shown.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Search {
  const char* start;
  HWND found = nullptr;
};

BOOL CALLBACK Match(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  char title[256] = "";
  GetWindowTextA(window, title, sizeof title);
  if (IsWindowVisible(window) && std::strncmp(title, search->start, std::strlen(search->start)) == 0) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// True when the window's thread took the message within the time.
bool Answers(HWND window) {
  DWORD_PTR result = 0;
  return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, 1000, &result) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("uso: ventana_responde COMIENZO-DEL-TITULO SEGUNDOS\n", stderr);
    return 2;
  }
  Search search{argv[1]};
  EnumWindows(Match, reinterpret_cast<LPARAM>(&search));
  if (!search.found) {
    std::printf("ventana: no hay ninguna «%s»\n", argv[1]);
    return 2;
  }
  const HWND window = search.found;
  const int seconds = std::atoi(argv[2]);
  for (int i = 0; i < seconds * 4; ++i) {
    if (!Answers(window)) {
      std::printf("ventana: no responde\n");
      return 1;
    }
    Sleep(250);
  }
  // Moved by the user: the window's own thread carries the move out.
  RECT before{}, after{};
  GetWindowRect(window, &before);
  const int x = before.left + 37, y = before.top + 23;
  if (!SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE) || !Answers(window)) {
    std::printf("ventana: no se ha movido\n");
    return 1;
  }
  GetWindowRect(window, &after);
  if (after.left != x || after.top != y) {
    std::printf("ventana: está en %ld,%ld y no en %d,%d\n", after.left, after.top, x, y);
    return 1;
  }
  // Hidden and shown again, as from the task bar: it has to be drawn anew (read back by the
  // caller from a screenshot).
  ShowWindow(window, SW_MINIMIZE);
  ShowWindow(window, SW_RESTORE);
  if (!Answers(window) || IsIconic(window)) {
    std::printf("ventana: no responde tras ocultarla y mostrarla\n");
    return 1;
  }
  std::printf("ventana: responde\n");
  return 0;
}
