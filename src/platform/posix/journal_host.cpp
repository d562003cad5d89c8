// The journal's disk work that Linux does its own way: flock holds backups and journals, a
// journal is written whole under a staged name and then linked under its own, and the lines
// reach the disk by fdatasync.
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/install_log.h"
#include "platform/journal_host.h"
#include "platform/posix/resolve.h"
#include "platform/staged_names.h"
#include "platform/test_hooks.h"

namespace platform {
namespace journal_host {
namespace {

using posix::HostParent;
using posix::JoinHost;
using posix::RunTimeErrorOf;

bool SameFile(int fd, const std::string& native) {
  host_files::File file(fd);
  const bool same = host_files::SameFile(file, native, false);
  file.Release();  // still the caller's
  return same;
}

bool WriteAll(int fd, const std::string& text) {
  host_files::File file(fd);
  const bool written = host_files::Write(file, text.data(), text.size());
  file.Release();  // the journal's own descriptor
  return written;
}

[[noreturn]] void RaiseFor(int error) { Raise(RunTimeErrorOf(error, kErrPermissionDenied)); }

class FlockHold : public Hold {
 public:
  explicit FlockHold(int fd) : fd_(fd) {}
  ~FlockHold() override { close(fd_); }

 private:
  int fd_;
};

class JournalFile : public File {
 public:
  JournalFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~JournalFile() override {
    if (fd_ >= 0) close(fd_);
  }
  bool Append(const std::string& text) override {
    return fd_ >= 0 && WriteAll(fd_, text) && fdatasync(fd_) == 0;
  }
  void AppendUnflushed(const std::string& text) override {
    if (fd_ >= 0) WriteAll(fd_, text);
  }
  std::string ReadAll() override {
    std::string text;
    char buffer[65536];
    off_t offset = 0;
    for (;;) {
      ssize_t n = pread(fd_, buffer, sizeof buffer, offset);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
      offset += n;
    }
    return text;
  }
  void Remove() override {
    if (fd_ < 0) return;
    // The name goes while the lock is held, so no other start takes it for abandoned meanwhile.
    unlink(path_.c_str());
    host_files::FlushFolder(HostParent(path_));
    close(fd_);
    fd_ = -1;
  }
  std::string SetAside(const std::string& suffix) override {
    if (fd_ < 0) return {};
    std::string named;
    // Renamed while the lock is held; a name taken by an earlier one gets a number.
    for (int attempt = 1; attempt < 100 && named.empty(); ++attempt) {
      std::string name = path_;
      if (attempt > 1) name += "-" + std::to_string(attempt);
      name += suffix;
      struct stat st;
      if (lstat(name.c_str(), &st) == 0) continue;
      if (rename(path_.c_str(), name.c_str()) == 0) named = name;
      else break;
    }
    if (!named.empty()) host_files::FlushFolder(HostParent(path_));
    close(fd_);
    fd_ = -1;
    return named;
  }

 private:
  int fd_;
  std::string path_;
};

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

std::unique_ptr<Hold> HoldFile(const std::string& native) {
  int fd = open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  flock(fd, LOCK_EX | LOCK_NB);
  return std::make_unique<FlockHold>(fd);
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
}

bool RestoreBackup(const std::string& native, const std::string& backup_native) {
  // Windows refuses to replace a file another program holds open; so does the undo.
  if (host_files::InUse(native)) return false;
  if (rename(backup_native.c_str(), native.c_str()) != 0) return false;
  host_files::FlushFolder(HostParent(native));
  return true;
}

bool RemoveFile(const std::string& native) {
  if (host_files::InUse(native)) return false;
  if (unlink(native.c_str()) != 0 && errno != ENOENT) return false;
  return true;
}

void RemoveFolderIfEmpty(const std::string& native) { rmdir(native.c_str()); }

void MakeFolderIfMissing(const std::string& native) { mkdir(native.c_str(), 0777); }

void DiscardBackup(const std::string& backup_native) { unlink(backup_native.c_str()); }

std::unique_ptr<File> CreateJournal(const std::string& folder_native, const std::string& name,
                                    const std::string& first_line) {
  const std::string path = JoinHost(folder_native, name);
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) return nullptr;
  // Written whole under a staged name first, then given its name: a start that looks for
  // abandoned journals never meets one without its first line.
  std::string staged;
  host_files::File held;
  while (!held.IsOpen()) {
    staged = JoinHost(folder_native, staged::RandomName());
    held = host_files::CreateHeld(staged, false);
    if (!held.IsOpen() && !host_files::NameTaken(host_files::LastError())) RaiseFor(errno);
  }
  if (!host_files::Write(held, first_line.data(), first_line.size()) || !host_files::Flush(held)) {
    int error = errno;
    host_files::DeleteHeld(held, staged);
    RaiseFor(error);
  }
  const int fd = static_cast<int>(held.Release());
  const bool named = link(staged.c_str(), path.c_str()) == 0;
  unlink(staged.c_str());
  if (!named) {
    close(fd);
    return nullptr;
  }
  host_files::FlushFolder(folder_native);
  // Lines are appended at the end.
  lseek(fd, 0, SEEK_END);
  return std::make_unique<JournalFile>(fd, path);
}

std::unique_ptr<File> OpenJournal(const std::string& native) {
  int fd = open(native.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !SameFile(fd, native)) {
    close(fd);
    return nullptr;
  }
  return std::make_unique<JournalFile>(fd, native);
}

// The prefix's machine-wide and per-user application data, as Wine lays them out.
std::string MachineDataFolder() { return "C:\\ProgramData"; }

std::vector<std::string> UserDataFolders() { return {"C:\\users\\" + UserName() + "\\AppData\\Local"}; }

std::string JournalFolderRefusal() {
  const std::string native = NativeOf(JournalFolderWindows());
  struct stat st;
  if (lstat(native.c_str(), &st) != 0) return errno == ENOENT ? "" : "no se puede leer";
  // The prefix is its user's own: no owner or access list to check, only where the name leads.
  if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) return "es un enlace o no es una carpeta";
  return {};
}

std::string JournalFolderNative() {
  const std::string native = NativeOf(JournalFolderWindows());
  // Every missing level, as Windows makes its own folders.
  for (std::size_t slash = native.find('/', 1);; slash = native.find('/', slash + 1)) {
    const std::string level = slash == std::string::npos ? native : native.substr(0, slash);
    if (mkdir(level.c_str(), 0777) != 0 && errno != EEXIST) RaiseFor(errno);
    if (slash == std::string::npos) break;
  }
  if (const std::string refusal = JournalFolderRefusal(); !refusal.empty()) {
    LogEvent("diario: la carpeta " + JournalFolderWindows() + " no es segura (" + refusal + ")");
    Raise(kErrPathFileAccess);
  }
  return native;
}

}  // namespace journal_host
}  // namespace platform
