// On Linux the installer runs with its user's rights: "others" are the other users of the host.
#include "platform/own_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/windows_path.h"

namespace platform {

// True when another user owns the folder or it grants group or other write permission; a folder
// that cannot be stat'ed raises kErrPathNotFound.
bool OthersMayChange(const std::string& windows_folder) {
  struct stat info {};
  if (::stat(HostPath(windows_folder).c_str(), &info) != 0) Raise(kErrPathNotFound);
  return info.st_uid != ::getuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

bool MakeAdministratorsOnly(const std::string& windows_folder) {
  if (!OthersMayChange(windows_folder)) return false;
  const std::string host = HostPath(windows_folder);
  struct stat info {};
  // Ownership is checked again because only the owner may chmod; the mode keeps its special bits
  // (07777) and loses only group and other write.
  if (::stat(host.c_str(), &info) != 0 || info.st_uid != ::getuid() ||
      ::chmod(host.c_str(), (info.st_mode & 07777) & ~(S_IWGRP | S_IWOTH)) != 0)
    Raise(kErrPathFileAccess);
  return true;
}

bool ThroughLink(const std::string& windows_path) {
  const std::vector<WindowsPath> chain = WindowsPath(windows_path).chain();
  // Skips the chain's first entry; lstat does not follow links, so any later entry that is itself
  // a link makes this true.
  for (std::size_t i = 1; i < chain.size(); ++i) {
    struct stat info {};
    if (::lstat(HostPath(chain[i].text()).c_str(), &info) != 0) return false;  // missing from here on
    if (S_ISLNK(info.st_mode)) return true;
  }
  return false;
}

}  // namespace platform
