// What each host provides to the platform code shared by both hosts (not for the layers above).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::host {

// The folder of the installer's own executable as a Windows path.
std::string ExecutableFolder();

// True for a path naming a batch file (.bat or .cmd, any case), which runs through the command
// interpreter.
bool IsBatchFile(std::string_view path);

// The name of a program identity's single-instance key: "instalar-" and a hash of the identity
// in 16 hexadecimal digits; each host puts it where its copies meet.
std::string InstanceKeyName(const std::string& identity);

// The machine's value of a runtime setting, or nothing when it has none: on Linux the
// environment variable of that name; on Windows the value of that name under
// HKEY_LOCAL_MACHINE\SOFTWARE\Corvena\Instalar (the 64-bit view on 64-bit Windows).
std::optional<std::string> MachineSetting(const std::string& name);

}  // namespace platform::host

namespace platform {

// Characters Windows refuses in a name (control characters, < > " | ? *).
bool IsForbiddenNameCharacter(unsigned char c);

// Raises 52 for a path text Windows refuses: empty, a forbidden character, or a colon anywhere
// but after a leading drive letter. Separators may be / or \.
void CheckPathText(std::string_view windows_path);

}  // namespace platform
