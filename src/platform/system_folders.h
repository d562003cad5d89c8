// Where Windows keeps its system files and the common files of programs.
#pragma once

#include <string>

namespace platform {

// C:\windows\syswow64 when the machine has it (a 64-bit machine, where 32-bit controls live),
// otherwise C:\windows\system32. No trailing backslash.
std::string SystemDirectory();

// The CommonProgramFiles variable when set (an empty value gives the empty text), otherwise the
// common-files folder that a 32-bit program sees on the machine.
std::string CommonProgramFiles();

}  // namespace platform
