// Environment variables and the build's runtime settings.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// The value of an environment variable, or nothing when it is not set.
std::optional<std::string> GetEnv(const std::string& name);

// The program's arguments after its name, as UTF-8 text (Windows hands them over in the ANSI
// code page, as the environment).
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// A runtime setting: the environment variable of that name when it is set, otherwise the build's
// value (WINE, INSTALAR_SERVIDOR_WEB, INSTALAR_SERVIDOR_SMTP, INSTALAR_BUZON_SOPORTE,
// INSTALAR_BUZON_REMITENTE, INSTALAR_CLAVE_BDD, INSTALAR_INTERFAZ, INSTALAR_SMTP_TLS).
std::string RuntimeSetting(const std::string& name);

// True for the runtime settings that are secrets (INSTALAR_CLAVE_BDD): never shown, logged or
// passed on to a program the installer starts.
bool IsSecretSetting(const std::string& name);

// INSTALAR_ESCALA_TIEMPO: factor on every fixed wait; 0 means no waits. 1 when unset, not a
// number, negative or not finite.
double TimeScale();

// The folder of the Windows machine being updated: WINEPREFIX, or ~/.wine.
std::string PrefixFolder();

// The folder of the installer's own executable, as a Windows path on the machine (the archive
// and Setup.lst lie there). Tests may set it with SetInstallerFolder; an empty text returns to
// the executable's own folder.
std::string InstallerFolder();
void SetInstallerFolder(const std::string& windows_folder);

}  // namespace platform
