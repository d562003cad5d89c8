// The journal's disk work that Linux does its own way: links and mount points are redirections,
// attributes are the mode and Wine's DOSATTRIB, and the journals' folder lies in the prefix.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/journal_host.h"
#include "platform/posix/resolve.h"
#include "platform/test_hooks.h"
#include "platform/windows_path.h"

namespace platform {
namespace journal_host {
namespace {

using posix::HostParent;
using posix::RunTimeErrorOf;

[[noreturn]] void RaiseFor(int error) { Raise(RunTimeErrorOf(error, kErrPermissionDenied)); }

std::string UserName() {
  if (const passwd* user = getpwuid(getuid()); user && user->pw_name && *user->pw_name) return user->pw_name;
  if (auto name = GetEnv("USER"); name && !name->empty()) return *name;
  return "user";
}

}  // namespace

bool Redirected(const std::string& root_native, const std::string& native) {
  if (native.compare(0, root_native.size(), root_native) != 0) return true;
  // The root and each folder below it down to the path's own folder; a missing one ends the
  // walk (nothing below it to act on through a link).
  for (std::size_t end = root_native.size();;) {
    const std::string folder = native.substr(0, end);
    struct stat st;
    if (lstat(folder.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) return true;
    // A mount point below the root is another file system than its parent.
    if (end > root_native.size()) {
      struct stat parent;
      if (lstat(HostParent(folder).c_str(), &parent) == 0 && parent.st_dev != st.st_dev) return true;
    }
    const std::size_t next = native.find('/', end + 1);
    if (next == std::string::npos) return false;
    end = next;
  }
}

std::string AttributesOf(const std::string& native) {
  struct stat st;
  if (stat(native.c_str(), &st) != 0) return {};
  char dos[64] = "";
  ssize_t length = getxattr(native.c_str(), posix::kDosAttrib, dos, sizeof dos - 1);
  dos[length > 0 ? length : 0] = '\0';
  char text[96];
  std::snprintf(text, sizeof text, "%o:%s", static_cast<unsigned>(st.st_mode & 07777), dos);
  return text;
}

void ApplyAttributes(const std::string& native, const std::string& attributes) {
  const std::size_t colon = attributes.find(':');
  if (colon == std::string::npos) return;
  const mode_t mode = static_cast<mode_t>(std::strtoul(attributes.substr(0, colon).c_str(), nullptr, 8));
  chmod(native.c_str(), mode);
  const std::string dos = attributes.substr(colon + 1);
  if (dos.empty()) removexattr(native.c_str(), posix::kDosAttrib);
  else setxattr(native.c_str(), posix::kDosAttrib, dos.data(), dos.size(), 0);
  TellDiskChange({DiskChange::Kind::Attributes, native, {}, -1, 0, {}});
}

bool RestoreBackup(const std::string& native, const std::string& backup_native) {
  // Windows refuses to replace a file another program holds open; so does the undo.
  if (host_files::InUse(native)) return false;
  return host_files::MoveOver(backup_native, native);
}

bool RemoveFile(const std::string& native) {
  if (host_files::InUse(native)) return false;
  return host_files::Unlink(native) || errno == ENOENT;
}

void DiscardBackup(const std::string& backup_native) { host_files::Unlink(backup_native); }

// The prefix's machine-wide and per-user application data, as Wine lays them out.
std::string MachineDataFolder() { return "C:\\ProgramData"; }

std::vector<std::string> UserDataFolders() { return {JoinPath(JoinPath("C:\\users", UserName()), "AppData\\Local")}; }

std::string FolderRefusal(const std::string& native) {
  struct stat st;
  if (lstat(native.c_str(), &st) != 0) return errno == ENOENT ? "" : "no se puede leer";
  // The prefix is its user's own: no owner or access list to check, only where the name leads.
  if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) return "es un enlace o no es una carpeta";
  return {};
}

void MakeOwnFolder(const std::string& native) {
  // Every missing level, as Windows makes its own folders.
  for (std::size_t slash = native.find('/', 1);; slash = native.find('/', slash + 1)) {
    const std::string level = slash == std::string::npos ? native : native.substr(0, slash);
    struct stat st;
    if (lstat(level.c_str(), &st) != 0) {
      if (!host_files::MakeFolder(level) && errno != EEXIST) RaiseFor(errno);
      // A folder made lasts in its parent before anything is put into it.
      host_files::FlushFolder(HostParent(level));
    }
    if (slash == std::string::npos) break;
  }
}

bool MoveFolderAside(const std::string& native, const std::string& aside_native) {
  // rename() moves a link itself; the name must still be free.
  struct stat st;
  if (lstat(aside_native.c_str(), &st) == 0) return false;
  return rename(native.c_str(), aside_native.c_str()) == 0;
}

}  // namespace journal_host
}  // namespace platform
