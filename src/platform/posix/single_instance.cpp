// Another running copy is seen through an advisory lock on a file named after the program
// identity. The kernel drops the lock with the last descriptor, so a copy that crashes or is
// killed never leaves a stale lock behind. The holder removes the file as it ends, while it still
// holds the lock; a copy that locked a file meanwhile removed checks that the name still leads to
// its file, and starts again when it does not, so two copies never hold two files of one name.
#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/host.h"

namespace platform {
namespace {

// One folder whatever the environment says: two starts with different TMPDIR or XDG_RUNTIME_DIR
// must still find each other's lock. The file's name holds the user's id, and a file that is a
// link or another user's is refused.
constexpr const char* kLockFolder = "/tmp";

std::string LockPath(const std::string& identity) {
  // One lock per user: "instalar-<uid>-<hash>.lock".
  std::string name = host::InstanceKeyName(identity);
  name.insert(std::string("instalar-").size(), std::to_string(::getuid()) + "-");
  return std::string(kLockFolder) + "/" + name + ".lock";
}

// Opens the lock file, refusing links and files of other users (the folder is shared by
// everybody). -1 when it cannot be had.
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
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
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
