// Resolution of Windows paths against the machine's drive table, and the error numbers of the
// system's codes, shared by the file services.
#pragma once

#include <dirent.h>

#include <memory>
#include <string>

#include "platform/errors.h"

namespace platform::posix {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// A network path whose server or share has no entry in the machine's network table: every
// operation refuses it as Windows refuses an unreachable network path, and a listing is empty.
class UnreachableNetworkPath : public RuntimeError {
 public:
  UnreachableNetworkPath() : RuntimeError(kErrBadFileName) {}
};

struct Resolved {
  std::string host;        // the host path (the root's real target for the root itself); a link
                           // as the last name is the link, never its target
  std::string root;        // the real path of the drive's target, or of the network share
  std::string name;        // the last component as spelt on disk, or as given when missing
  bool at_root = false;    // the path names the drive's root
  bool trailing_separator = false;  // the Windows path ended in a separator
};

// Resolves a Windows path; raises 52, 68 or 71 like HostPath (UnreachableNetworkPath for a
// share the machine does not reach).
Resolved Resolve(const std::string& windows_path);

// The host path of a drive's dosdevices entry.
std::string DriveEntry(char letter);

// Wine keeps the hidden and system attributes as a "0x..." hex text in this extended attribute.
inline constexpr const char* kDosAttrib = "user.DOSATTRIB";

// Joins a host folder and a name.
std::string JoinHost(const std::string& folder, const std::string& name);

// The folder part of a host path ("/" for a top-level name).
std::string HostParent(const std::string& host);

// The run-time error number of a system error code. `denied` is the number the operation raises
// for EACCES and EPERM (70 or 75, as its contract says).
int RunTimeErrorOf(int error, int denied);

}  // namespace platform::posix
