#include "platform/install_log.h"

#include <cstdio>
#include <ctime>
#include <filesystem>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

#include "platform/clock.h"
#include "platform/environment.h"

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

// Opened at the first use of a run that asked for a log; kept open to the end.
std::FILE* OpenLog() {
  Log& log = TheLog();
  if (log.tried) return log.file;
  log.tried = true;
  const std::string path = InstallLogPath();
  if (path.empty()) return nullptr;
  if (log.fresh) {
    // In a temporary folder others may write: a name someone else made (a link, a file) is not
    // followed or appended to.
#ifdef _WIN32
    const int fd = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    log.file = fd < 0 ? nullptr : _fdopen(fd, "ab");
#else
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    log.file = fd < 0 ? nullptr : ::fdopen(fd, "ab");
#endif
  } else {
    log.file = std::fopen(path.c_str(), "ab");
  }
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
  return GetEnv("INSTALAR_REGISTRO").value_or("");
}

bool OpenInstallLog() { return InstallLogPath().empty() || OpenLog() != nullptr; }

void UseNewInstallLog() {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  const std::string name = "instalar-" + Stamp(std::time(nullptr), "%Y%m%d-%H%M%S") + "-" +
                           std::to_string(ProcessId()) + ".log";
  SetInstallLogPath(error ? name : (folder / name).string());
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
