// Which files other processes hold open, as fuser and lsof find them: the kernel's lists of each
// process's open files, its program and its mapped files, matched by device and inode.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform::posix {

// True when a process other than this one holds the file (device, inode) open, runs it as its
// program or has it mapped. Processes whose lists cannot be read (another user's) do not count.
bool HeldByAnotherProcess(dev_t device, ino_t inode);

// The programs of those processes, each named once, in process order: a Wine process by its
// Windows program's name ("TELMIRA.exe"), any other by its own program's name.
std::vector<std::string> ProgramsHolding(dev_t device, ino_t inode);

}  // namespace platform::posix
