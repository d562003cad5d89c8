/*
 * Windows-style paths are turned into host paths by Resolve, and each answer is built from stat on
 * that host path. Attributes combine the file type, the owner write bit, a leading dot in the
 * name, and the hidden and system marks Wine keeps in its DOSATTRIB extended attribute. Reads go
 * through one descriptor per call or per HeldFile. The host_files writers report each change
 * through TellDiskChange around their disk work, when DiskChangesTold is set.
 */
#include <dirent.h>
#include <fcntl.h>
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
#include "platform/host_files.h"
#include "platform/listing.h"
#include "platform/posix/open_files.h"
#include "platform/posix/resolve.h"
#include "platform/test_hooks.h"
#include "platform/text.h"

namespace platform {
namespace {

using posix::DirHandle;
using posix::HostParent;
using posix::JoinHost;
using posix::Resolve;
using posix::Resolved;
using posix::RunTimeErrorOf;

using posix::kDosAttrib;
// Only hidden and system come from the attribute; read-only comes from the mode, and directory or
// archive from the file type.
constexpr int kXattrMask = kAttrHidden | kAttrSystem;

// The hidden and system marks Wine keeps in an extended attribute.
int DosAttrib(const std::string& host) {
  char buffer[64];
  // One byte is kept back for the terminator. A missing attribute gives -1, and fewer than 3 bytes
  // cannot hold "0x" and a digit, so both give no marks.
  ssize_t n = getxattr(host.c_str(), kDosAttrib, buffer, sizeof(buffer) - 1);
  if (n < 3) return 0;
  buffer[n] = '\0';
  if (buffer[0] != '0' || (buffer[1] != 'x' && buffer[1] != 'X')) return 0;
  // The text after the prefix is read as hexadecimal, so "0x6" gives 6; strtoul stops at the first
  // character that is not a hex digit.
  return static_cast<int>(std::strtoul(buffer + 2, nullptr, 16));
}

// Only the owner's write bit counts; the group and other bits are not looked at.
bool ReadOnlyMode(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

int Attributes(const std::string& host, const struct stat& st, const std::string& name) {
  int attributes = S_ISDIR(st.st_mode) ? kAttrDirectory : kAttrArchive;
  if (ReadOnlyMode(st)) attributes |= kAttrReadOnly;
  // ".profile" is hidden, but "." (one character) and ".." are not.
  if (name.size() > 1 && name[0] == '.' && name != "..") attributes |= kAttrHidden;
  attributes |= DosAttrib(host) & kXattrMask;
  return attributes;
}

bool IsFolder(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// pwrite may write fewer bytes than asked, so the rest follows at the advanced offset; an
// interrupted call is retried.
bool WriteAllAt(int fd, const char* data, std::size_t size, off_t offset) {
  while (size > 0) {
    ssize_t n = pwrite(fd, data, size, offset);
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
  // A path without a trailing separator names one entry. Its own name comes back if it passes the
  // filter, and nothing comes back otherwise.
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
      // stat follows links, so a dangling link fails here and is left out. "." and ".." come from
      // readdir like any other name.
      if (stat(host.c_str(), &st) == 0) entries.push_back({entry->d_name, Attributes(host, st, entry->d_name)});
    }
  }
  return listing::FolderListing(std::move(entries), attribute_filter);
}

int GetAttributes(const std::string& path) {
  Resolved resolved = Resolve(path);
  struct stat st;
  if (stat(resolved.host.c_str(), &st) != 0) Raise(kErrFileNotFound);
  // The root gives only the directory mark, without the mode or extended attribute checks.
  if (resolved.at_root) return kAttrDirectory;
  return Attributes(resolved.host, st, resolved.name);
}

bool FileInUse(const std::string& path) {
  Resolved resolved = Resolve(path);
  struct stat st;
  if (resolved.at_root || stat(resolved.host.c_str(), &st) != 0) return false;
  return host_files::InUse(resolved.host);
}

std::vector<std::string> ProgramsHoldingFile(const std::string& path) {
  try {
    Resolved resolved = Resolve(path);
    struct stat st;
    // Only regular files are looked up, by their device and inode. A RuntimeError from Resolve
    // gives the empty list as well.
    if (resolved.at_root || stat(resolved.host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return posix::ProgramsHolding(st.st_dev, st.st_ino);
  } catch (const RuntimeError&) {
    return {};
  }
}

void ReadFileInPieces(const std::string& path,
                      const std::function<void(const char*, std::size_t, std::uint64_t, std::uint64_t)>& piece) {
  Resolved resolved = Resolve(path);
  int fd = open(resolved.host.c_str(), O_RDONLY | O_CLOEXEC);
  // A folder missing on the way: for reading, Windows says the file is not found.
  if (fd < 0) Raise(errno == ENOTDIR ? kErrFileNotFound : RunTimeErrorOf(errno, kErrPathFileAccess));
  // The descriptor is closed on every exit, including a Raise below or an exception from the piece
  // callback.
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) Raise(kErrPathFileAccess);
  const auto total = static_cast<std::uint64_t>(st.st_size);
  std::uint64_t done = 0;
  // The read goes in 1 MiB blocks, and total is the size at open. A 2.5 MiB file calls piece three
  // times, with done at 1, 2 and 2.5 MiB.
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

// The size is fixed at open, and ReadAt clamps every read to it even if the file later grows.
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
  // A constructor that throws runs no destructor, so the descriptor is closed here before raising.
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
  // With a size of 100, offset 90 and a request for 50, at most 10 bytes are read. A short pread
  // is returned as it is.
  size = static_cast<std::size_t>(std::min<std::uint64_t>(size, impl_->size - offset));
  for (;;) {
    const ssize_t n = pread(impl_->fd, data, size, static_cast<off_t>(offset));
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) Raise(RunTimeErrorOf(errno, kErrPathFileAccess));
  }
}

namespace host_files {

// True when the owner write bit is missing or any of the four DOS marks is set in the attribute.
bool AttributesToClear(const std::string& native) {
  struct stat st;
  return stat(native.c_str(), &st) == 0 && (ReadOnlyMode(st) || (DosAttrib(native) & (kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive)) != 0);
}

int ClearAttributes(const std::string& native) {
  struct stat st;
  if (stat(native.c_str(), &st) != 0) return kErrFileNotFound;
  const bool told = DiskChangesTold();
  if (ReadOnlyMode(st)) {
    // The permission bits are kept and owner write is added; the file type bits are dropped, since
    // chmod takes only these.
    if (chmod(native.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0) return kErrPathFileAccess;
    if (told) TellDiskChange({DiskChange::Kind::Attributes, native, {}, -1, 0, {}});
  }
  const int dos = DosAttrib(native);
  const int kept = dos & ~(kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive);
  // Nothing to clear, so the attribute stays untouched and nothing more is reported.
  if (kept == dos) return 0;
  if (kept == 0) {
    // With no other bits left the attribute is removed; ENODATA means it was already gone and
    // counts as done.
    if (removexattr(native.c_str(), kDosAttrib) != 0 && errno != ENODATA) return kErrPathFileAccess;
  } else {
    char text[32];
    // The remaining bits are written back in the "0x" hex form that DosAttrib reads, so a kept
    // value of 48 becomes "0x30".
    const int length = std::snprintf(text, sizeof(text), "0x%x", kept);
    if (setxattr(native.c_str(), kDosAttrib, text, length, 0) != 0) return kErrPathFileAccess;
  }
  if (told) TellDiskChange({DiskChange::Kind::Attributes, native, {}, -1, 0, {}});
  return 0;
}

int WriteAt(const std::string& native, std::uint64_t offset, const void* data, std::size_t size) {
  // There is no O_CREAT, so the file must already exist; a missing one returns the mapped error
  // from open.
  const int fd = open(native.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return RunTimeErrorOf(errno, kErrPathFileAccess);
  const bool told = DiskChangesTold();
  if (told)
    TellDiskChange({DiskChange::Kind::Write, native, {}, fd, offset,
                    std::string_view(static_cast<const char*>(data), size)});
  // The bytes written in place last before the journal says the change was made.
  const bool written =
      WriteAllAt(fd, static_cast<const char*>(data), size, static_cast<off_t>(offset)) &&
      (fsync(fd) == 0 || errno == EINVAL || errno == EOPNOTSUPP);
  if (written && told) TellDiskChange({DiskChange::Kind::Flush, native, {}, fd, 0, {}});
  // errno is saved before close, which may change it, so a failed write reports its own cause.
  const int error = errno;
  const bool closed = close(fd) == 0;
  if (!written) return RunTimeErrorOf(error, kErrPathFileAccess);
  if (!closed) return RunTimeErrorOf(errno, kErrPathFileAccess);
  return 0;
}

}  // namespace host_files
}  // namespace platform
