// Starting batch files and nested installers.
#pragma once

#include <string>

#include "deploy/context.h"

namespace deploy {

// Starts a batch file or program with a normal, focused window and returns at once; raises 53
// when the file does not exist.
void RunShell(const std::string& path);

// Starts a program hidden and waits for it, polling every 500 ms, at most 10 s; an overrun is
// reported by message and the program goes on running. `show_mode` is 0 (hidden) at every call.
void ExecCmd(Context& ctx, const std::string& command_line, int show_mode);

// True when the upper-cased system folder contains "SYSWOW".
bool IsX64System();

}  // namespace deploy
