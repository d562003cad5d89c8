// Where Windows keeps its system files and the common files of programs.
#pragma once

#include <optional>
#include <string>

namespace platform {

// C:\windows\syswow64 when the machine has it (a 64-bit machine, where 32-bit controls live),
// otherwise C:\windows\system32. No trailing backslash.
std::string SystemDirectory();

// The common-files folder that a 32-bit program sees on the machine. Windows asks the system
// (the environment is the user's to set); Linux takes the CommonProgramFiles variable that Wine
// gives its programs when set (an empty value gives the empty text), else the prefix's folder.
std::string CommonProgramFiles();

// Tests only: the common-files folder to answer instead (empty text included); nothing puts the
// machine's back. The product never calls it.
void UseCommonProgramFilesForTests(std::optional<std::string> windows_folder);

}  // namespace platform
