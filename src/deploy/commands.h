// Starting batch files and nested installers.
#pragma once

#include <string>

#include "deploy/context.h"

namespace deploy {

// The program or batch file of the package to start for the entry `entry` that the script placed
// into `folder`. A program (a nested installer) starts from the archive's own copy in the
// installer's folder that only administrators can change, alone there, so that no DLL left
// beside the placed one loads into it. A batch file starts where it was placed, so that it finds
// its controls beside itself, never through a link: where others could have changed that folder,
// the batch file and every file the run placed beside it are made the archive's own (a differing
// one is replaced, logged) and held until the run ends; in a folder only administrators change,
// a differing batch file stays and the archive's copy starts from the installer's folder.
// Raises 53 when there is no placed file or the archive has no such entry, 75 for a path through
// a link or a file that cannot be made the archive's.
std::string PackageProgram(Context& ctx, const std::string& folder, const std::string& entry);

// Each existing level of `folder` from `root` down (C:\Programas\Instalar and below, folders the
// installer makes for its own use) gets the installer's own access list when others could change
// it (logged, and remembered in the context). Raises 75 for a level that is a link or cannot be
// corrected.
void SecureOwnFolder(Context& ctx, const std::string& root, const std::string& folder);

// Starts a batch file or program with a normal, focused window and returns at once; raises 53
// when the file does not exist.
void RunShell(const std::string& path);

// Starts a program hidden and waits for it, polling every 500 ms, at most 10 s; an overrun is
// reported by message and the program goes on running. `show_mode` is 0 (hidden) at every call.
void ExecCmd(Context& ctx, const std::string& command_line, int show_mode);

// True when the upper-cased system folder contains "SYSWOW".
bool IsX64System();

}  // namespace deploy
