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

// A runtime setting: the machine's value of that name when it has one, otherwise the build's
// value (WINE, INSTALAR_SERVIDOR_WEB, INSTALAR_SERVIDOR_SMTP, INSTALAR_BUZON_SOPORTE,
// INSTALAR_BUZON_REMITENTE, INSTALAR_CERTIFICADOS, INSTALAR_CLAVE_BDD, INSTALAR_INTERFAZ,
// INSTALAR_SMTP_TLS). The machine's value is, on Linux, the environment variable (the program
// runs with its user's rights); on Windows, the value under
// HKEY_LOCAL_MACHINE\SOFTWARE\Corvena\Instalar, which only administrators write: the elevated
// program never takes a setting from the environment of whoever started it.
std::string RuntimeSetting(const std::string& name);

// For tests: the value this process takes for a setting, whatever the machine holds (`value`
// empty: the setting is not set). Returns what was given before, for putting it back.
struct TestSetting {
  bool given = false;
  std::optional<std::string> value;
};
TestSetting GiveSettingForTests(const std::string& name, TestSetting setting);

// True for the runtime settings that are secrets (INSTALAR_CLAVE_BDD): never shown, logged or
// passed on to a program the installer starts.
bool IsSecretSetting(const std::string& name);

// INSTALAR_ESCALA_TIEMPO, a setting of test builds only: factor on every fixed wait; 0 means no
// waits. 1 when unset, not a number, negative or not finite, and always 1 in a delivery.
double TimeScale();

// The folder of the Windows machine being updated: WINEPREFIX, or ~/.wine.
std::string PrefixFolder();

// The folder of the installer's own executable, as a Windows path on the machine (the archive
// and Setup.lst lie there). Tests may set it with SetInstallerFolder; an empty text returns to
// the executable's own folder.
std::string InstallerFolder();
void SetInstallerFolder(const std::string& windows_folder);

}  // namespace platform
