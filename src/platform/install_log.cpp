#include "platform/install_log.h"

#include <cstdio>
#include <ctime>

#include "platform/environment.h"

namespace platform {
namespace {

// Opened at the first event of a run that asked for a log; kept open to the end.
std::FILE* OpenLog() {
  static std::FILE* log = [] {
    const auto path = GetEnv("INSTALAR_REGISTRO");
    if (!path || path->empty()) return static_cast<std::FILE*>(nullptr);
    return std::fopen(path->c_str(), "ab");
  }();
  return log;
}

}  // namespace

void LogEvent(const std::string& text) {
  std::FILE* log = OpenLog();
  if (!log) return;
  const std::time_t now = std::time(nullptr);
  char stamp[32] = "";
  if (const std::tm* local = std::localtime(&now)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", local);
  // A message's CR LF line breaks are kept on one line, so each event is one line.
  std::string line;
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') line += " | ";
    else line += c;
  }
  std::fprintf(log, "%s  %s\n", stamp, line.c_str());
  std::fflush(log);
}

}  // namespace platform
