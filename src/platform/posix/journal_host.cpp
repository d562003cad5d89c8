// The journal's disk work on Linux: hard links (a copy where the file system has none), flock
// to hold backups and journals, fsync for every line.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/install_log.h"
#include "platform/journal_host.h"
#include "platform/posix/open_files.h"
#include "platform/posix/resolve.h"
#include "platform/staged_names.h"

namespace platform {
namespace journal_host {
namespace {

using posix::HostParent;
using posix::JoinHost;
using posix::RunTimeErrorOf;

constexpr const char* kDosAttrib = "user.DOSATTRIB";

bool InUse(const std::string& native) {
  struct stat st;
  return stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode) && posix::HeldByAnotherProcess(st.st_dev, st.st_ino);
}

void FlushFolder(const std::string& folder) {
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  fsync(dir);
  close(dir);
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool Flush(int fd) {
  while (fsync(fd) != 0) {
    if (errno == EINTR) continue;
    return errno == EINVAL || errno == EOPNOTSUPP;  // a file system that cannot flush at all
  }
  return true;
}

[[noreturn]] void RaiseFor(int error) { Raise(RunTimeErrorOf(error, kErrPermissionDenied)); }

void CopyWithAttributes(const std::string& native, const std::string& backup) {
  int in = open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) RaiseFor(errno);
  struct stat st;
  fstat(in, &st);
  int out = open(backup.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    int error = errno;
    close(in);
    RaiseFor(error);
  }
  char buffer[65536];
  int error = 0;
  for (;;) {
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      break;
    }
    if (n == 0) break;
    if (!WriteAll(out, buffer, static_cast<std::size_t>(n))) {
      error = errno;
      break;
    }
  }
  if (!error) {
    fchmod(out, st.st_mode & 07777);
    char dos[64];
    ssize_t length = fgetxattr(in, kDosAttrib, dos, sizeof dos);
    if (length > 0) fsetxattr(out, kDosAttrib, dos, static_cast<std::size_t>(length), 0);
    if (!Flush(out)) error = errno ? errno : EIO;
  }
  close(in);
  close(out);
  if (error) {
    unlink(backup.c_str());
    RaiseFor(error);
  }
}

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
    return fd_ >= 0 && WriteAll(fd_, text.data(), text.size()) && fdatasync(fd_) == 0;
  }
  void AppendUnflushed(const std::string& text) override {
    if (fd_ >= 0) WriteAll(fd_, text.data(), text.size());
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
    FlushFolder(HostParent(path_));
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
    if (!named.empty()) FlushFolder(HostParent(path_));
    close(fd_);
    fd_ = -1;
    return named;
  }

 private:
  int fd_;
  std::string path_;
};

std::string RandomName() {
  static std::mt19937_64 random{std::random_device{}() ^ static_cast<std::uint64_t>(getpid())};
  static const char kLetters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::string name(staged::kPrefix);
  for (std::size_t i = 0; i < staged::kRandom; ++i) name += kLetters[random() % 62];
  return name;
}

bool SameFile(int fd, const std::string& path) {
  struct stat held, named;
  return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

std::string UserName() {
  if (const passwd* user = getpwuid(getuid()); user && user->pw_name && *user->pw_name) return user->pw_name;
  if (auto name = GetEnv("USER"); name && !name->empty()) return *name;
  return "user";
}

}  // namespace

std::string NativeOf(const std::string& windows_path) { return posix::Resolve(windows_path).host; }

std::string KeyOf(const std::string& native) { return native; }

std::string Beside(const std::string& native, const std::string& name) { return JoinHost(HostParent(native), name); }

Entry What(const std::string& native) {
  struct stat st;
  if (lstat(native.c_str(), &st) != 0) return Entry::Missing;
  if (S_ISDIR(st.st_mode)) return Entry::Folder;
  if (S_ISLNK(st.st_mode) && stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Entry::Folder;
  return Entry::File;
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

std::string FreeStagedName(const std::string& native) {
  const std::string folder = HostParent(native);
  for (;;) {
    std::string name = RandomName();
    struct stat st;
    if (lstat(JoinHost(folder, name).c_str(), &st) != 0) return name;
  }
}

void KeepBackup(const std::string& native, const std::string& backup, bool copy) {
  if (!copy) {
    if (link(native.c_str(), backup.c_str()) == 0) return;
    // A file system without hard links (FAT, some network shares) gets a copy instead.
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK && errno != EXDEV && errno != ENOSYS)
      RaiseFor(errno);
  }
  CopyWithAttributes(native, backup);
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
  ssize_t length = getxattr(native.c_str(), kDosAttrib, dos, sizeof dos - 1);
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
  if (dos.empty()) removexattr(native.c_str(), kDosAttrib);
  else setxattr(native.c_str(), kDosAttrib, dos.data(), dos.size(), 0);
}

bool RestoreBackup(const std::string& native, const std::string& backup_native) {
  // Windows refuses to replace a file another program holds open; so does the undo.
  if (InUse(native)) return false;
  if (rename(backup_native.c_str(), native.c_str()) != 0) return false;
  FlushFolder(HostParent(native));
  return true;
}

bool RemoveFile(const std::string& native) {
  if (InUse(native)) return false;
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
  std::string staged = JoinHost(folder_native, std::string(staged::kPrefix) + std::string(staged::kRandom, 'X'));
  int fd = mkostemp(staged.data(), O_CLOEXEC);
  if (fd < 0) RaiseFor(errno);
  flock(fd, LOCK_EX | LOCK_NB);
  fchmod(fd, 0644);
  if (!WriteAll(fd, first_line.data(), first_line.size()) || !Flush(fd)) {
    int error = errno;
    unlink(staged.c_str());
    close(fd);
    RaiseFor(error);
  }
  const bool named = link(staged.c_str(), path.c_str()) == 0;
  unlink(staged.c_str());
  if (!named) {
    close(fd);
    return nullptr;
  }
  FlushFolder(folder_native);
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

std::vector<std::string> JournalFiles(const std::string& folder_native) {
  std::vector<std::string> files;
  posix::DirHandle dir(opendir(folder_native.c_str()));
  if (!dir) return files;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name.size() > 7 && name.compare(name.size() - 7, 7, ".diario") == 0) files.push_back(JoinHost(folder_native, name));
  }
  return files;
}

// The prefix's machine-wide application data, as Wine lays it out.
std::string JournalFolderWindows() {
  if (!JournalFolderSetByTest().empty()) return JournalFolderSetByTest();
  return "C:\\ProgramData\\Instalar";
}

std::vector<std::string> OldJournalFolders() {
  return {"C:\\users\\" + UserName() + "\\AppData\\Local\\Instalar"};
}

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

std::string HostDescription() {
  utsname name{};
  uname(&name);
  return std::string("Linux ") + name.release + " (" + name.nodename + "), máquina Wine en " + PrefixFolder();
}

}  // namespace platform
