// The runtime settings and the installer-folder override, the same on every host; the host's
// own part (reading a variable, the executable's folder) is in posix/ or win32/.
#include "platform/environment.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/build_settings.h"
#include "platform/host.h"

namespace platform {
namespace {

std::mutex installer_folder_mutex;
std::optional<std::string> installer_folder_override;

// A name present with no value hides the machine's value, so a test can make a setting unset; a
// name absent falls through to the machine.
std::mutex test_settings_mutex;
std::map<std::string, std::optional<std::string>> test_settings;

// The lock is released before the host is asked.
std::optional<std::string> MachineOrTestSetting(const std::string& name) {
  {
    std::lock_guard lock(test_settings_mutex);
    if (auto given = test_settings.find(name); given != test_settings.end()) return given->second;
  }
  return host::MachineSetting(name);
}

}  // namespace

// The previous entry comes back as {given, value}, so a test can restore it; a setting with given
// false erases the name.
TestSetting GiveSettingForTests(const std::string& name, TestSetting setting) {
  std::lock_guard lock(test_settings_mutex);
  TestSetting before;
  if (auto given = test_settings.find(name); given != test_settings.end()) before = {true, given->second};
  if (setting.given) test_settings[name] = setting.value;
  else test_settings.erase(name);
  return before;
}

// An empty machine value is still a value and wins over the build's one. A name outside this list
// gives an empty text when the machine has none.
std::string RuntimeSetting(const std::string& name) {
  if (auto value = MachineOrTestSetting(name)) return *value;
  if (name == "WINE") return build::kWine;
  if (name == "INSTALAR_INTERFAZ") return build::kInterfaz;
  if (name == "INSTALAR_SERVIDOR_WEB") return build::kServidorWeb;
  if (name == "INSTALAR_SERVIDOR_SMTP") return build::kServidorSmtp;
  if (name == "INSTALAR_BUZON_SOPORTE") return build::kBuzonSoporte;
  if (name == "INSTALAR_BUZON_REMITENTE") return build::kBuzonRemitente;
  if (name == "INSTALAR_CERTIFICADOS") return build::kCertificados;
  if (name == "INSTALAR_SMTP_TLS") return build::kSmtpTls;
  if (name == "INSTALAR_CLAVE_BDD") return build::kClaveBdd;
  return {};
}

double TimeScale() {
  if constexpr (!build::kTimeScaleSetting) {
    return 1.0;  // a delivery: no setting stretches the waits that guard its checks
  } else {
    auto text = MachineOrTestSetting("INSTALAR_ESCALA_TIEMPO");
    if (!text || text->empty()) return 1.0;
    // The whole text must be a finite, non-negative number. For example, "0.5" gives 0.5. "2x"
    // gives 1.0 because parsing stops before the end, "-1" gives 1.0 because it is negative, and
    // "inf" gives 1.0 because it is not finite.
    errno = 0;
    char* end = nullptr;
    double value = std::strtod(text->c_str(), &end);
    if (errno != 0 || end == text->c_str() || *end != '\0' || !std::isfinite(value) || value < 0) return 1.0;
    return value;
  }
}

std::string InstallerFolder() {
  {
    std::lock_guard lock(installer_folder_mutex);
    if (installer_folder_override) return *installer_folder_override;
  }
  return host::ExecutableFolder();
}

void SetInstallerFolder(const std::string& windows_folder) {
  std::lock_guard lock(installer_folder_mutex);
  // An empty folder clears the override, and InstallerFolder goes back to the executable's folder.
  if (windows_folder.empty()) installer_folder_override.reset();
  else installer_folder_override = windows_folder;
}

}  // namespace platform
