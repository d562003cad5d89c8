// Another running copy is seen through an advisory lock on a file named after the program
// identity. The kernel drops the lock with the last descriptor, so a copy that crashes or is
// killed never leaves a stale lock behind. The file itself stays: removing it would let two
// copies lock two different files of the same name.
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

// Opens the lock file of the identity, refusing links and files of other users (the folder is
// shared by everybody). -1 when it cannot be had.
int OpenLockFile(const std::string& identity) {
  // One lock per user: "instalar-<uid>-<hash>.lock".
  std::string name = host::InstanceKeyName(identity);
  name.insert(std::string("instalar-").size(), std::to_string(::getuid()) + "-");
  name += ".lock";
  const std::string path = std::string(kLockFolder) + "/" + name;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid()) return fd;
  ::close(fd);
  return -1;
}

}  // namespace

struct SingleInstanceLock::Impl {
  int fd = -1;
  bool acquired = false;
};

SingleInstanceLock::SingleInstanceLock(const std::string& identity) : impl_(std::make_unique<Impl>()) {
  const int fd = OpenLockFile(identity);
  if (fd < 0) {
    // Without a lock file no other copy can be seen; the program goes on as the only one.
    impl_->acquired = true;
    return;
  }
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0 && errno == EWOULDBLOCK) {
    ::close(fd);
    impl_->acquired = false;
    return;
  }
  // Locked, or locking is not available here (the same as having no lock file).
  impl_->fd = fd;
  impl_->acquired = true;
}

SingleInstanceLock::~SingleInstanceLock() {
  if (impl_->fd >= 0) ::close(impl_->fd);
}

bool SingleInstanceLock::Acquired() const { return impl_->acquired; }

}  // namespace platform
