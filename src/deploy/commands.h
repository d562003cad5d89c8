// Starting batch files and nested installers.
#pragma once

#include <string>

#include "deploy/context.h"

namespace deploy {

// The program or batch file of the package to start for the entry `entry` that the script placed
// into `folder`: the placed file itself when it holds exactly the archive's entry (it is then held
// until the run ends, so that what was checked is what starts), otherwise (a file kept from
// before, changed or replaced since) the archive's own copy, extracted into the installer's
// folder that only administrators can change. Raises 53 when there is no placed file or the
// archive has no such entry.
std::string PackageProgram(Context& ctx, const std::string& folder, const std::string& entry);

// Starts a batch file or program with a normal, focused window and returns at once; raises 53
// when the file does not exist.
void RunShell(const std::string& path);

// Starts a program hidden and waits for it, polling every 500 ms, at most 10 s; an overrun is
// reported by message and the program goes on running. `show_mode` is 0 (hidden) at every call.
void ExecCmd(Context& ctx, const std::string& command_line, int show_mode);

// True when the upper-cased system folder contains "SYSWOW".
bool IsX64System();

}  // namespace deploy
