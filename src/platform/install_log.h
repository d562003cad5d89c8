// The install log that administrators may ask for: with the setting INSTALAR_REGISTRO (a file
// path) one readable line per event is appended to that file; without it nothing is written.
// Callers never pass a secret (the database password, the mail password).
#pragma once

#include <string>

namespace platform {

// Appends "date time  text" to the log when one is asked for; never raises.
void LogEvent(const std::string& text);

// The host's own description, for the start line ("Linux, Wine prefix ...", "Windows ...").
std::string HostDescription();

}  // namespace platform
