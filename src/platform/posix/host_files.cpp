// The file primitives on Linux, updating a Wine prefix: flock holds a file against other runs,
// fsync puts it on disk, the kernel's open-file lists stand in for Windows' sharing rule, and
// Wine's user.DOSATTRIB attribute carries the hidden and system marks.
#include "platform/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/errors.h"
#include "platform/posix/open_files.h"
#include "platform/posix/resolve.h"
#include "platform/staged_names.h"
#include "platform/test_hooks.h"

namespace platform::host_files {
namespace {

using Kind = DiskChange::Kind;

int Fd(const File& file) { return static_cast<int>(file.Get()); }

void Told(Kind kind, const std::string& path, const std::string& to = {}, std::intptr_t handle = -1) {
  if (DiskChangesTold()) TellDiskChange({kind, path, to, handle, 0, {}});
}

bool SameFd(int fd, const std::string& path) {
  struct stat held, named;
  return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

}  // namespace

bool SameFile(const File& file, const std::string& native, bool follow_link) {
  if (!follow_link) return SameFd(Fd(file), native);
  struct stat held, named;
  return fstat(Fd(file), &held) == 0 && stat(native.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

Native Resolve(const std::string& windows_path) {
  posix::Resolved resolved = posix::Resolve(windows_path);
  return {resolved.host, resolved.name, resolved.at_root};
}

std::string NativeOf(const std::string& windows_path) { return posix::Resolve(windows_path).host; }
std::string KeyOf(const std::string& native) { return native; }
std::string ParentOf(const std::string& native) { return posix::HostParent(native); }
std::string Join(const std::string& folder, const std::string& name) { return posix::JoinHost(folder, name); }

Error LastError() { return static_cast<Error>(errno); }
int RunTimeErrorOf(Error error, int denied) { return posix::RunTimeErrorOf(static_cast<int>(error), denied); }
int WriteErrorOf(Error error) { return posix::RunTimeErrorOf(static_cast<int>(error), kErrPathFileAccess); }
bool NameTaken(Error error) { return error == EEXIST; }

Status StatusOf(const std::string& native) {
  struct stat st;
  Status status;
  if (lstat(native.c_str(), &st) != 0) return status;
  status.entry = Entry::File;
  status.link = S_ISLNK(st.st_mode);
  struct stat target;
  if (S_ISDIR(st.st_mode) || (S_ISLNK(st.st_mode) && stat(native.c_str(), &target) == 0 && S_ISDIR(target.st_mode)))
    status.entry = Entry::Folder;
  // Root may write anything: the missing owner write bit is Windows' read-only attribute.
  status.read_only = (st.st_mode & S_IWUSR) == 0;
  return status;
}

bool InUse(const std::string& native) {
  struct stat st;
  return stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode) && posix::HeldByAnotherProcess(st.st_dev, st.st_ino);
}

std::string IdentityOf(const std::string& native) {
  struct stat st;
  if (lstat(native.c_str(), &st) != 0) return {};
  char text[96];
  if (st.st_ino != 0)
    std::snprintf(text, sizeof text, "%llx:%llx", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
  else
    std::snprintf(text, sizeof text, "t%llx:%lld.%09ld", static_cast<unsigned long long>(st.st_size),
                  static_cast<long long>(st.st_mtim.tv_sec), static_cast<long>(st.st_mtim.tv_nsec));
  return text;
}

void File::Close() {
  if (handle_ != -1) close(static_cast<int>(Release()));
}

File CreateHeld(const std::string& native, bool /*hidden: the staged pattern's dot says it*/) {
  int fd = open(native.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return {};
  // Another run's clean-up may have taken the new name for a leftover before the lock was held;
  // the lock is only good while the name still leads to this file. A file system without locks
  // keeps the file unlocked, and then no clean-up can take it either.
  const bool taken = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  if (taken || !SameFd(fd, native)) {
    close(fd);
    errno = EEXIST;
    return {};
  }
  Told(Kind::Create, native, {}, fd);
  fchmod(fd, 0644);
  Told(Kind::Attributes, native, {}, fd);
  return File(fd);
}

File CreateHeldWhole(const std::string& native, const std::string& content) {
  struct stat st;
  if (lstat(native.c_str(), &st) == 0) {
    errno = EEXIST;
    return {};
  }
  // Written whole under a staged name first, then linked under its own: the lock is taken only
  // after the create, and a run that meets the name must find the content already there.
  const std::string folder = posix::HostParent(native);
  std::string staged;
  File held;
  while (!held.IsOpen()) {
    staged = posix::JoinHost(folder, staged::RandomName());
    held = CreateHeld(staged, false);
    if (!held.IsOpen() && errno != EEXIST) return {};
  }
  if (!Write(held, content.data(), content.size()) || !Flush(held)) {
    const int error = errno;
    DeleteHeld(held, staged);
    errno = error;
    return {};
  }
  const bool named = Link(staged, native);
  const int error = errno;
  Unlink(staged);
  if (!named) {
    held.Close();
    errno = error;
    return {};
  }
  FlushFolder(folder);
  return held;
}

File OpenHeld(const std::string& native) {
  const int fd = open(native.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {};
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !SameFd(fd, native)) {
    close(fd);
    return {};
  }
  return File(fd);
}

File Hold(const std::string& native) {
  const int fd = open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) flock(fd, LOCK_EX | LOCK_NB);
  return File(fd);
}

File OpenRead(const std::string& native) { return File(open(native.c_str(), O_RDONLY | O_CLOEXEC)); }

bool Write(File& file, const void* data, std::size_t size) {
  if (DiskChangesTold()) {
    const off_t at = lseek(Fd(file), 0, SEEK_CUR);
    TellDiskChange({Kind::Write, {}, {}, file.Get(), static_cast<std::uint64_t>(at),
                    std::string_view(static_cast<const char*>(data), size)});
  }
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(Fd(file), bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteAtEnd(File& file, const void* data, std::size_t size) {
  return lseek(Fd(file), 0, SEEK_END) >= 0 && Write(file, data, size);
}

long long ReadAt(File& file, std::uint64_t offset, void* data, std::size_t size) {
  for (;;) {
    const ssize_t n = pread(Fd(file), data, size, static_cast<off_t>(offset));
    if (n >= 0 || errno != EINTR) return n;
  }
}

long long Read(File& file, void* data, std::size_t size) {
  for (;;) {
    const ssize_t n = read(Fd(file), data, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

bool Flush(File& file) {
  while (fsync(Fd(file)) != 0) {
    if (errno == EINTR) continue;
    return errno == EINVAL || errno == EOPNOTSUPP;  // a file system that cannot flush at all
  }
  Told(Kind::Flush, {}, {}, file.Get());
  return true;
}

bool MoveOver(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) != 0) return false;
  Told(Kind::Rename, from, to);
  return true;
}

bool RenameHeldOver(File& /*held: stays locked*/, const std::string& from, const std::string& to) {
  return MoveOver(from, to);
}

bool MoveHeld(File& /*held: stays locked*/, const std::string& from, const std::string& to) {
  struct stat st;
  if (lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return MoveOver(from, to);
}

void DeleteHeld(File& held, const std::string& native) {
  // The name goes while the lock is still held, so no clean-up can take it in between.
  Unlink(native);
  held.Close();
}

bool RemoveIfUnheld(const std::string& native) {
  // A held file is locked by its writer; one that can be locked has no writer left.
  int fd = open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    struct stat held;
    if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFd(fd, native))
      Unlink(native);
    close(fd);
  }
  struct stat st;
  return lstat(native.c_str(), &st) != 0;
}

void FlushFolder(const std::string& native_folder) {
  // A folder that cannot be flushed (some network file systems) has done what it can.
  int dir = open(native_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  if (fsync(dir) == 0) Told(Kind::FlushFolder, native_folder);
  close(dir);
}

void FlushAttributes(const std::string& native) {
  // Attributes belong to the file itself (its inode): a flush of the file puts them on disk.
  const int fd = open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  if (fsync(fd) == 0) Told(Kind::Flush, native);
  close(fd);
}

std::vector<std::string> ListFiles(const std::string& native_folder) {
  std::vector<std::string> names;
  posix::DirHandle dir(opendir(native_folder.c_str()));
  if (!dir) return names;
  while (const dirent* entry = readdir(dir.get())) {
    struct stat st;
    if (lstat(posix::JoinHost(native_folder, entry->d_name).c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
      names.push_back(entry->d_name);
  }
  return names;
}

void CopyAttributes(const std::string& from, const std::string& to) {
  struct stat st;
  if (stat(from.c_str(), &st) == 0) chmod(to.c_str(), st.st_mode & 07777);
  char dos[64];
  const ssize_t length = getxattr(from.c_str(), posix::kDosAttrib, dos, sizeof dos);
  if (length > 0) setxattr(to.c_str(), posix::kDosAttrib, dos, static_cast<std::size_t>(length), 0);
  Told(Kind::Attributes, to);
}

bool Unlink(const std::string& native) {
  if (unlink(native.c_str()) != 0) return false;
  Told(Kind::Unlink, native);
  return true;
}

bool MakeFolder(const std::string& native) {
  if (mkdir(native.c_str(), 0777) != 0) return false;
  Told(Kind::MakeFolder, native);
  return true;
}

bool RemoveFolder(const std::string& native) {
  if (rmdir(native.c_str()) != 0) return false;
  Told(Kind::RemoveFolder, native);
  return true;
}

bool Link(const std::string& existing, const std::string& link) {
  if (::link(existing.c_str(), link.c_str()) != 0) return false;
  Told(Kind::Link, existing, link);
  return true;
}

bool NoHardLinks(Error error) {
  return error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == EXDEV || error == ENOSYS;
}

}  // namespace platform::host_files
