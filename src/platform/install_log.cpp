#include "platform/install_log.h"

#include <cstdio>
#include <ctime>
#include <filesystem>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <process.h>

#include "platform/win32/native.h"
#else
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/journal_host.h"
#include "platform/windows_path.h"

namespace platform {
namespace {

#ifdef _WIN32
constexpr const char* kLineEnd = "\r\n";
#else
constexpr const char* kLineEnd = "\n";
#endif

struct Log {
  bool path_given = false;
  bool fresh = false;  // a file of the program's own naming: made new, never an existing one
  std::string path;
  bool tried = false;
  std::FILE* file = nullptr;
  std::string refusal;  // why the file named is not written to
};

Log& TheLog() {
  static Log log;
  return log;
}

long ProcessId() {
#ifdef _WIN32
  return static_cast<long>(_getpid());
#else
  return static_cast<long>(::getpid());
#endif
}

#ifdef _WIN32
// A folder on the way to the file that is a junction, a link or a mount point: the file would be
// written somewhere else than named.
bool ThroughRedirection(const std::string& full) {
  for (std::size_t end = full.find('\\', 3); end != std::string::npos; end = full.find('\\', end + 1)) {
    const DWORD attributes = GetFileAttributesA(full.substr(0, end).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
  }
  return false;
}

// The log file, opened without following a link and only to append; a new one only when `fresh`.
std::FILE* OpenLogFile(const std::string& path, bool fresh, std::string& refusal) {
  const auto ansi = win32::ToAnsi(path);
  if (!ansi) return nullptr;
  char full[MAX_PATH * 2];
  const DWORD length = GetFullPathNameA(ansi->c_str(), sizeof full, full, nullptr);
  if (length == 0 || length >= sizeof full) return nullptr;
  if (ThroughRedirection(full)) {
    refusal = "una de sus carpetas es un enlace";
    return nullptr;
  }
  HANDLE file = CreateFileA(full, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, FILE_SHARE_READ, nullptr,
                            fresh ? CREATE_NEW : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(file, &information) ||
      (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
      information.nNumberOfLinks != 1) {
    // A link, or a file that has another name too: appending would change that other file.
    refusal = "es un enlace o un fichero con otro nombre";
    CloseHandle(file);
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_APPEND | _O_BINARY);
  if (fd < 0) {
    CloseHandle(file);
    return nullptr;
  }
  std::FILE* log = _fdopen(fd, "ab");
  if (!log) _close(fd);
  return log;
}
#else
std::FILE* OpenLogFile(const std::string& path, bool fresh, std::string& refusal) {
  // Never through a link at the name; a name someone else made in a shared folder is not taken.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (fresh ? O_EXCL : 0),
                        fresh ? 0600 : 0644);
  if (fd < 0) {
    if (errno == ELOOP) refusal = "es un enlace";
    return nullptr;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
    refusal = "es un enlace o un fichero con otro nombre";
    ::close(fd);
    return nullptr;
  }
  std::FILE* log = ::fdopen(fd, "ab");
  if (!log) ::close(fd);
  return log;
}
#endif

// Opened at the first use of a run that asked for a log; kept open to the end.
std::FILE* OpenLog() {
  Log& log = TheLog();
  if (log.tried) return log.file;
  log.tried = true;
  const std::string path = InstallLogPath();
  if (path.empty()) return nullptr;
  log.file = OpenLogFile(path, log.fresh, log.refusal);
#ifdef _WIN32
  // A new file starts with the byte-order mark, so Windows' editors read it as UTF-8.
  if (log.file && std::ftell(log.file) == 0) {
    std::fseek(log.file, 0, SEEK_END);
    if (std::ftell(log.file) == 0) std::fputs("\xEF\xBB\xBF", log.file);
  }
#endif
  return log.file;
}

std::string Stamp(std::time_t now, const char* format) {
  char stamp[40] = "";
  const std::tm local = LocalCalendarTime(now);
  std::strftime(stamp, sizeof stamp, format, &local);
  return stamp;
}

// The local time's offset from UTC, "+01:00".
std::string UtcOffset(std::time_t now) {
  const std::tm local = LocalCalendarTime(now);
  std::tm utc{};
  if (const std::tm* at = std::gmtime(&now)) utc = *at;
  int days = local.tm_yday - utc.tm_yday;
  if (local.tm_year != utc.tm_year) days = local.tm_year > utc.tm_year ? 1 : -1;
  const int minutes = days * 1440 + (local.tm_hour - utc.tm_hour) * 60 + (local.tm_min - utc.tm_min);
  const int size = minutes < 0 ? -minutes : minutes;
  char text[16];
  std::snprintf(text, sizeof text, "%c%02d:%02d", minutes < 0 ? '-' : '+', size / 60, size % 60);
  return text;
}

}  // namespace

void SetInstallLogPath(const std::string& path) {
  Log& log = TheLog();
  if (log.file) std::fclose(log.file);
  log = Log{};
  log.path_given = true;
  log.path = path;
}

std::string InstallLogPath() {
  if (TheLog().path_given) return TheLog().path;
#ifdef _WIN32
  // The elevated program takes its log only from its command line, never from the caller's
  // environment.
  return {};
#else
  return GetEnv("INSTALAR_REGISTRO").value_or("");
#endif
}

bool OpenInstallLog() { return InstallLogPath().empty() || OpenLog() != nullptr; }

std::string InstallLogRefusal() { return TheLog().refusal; }

void UseNewInstallLog() {
  const std::string name = "instalar-" + Stamp(std::time(nullptr), "%Y%m%d-%H%M%S") + "-" +
                           std::to_string(ProcessId()) + ".log";
#ifdef _WIN32
  // In a folder only the system and the administrators may change, under the journals' one.
  std::string folder;
  try {
    journal_host::JournalFolderNative();
    folder = journal_host::TrustedFolderNative(JoinPath(journal_host::JournalFolderWindows(), "Registros"));
  } catch (const RuntimeError&) {
  }
  SetInstallLogPath(folder.empty() ? name : folder + "\\" + name);
#else
  std::error_code error;
  std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  SetInstallLogPath(error ? name : (folder / name).string());
#endif
  TheLog().fresh = true;
}

void LogStart(const std::string& what) {
  const std::time_t now = std::time(nullptr);
  LogEvent(what + "; proceso " + std::to_string(ProcessId()) + "; hora local " + Stamp(now, "%Y-%m-%d %H:%M:%S") +
           " UTC" + UtcOffset(now));
}

void LogEvent(const std::string& text) {
  std::FILE* log = OpenLog();
  if (!log) return;
  // A message's CR LF line breaks are kept on one line, so each event is one line.
  std::string line;
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') line += " | ";
    else line += c;
  }
  std::fprintf(log, "%s  %s%s", Stamp(std::time(nullptr), "%Y-%m-%d %H:%M:%S").c_str(), line.c_str(), kLineEnd);
  std::fflush(log);
}

}  // namespace platform
