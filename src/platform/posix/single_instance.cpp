// Another running copy is seen through an advisory lock on a file named after the program
// identity. The kernel drops the lock with the last descriptor, so a copy that crashes or is
// killed never leaves a stale lock behind. The holder removes the file as it ends, while it still
// holds the lock; a copy that locked a file meanwhile removed checks that the name still leads to
// its file, and starts again when it does not, so two copies never hold two files of one name.
//
// The file lies where only its user can make it: in the machine being updated (the Wine prefix,
// the user's own folder, which the identity names), else in the user's runtime folder. A shared
// folder such as /tmp would let another user take the name first and hide one copy from another.
#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/environment.h"
#include "platform/host.h"

namespace platform {
namespace {

// A folder only this user can add names to: its own, and nobody else may write into it.
bool OnlyMine(const std::string& folder) {
  struct stat info {};
  return !folder.empty() && folder[0] == '/' && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::getuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Empty when there is no such folder: then no other copy can be seen.
std::string LockPath(const std::string& identity) {
  std::string folder = PrefixFolder();
  if (!OnlyMine(folder)) {
    const auto runtime = GetEnv("XDG_RUNTIME_DIR");
    folder = runtime ? *runtime : "";
    if (!OnlyMine(folder)) return {};
  }
  return folder + "/." + host::InstanceKeyName(identity) + ".lock";
}

// Opens the lock file, refusing links and files of other users. -1 when it cannot be had.
int OpenLockFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid()) return fd;
  ::close(fd);
  return -1;
}

// True while the name still leads to the open file.
bool StillNamed(int fd, const std::string& path) {
  struct stat open_file {}, named {};
  return ::fstat(fd, &open_file) == 0 && ::lstat(path.c_str(), &named) == 0 && open_file.st_dev == named.st_dev &&
         open_file.st_ino == named.st_ino;
}

// A holder that ends between our open and our lock removes the file; a few new starts suffice.
constexpr int kAttempts = 20;

}  // namespace

struct SingleInstanceLock::Impl {
  int fd = -1;
  std::string path;
  bool acquired = false;
};

SingleInstanceLock::SingleInstanceLock(const std::string& identity) : impl_(std::make_unique<Impl>()) {
  const std::string path = LockPath(identity);
  for (int attempt = 0; !path.empty() && attempt < kAttempts; ++attempt) {
    const int fd = OpenLockFile(path);
    if (fd < 0) break;
    int rc;
    do {
      rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0 && errno == EWOULDBLOCK) {
      ::close(fd);
      impl_->acquired = false;
      return;
    }
    if (rc != 0) {
      // Locking is not available here: the same as having no lock file, and nothing to remove.
      ::close(fd);
      break;
    }
    if (StillNamed(fd, path)) {
      impl_->fd = fd;
      impl_->path = path;
      impl_->acquired = true;
      return;
    }
    ::close(fd);
  }
  // Without a lock file no other copy can be seen; the program goes on as the only one.
  impl_->acquired = true;
}

SingleInstanceLock::~SingleInstanceLock() {
  if (impl_->fd < 0) return;
  ::unlink(impl_->path.c_str());
  ::close(impl_->fd);
}

bool SingleInstanceLock::Acquired() const { return impl_->acquired; }

}  // namespace platform
