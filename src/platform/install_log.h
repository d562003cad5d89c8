// The install log that administrators may ask for: with the switch /REGISTRO= (or, on Linux,
// the setting INSTALAR_REGISTRO) one readable line per event is appended to that file; without
// either nothing is written. The file is opened without following a link, and only a plain file
// with no other name is appended to. Callers never pass a secret (the database password, the mail
// password). On Windows the file is UTF-8 with a byte-order mark and CR LF line ends.
#pragma once

#include <string>

namespace platform {

// The log's file as the command line names it; it takes the place of INSTALAR_REGISTRO (Linux). The
// lines logged from then on go to that file (empty: to none).
void SetInstallLogPath(const std::string& path);
// The file the run logs to; empty when none is asked for.
std::string InstallLogPath();
// Opens the log asked for, if any; false when it cannot be opened (the run must not go on
// without the log it was asked to keep).
bool OpenInstallLog();
// Why the log's file was refused (a link, a file with another name); empty when it was not.
std::string InstallLogRefusal();

// The log becomes a new file named after the time and the process, made new: on Windows in a
// folder only administrators may change (below the journals' folder), on Linux in the temporary
// folder; InstallLogPath names it.
void UseNewInstallLog();

// The first line of a run: `what` (the installer's version, package and delivery), then the
// process id and the local time with its offset from UTC.
void LogStart(const std::string& what);

// Appends "date time  text" to the log when one is asked for; never raises.
void LogEvent(const std::string& text);

// The host's own description, for the start line ("Linux, Wine prefix ...", "Windows ...").
std::string HostDescription();

}  // namespace platform
