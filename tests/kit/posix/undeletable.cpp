/*
 * Holds a host file immutable through its inode flags while the object lives, so it can be neither
 * changed nor removed; the flag is cleared afterwards only when setting it worked, which needs the
 * right privilege.
 */
#include "kit/undeletable.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace testkit {
namespace {

bool SetImmutable(const std::string& host, bool on) {
  int fd = open(host.c_str(), O_RDONLY);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  close(fd);
  return done;
}

}  // namespace

Undeletable::Undeletable(std::string host) : host_(std::move(host)) { ok_ = SetImmutable(host_, true); }

Undeletable::~Undeletable() {
  if (ok_) SetImmutable(host_, false);
}

}  // namespace testkit
