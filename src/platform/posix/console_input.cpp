#include "platform/console_input.h"

#include <poll.h>
#include <stdio.h>
#include <stdio_ext.h>
#include <unistd.h>

namespace platform {

void DiscardPendingInput() {
  // What the C library has read ahead, then what waits in the terminal or pipe.
  __fpurge(stdin);
  char buffer[4096];
  for (;;) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return;
    if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) return;
  }
}

// A Linux program keeps the terminal it was started from.
void UseConsole() {}
void ReleaseConsole() {}

}  // namespace platform
