// Which files other processes hold open, as fuser and lsof find them: the kernel's lists of each
// process's open files, its program and its mapped files, matched by device and inode.
#pragma once

#include <sys/types.h>

namespace platform::posix {

// True when a process other than this one holds the file (device, inode) open, runs it as its
// program or has it mapped. Processes whose lists cannot be read (another user's) do not count.
bool HeldByAnotherProcess(dev_t device, ino_t inode);

}  // namespace platform::posix
