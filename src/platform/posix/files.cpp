#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/journal.h"
#include "platform/listing.h"
#include "platform/staged_names.h"
#include "platform/posix/open_files.h"
#include "platform/posix/resolve.h"
#include "platform/text.h"

namespace platform {
namespace {

using posix::DirHandle;
using posix::HostParent;
using posix::JoinHost;
using posix::Resolve;
using posix::Resolved;
using posix::RunTimeErrorOf;

using staged::Tell;
using Change = journal::Change;

bool InUse(const struct stat& st) {
  return S_ISREG(st.st_mode) && posix::HeldByAnotherProcess(st.st_dev, st.st_ino);
}

constexpr const char* kDosAttrib = "user.DOSATTRIB";
constexpr int kXattrMask = kAttrHidden | kAttrSystem;

// Wine keeps the hidden and system attributes as a "0x..." hex text in an extended attribute.
int DosAttrib(const std::string& host) {
  char buffer[64];
  ssize_t n = getxattr(host.c_str(), kDosAttrib, buffer, sizeof(buffer) - 1);
  if (n < 3) return 0;
  buffer[n] = '\0';
  if (buffer[0] != '0' || (buffer[1] != 'x' && buffer[1] != 'X')) return 0;
  return static_cast<int>(std::strtoul(buffer + 2, nullptr, 16));
}

bool ReadOnlyMode(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

int Attributes(const std::string& host, const struct stat& st, const std::string& name) {
  int attributes = S_ISDIR(st.st_mode) ? kAttrDirectory : kAttrArchive;
  if (ReadOnlyMode(st)) attributes |= kAttrReadOnly;
  if (name.size() > 1 && name[0] == '.' && name != "..") attributes |= kAttrHidden;
  attributes |= DosAttrib(host) & kXattrMask;
  return attributes;
}

bool IsFolder(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

[[noreturn]] void RaiseWriteError(int error) { Raise(RunTimeErrorOf(error, kErrPathFileAccess)); }

bool WriteAll(int fd, const char* data, std::size_t size, off_t offset, bool positioned) {
  while (size > 0) {
    ssize_t n = positioned ? pwrite(fd, data, size, offset) : write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

}  // namespace

std::vector<std::string> ListDirectory(const std::string& path, int attribute_filter) {
  if (path.empty()) return {};
  Resolved resolved;
  try {
    resolved = Resolve(path);
  } catch (const posix::UnreachableNetworkPath&) {
    return {};  // like a folder that is not there
  }
  struct stat st;
  if (!resolved.trailing_separator && !resolved.at_root) {
    if (stat(resolved.host.c_str(), &st) != 0) return {};
    if (!listing::Passes(Attributes(resolved.host, st, resolved.name), attribute_filter)) return {};
    return {resolved.name};
  }
  if (!IsFolder(resolved.host)) return {};
  std::vector<listing::Entry> entries;
  if (DirHandle dir{opendir(resolved.host.c_str())}) {
    while (const dirent* entry = readdir(dir.get())) {
      std::string host = JoinHost(resolved.host, entry->d_name);
      if (stat(host.c_str(), &st) == 0) entries.push_back({entry->d_name, Attributes(host, st, entry->d_name)});
    }
  }
  return listing::FolderListing(std::move(entries), attribute_filter);
}

int GetAttributes(const std::string& path) {
  Resolved resolved = Resolve(path);
  struct stat st;
  if (stat(resolved.host.c_str(), &st) != 0) Raise(kErrFileNotFound);
  if (resolved.at_root) return kAttrDirectory;
  return Attributes(resolved.host, st, resolved.name);
}

void ResetAttributes(const std::string& path) {
  Resolved resolved = Resolve(path);
  struct stat st;
  // A link has no attributes of its own here; what it points to is not the link's to change.
  if (lstat(resolved.host.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return;
  if (stat(resolved.host.c_str(), &st) != 0) Raise(kErrFileNotFound);
  int dos = DosAttrib(resolved.host);
  int kept = dos & ~(kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive);
  if (!ReadOnlyMode(st) && kept == dos) return;
  Change change(Change::Kind::Attributes, path, resolved.host);
  if (ReadOnlyMode(st) && chmod(resolved.host.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0)
    Raise(kErrPathFileAccess);
  if (kept == dos) {
    change.Done();
    return;
  }
  if (kept == 0) {
    if (removexattr(resolved.host.c_str(), kDosAttrib) != 0 && errno != ENODATA)
      Raise(kErrPathFileAccess);
  } else {
    char text[32];
    int length = std::snprintf(text, sizeof(text), "0x%x", kept);
    if (setxattr(resolved.host.c_str(), kDosAttrib, text, length, 0) != 0)
      Raise(kErrPathFileAccess);
  }
  change.Done();
}

void DeleteFile(const std::string& path) {
  Resolved resolved = Resolve(path);
  struct stat st;
  if (resolved.at_root) Raise(kErrPathFileAccess);
  if (lstat(resolved.host.c_str(), &st) != 0) Raise(kErrFileNotFound);
  // A link is removed itself (unlink never follows it), unless it stands for a folder.
  if (S_ISDIR(st.st_mode) || (S_ISLNK(st.st_mode) && IsFolder(resolved.host))) Raise(kErrPathFileAccess);
  // Root may delete anything: the read-only attribute is Windows' own refusal.
  if (ReadOnlyMode(st)) Raise(kErrPathFileAccess);
  // Windows refuses to delete a file another program has open; nothing else protects the
  // product's open files from a native process.
  if (InUse(st)) Raise(kErrPermissionDenied);
  Change change(Change::Kind::Delete, path, resolved.host);
  if (unlink(resolved.host.c_str()) != 0) Raise(RunTimeErrorOf(errno, kErrPermissionDenied));
  change.Done();
}

bool FileInUse(const std::string& path) {
  Resolved resolved = Resolve(path);
  struct stat st;
  if (resolved.at_root || stat(resolved.host.c_str(), &st) != 0) return false;
  return InUse(st);
}

void MakeFolder(const std::string& path) {
  Resolved resolved = Resolve(path);
  struct stat st;
  if (resolved.at_root || lstat(resolved.host.c_str(), &st) == 0) Raise(kErrPathFileAccess);
  if (!IsFolder(HostParent(resolved.host))) Raise(kErrPathNotFound);
  Change change(Change::Kind::MakeFolder, path, resolved.host);
  // A folder missing on the way is the path's fault, as Windows says it.
  if (mkdir(resolved.host.c_str(), 0777) != 0)
    Raise(errno == ENOENT ? kErrPathNotFound : RunTimeErrorOf(errno, kErrPermissionDenied));
  change.Done();
}

void RemoveFolder(const std::string& path) {
  Resolved resolved = Resolve(path);
  if (!IsFolder(resolved.host)) Raise(kErrPathNotFound);
  if (resolved.at_root) Raise(kErrPathFileAccess);
  Change change(Change::Kind::RemoveFolder, path, resolved.host);
  if (rmdir(resolved.host.c_str()) != 0) Raise(RunTimeErrorOf(errno, kErrPermissionDenied));
  change.Done();
}

void CopyFileReplacing(const std::string& source, const std::string& target) {
  Resolved from = Resolve(source);
  struct stat source_st;
  if (from.at_root || stat(from.host.c_str(), &source_st) != 0 || S_ISDIR(source_st.st_mode))
    Raise(kErrFileNotFound);
  // A target ending in a separator is the folder to copy into, under the source's name.
  std::string target_path = target;
  if (!target_path.empty() && (target_path.back() == '\\' || target_path.back() == '/'))
    target_path += from.name;
  Resolved to = Resolve(target_path);
  struct stat target_st;
  if (stat(to.host.c_str(), &target_st) == 0) {
    if (S_ISDIR(target_st.st_mode) || ReadOnlyMode(target_st)) Raise(kErrPermissionDenied);
    if (target_st.st_dev == source_st.st_dev && target_st.st_ino == source_st.st_ino)
      Raise(kErrPermissionDenied);
  }
  if (!IsFolder(HostParent(to.host))) Raise(kErrPathNotFound);

  int fd = open(from.host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Raise(RunTimeErrorOf(errno, kErrPermissionDenied));
  std::unique_ptr<int, void (*)(int*)> closer(&fd, [](int* f) { close(*f); });
  StagedFile staged(target_path);
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n < 0) {
      if (errno == EINTR) continue;
      Raise(RunTimeErrorOf(errno, kErrPathFileAccess));
    }
    if (n == 0) break;
    staged.Write(buffer, static_cast<std::size_t>(n));
  }
  staged.Commit();
}

void WriteBytesAt(const std::string& path, std::uint64_t offset, std::string_view bytes) {
  Resolved resolved = Resolve(path);
  struct stat st;
  if (stat(resolved.host.c_str(), &st) != 0) Raise(kErrFileNotFound);
  if (S_ISDIR(st.st_mode) || ReadOnlyMode(st)) Raise(kErrPathFileAccess);
  Change change(Change::Kind::Rewrite, path, resolved.host);
  int fd = open(resolved.host.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) Raise(RunTimeErrorOf(errno, kErrPathFileAccess));
  bool written = WriteAll(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset), true);
  int error = errno;
  bool closed = close(fd) == 0;
  if (!written) RaiseWriteError(error);
  if (!closed) RaiseWriteError(errno);
  change.Done();
}

void ReadFileInPieces(const std::string& path,
                      const std::function<void(const char*, std::size_t, std::uint64_t, std::uint64_t)>& piece) {
  Resolved resolved = Resolve(path);
  int fd = open(resolved.host.c_str(), O_RDONLY | O_CLOEXEC);
  // A folder missing on the way: for reading, Windows says the file is not found.
  if (fd < 0) Raise(errno == ENOTDIR ? kErrFileNotFound : RunTimeErrorOf(errno, kErrPathFileAccess));
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) Raise(kErrPathFileAccess);
  const auto total = static_cast<std::uint64_t>(st.st_size);
  std::uint64_t done = 0;
  std::vector<char> buffer(1 << 20);
  for (;;) {
    ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      Raise(RunTimeErrorOf(errno, kErrPathFileAccess));
    }
    if (n == 0) break;
    done += static_cast<std::uint64_t>(n);
    piece(buffer.data(), static_cast<std::size_t>(n), done, total);
  }
}

struct HeldFile::Impl {
  std::string path;
  int fd = -1;
  std::uint64_t size = 0;
};

// The descriptor stays the file that was checked: a file renamed over the name later is another
// inode, never read through it.
HeldFile::HeldFile(const std::string& path) : impl_(std::make_unique<Impl>()) {
  impl_->path = path;
  Resolved resolved = Resolve(path);
  impl_->fd = open(resolved.host.c_str(), O_RDONLY | O_CLOEXEC);
  if (impl_->fd < 0) Raise(errno == ENOTDIR ? kErrFileNotFound : RunTimeErrorOf(errno, kErrPathFileAccess));
  struct stat st;
  if (fstat(impl_->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(impl_->fd);
    Raise(kErrPathFileAccess);
  }
  impl_->size = static_cast<std::uint64_t>(st.st_size);
}

HeldFile::~HeldFile() {
  if (impl_->fd >= 0) close(impl_->fd);
}

const std::string& HeldFile::Path() const { return impl_->path; }
std::uint64_t HeldFile::Size() const { return impl_->size; }

std::size_t HeldFile::ReadAt(std::uint64_t offset, void* data, std::size_t size) const {
  if (offset >= impl_->size) return 0;
  size = static_cast<std::size_t>(std::min<std::uint64_t>(size, impl_->size - offset));
  for (;;) {
    const ssize_t n = pread(impl_->fd, data, size, static_cast<off_t>(offset));
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) Raise(RunTimeErrorOf(errno, kErrPathFileAccess));
  }
}

namespace {

// A staged file is held locked by its writer; one that can be locked has no writer left.
void RemoveIfStale(const std::string& host) {
  int fd = open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat held, named;
  if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      lstat(host.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
    unlink(host.c_str());
  }
  close(fd);
}

int RemoveStaleIn(const std::string& host_folder) {
  DirHandle dir(opendir(host_folder.c_str()));
  if (!dir) return 0;
  std::vector<std::string> stale;
  while (const dirent* entry = readdir(dir.get())) {
    if (IsStagedFileName(entry->d_name)) stale.push_back(JoinHost(host_folder, entry->d_name));
  }
  int removed = 0;
  for (const std::string& host : stale) {
    RemoveIfStale(host);
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) ++removed;
  }
  return removed;
}


}  // namespace

int RemoveStaleStagedFiles(const std::string& folder) {
  try {
    Resolved resolved = Resolve(folder);
    return RemoveStaleIn(resolved.host);
  } catch (const RuntimeError&) {
    return 0;
  }
}

struct StagedFile::Impl {
  std::string windows_target;
  std::string target;  // host path
  std::string folder;  // host path of the target's folder
  std::string temp;    // host path of the staged file; empty once gone
  int fd = -1;         // open and locked until the staged file is committed or removed
};

StagedFile::StagedFile(const std::string& target) : impl_(std::make_unique<Impl>()) {
  Resolved resolved = Resolve(target);
  if (resolved.at_root) Raise(kErrPathFileAccess);
  std::string folder = HostParent(resolved.host);
  if (!IsFolder(folder)) Raise(kErrPathNotFound);
  journal::WritingBeside(target, folder);
  RemoveStaleIn(folder);
  for (int attempt = 0;; ++attempt) {
    if (attempt == 100) Raise(kErrPathFileAccess);
    std::string pattern = JoinHost(folder, std::string(staged::kPrefix) + std::string(staged::kRandom, 'X'));
    int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) Raise(RunTimeErrorOf(errno, kErrPermissionDenied));
    // Another run's clean-up may have taken the new name for a leftover before the lock was
    // held; the lock is only good while the name still leads to this file. A file system without
    // locks keeps the file unlocked, and then no clean-up can take it either.
    const bool taken = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    struct stat held, named;
    if (!taken && fstat(fd, &held) == 0 && lstat(pattern.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      fchmod(fd, 0644);
      impl_->windows_target = target;
      impl_->target = resolved.host;
      impl_->folder = folder;
      impl_->temp = pattern;
      impl_->fd = fd;
      break;
    }
    close(fd);
  }
  Tell(StagePoint::Created);
}

StagedFile::~StagedFile() { Abort(); }

void StagedFile::Write(const void* data, std::size_t size) {
  if (impl_->fd < 0) Raise(kErrPathFileAccess);
  if (!WriteAll(impl_->fd, static_cast<const char*>(data), size, 0, false))
    RaiseWriteError(errno);
  Tell(StagePoint::Written);
}

void StagedFile::Commit() {
  if (impl_->fd < 0 || impl_->temp.empty()) Raise(kErrPathFileAccess);
  struct stat st;
  if (lstat(impl_->target.c_str(), &st) == 0) {
    int refusal = 0;
    if (S_ISDIR(st.st_mode)) refusal = kErrPathFileAccess;
    else if (ReadOnlyMode(st) || InUse(st)) refusal = kErrPermissionDenied;
    if (refusal) {
      Abort();
      Raise(refusal);
    }
  }
  // The content reaches the disk before the name does, so a power cut after the rename cannot
  // leave the name on an empty or partial file.
  while (fsync(impl_->fd) != 0) {
    if (errno == EINTR) continue;
    if (errno == EINVAL || errno == EOPNOTSUPP) break;  // a file system that cannot flush at all
    int error = errno;
    Abort();
    RaiseWriteError(error);
  }
  Tell(StagePoint::Flushed);
  Change change(Change::Kind::Replace, impl_->windows_target, impl_->target);
  if (rename(impl_->temp.c_str(), impl_->target.c_str()) != 0) {
    int error = errno;
    Abort();
    Raise(RunTimeErrorOf(error, kErrPermissionDenied));
  }
  impl_->temp.clear();
  change.Done();
  Tell(StagePoint::Renamed);
  // The rename itself lasts once the folder is on disk; a folder that cannot be flushed (some
  // network file systems) has done what it can.
  int dir = open(impl_->folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  int fd = impl_->fd;
  impl_->fd = -1;
  close(fd);
}

void StagedFile::Abort() noexcept {
  if (!impl_) return;
  // The name goes while the lock is still held, so no clean-up can take it in between.
  if (!impl_->temp.empty()) {
    unlink(impl_->temp.c_str());
    impl_->temp.clear();
  }
  if (impl_->fd >= 0) {
    close(impl_->fd);
    impl_->fd = -1;
  }
}

}  // namespace platform
