/*
 * Answers where the machine keeps its system files and the common files of programs, as Windows
 * paths. Both answers look for the syswow64 folder again on each call, through the host path of
 * drive C:. The common-files answer first takes a value a test set, then the CommonProgramFiles
 * variable.
 */
#include "platform/system_folders.h"

#include <sys/stat.h>

#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/paths.h"

namespace platform {
namespace {

// A 64-bit machine keeps the 32-bit system files in syswow64.
bool HasSysWow64() {
  try {
    struct stat st;
    return stat(HostPath("C:\\windows\\syswow64").c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  } catch (const RuntimeError&) {
    return false;  // no drive C: at all
  }
}

// Engaged once a test sets it, even to the empty text, and CommonProgramFiles then returns it
// before anything else.
std::optional<std::string>& SetByTest() {
  static std::optional<std::string> folder;
  return folder;
}

}  // namespace

std::string SystemDirectory() {
  return HasSysWow64() ? "C:\\windows\\syswow64" : "C:\\windows\\system32";
}

void UseCommonProgramFilesForTests(std::optional<std::string> windows_folder) { SetByTest() = std::move(windows_folder); }

std::string CommonProgramFiles() {
  if (SetByTest()) return *SetByTest();
  if (auto value = GetEnv("CommonProgramFiles")) return *value;
  return HasSysWow64() ? "C:\\Program Files (x86)\\Common Files" : "C:\\Program Files\\Common Files";
}

}  // namespace platform
