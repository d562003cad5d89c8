// Resolution of Windows paths against the machine's drive table, shared by the file services.
#pragma once

#include <dirent.h>

#include <memory>
#include <string>

namespace platform::posix {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

struct Resolved {
  std::string host;        // the host path (the drive's real target for its root)
  std::string root;        // the real path of the drive's target
  std::string name;        // the last component as spelt on disk, or as given when missing
  bool at_root = false;    // the path names the drive's root
  bool trailing_separator = false;  // the Windows path ended in a separator
};

// Resolves a Windows path; raises 52, 68 or 71 like HostPath.
Resolved Resolve(const std::string& windows_path);

// The host path of a drive's dosdevices entry.
std::string DriveEntry(char letter);

// Joins a host folder and a name.
std::string JoinHost(const std::string& folder, const std::string& name);

// The folder part of a host path ("/" for a top-level name).
std::string HostParent(const std::string& host);

}  // namespace platform::posix
