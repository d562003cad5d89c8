#include "platform/environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/build_settings.h"
#include "platform/paths.h"

namespace platform {
namespace {

std::mutex installer_folder_mutex;
std::optional<std::string> installer_folder_override;

std::string HomeFolder() {
  if (auto home = GetEnv("HOME"); home && !home->empty()) return *home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

std::string OwnExecutable() {
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::optional<std::string> GetEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

std::string RuntimeSetting(const std::string& name) {
  if (auto value = GetEnv(name)) return *value;
  if (name == "WINE") return build::kWine;
  if (name == "INSTALAR_INTERFAZ") return build::kInterfaz;
  if (name == "INSTALAR_SERVIDOR_WEB") return build::kServidorWeb;
  if (name == "INSTALAR_SERVIDOR_SMTP") return build::kServidorSmtp;
  if (name == "INSTALAR_BUZON_SOPORTE") return build::kBuzonSoporte;
  if (name == "INSTALAR_BUZON_REMITENTE") return build::kBuzonRemitente;
  if (name == "INSTALAR_CLAVE_BDD") return build::kClaveBdd;
  return {};
}

double TimeScale() {
  auto text = GetEnv("INSTALAR_ESCALA_TIEMPO");
  if (!text || text->empty()) return 1.0;
  errno = 0;
  char* end = nullptr;
  double value = std::strtod(text->c_str(), &end);
  if (errno != 0 || end == text->c_str() || *end != '\0' || !std::isfinite(value) || value < 0)
    return 1.0;
  return value;
}

std::string PrefixFolder() {
  if (auto prefix = GetEnv("WINEPREFIX"); prefix && !prefix->empty()) return *prefix;
  std::string home = HomeFolder();
  if (!home.empty() && home.back() == '/') home.pop_back();
  return home + "/.wine";
}

std::string InstallerFolder() {
  {
    std::lock_guard lock(installer_folder_mutex);
    if (installer_folder_override) return *installer_folder_override;
  }
  std::string exe = OwnExecutable();
  auto slash = exe.rfind('/');
  std::string folder = slash == std::string::npos || slash == 0 ? "/" : exe.substr(0, slash);
  if (auto windows = HostToWindowsPath(folder)) return *windows;
  // A machine without a drive over the installer's folder: Wine's usual mapping of the root.
  std::string path = "Z:";
  for (char c : folder) path += c == '/' ? '\\' : c;
  return path;
}

void SetInstallerFolder(const std::string& windows_folder) {
  std::lock_guard lock(installer_folder_mutex);
  if (windows_folder.empty()) installer_folder_override.reset();
  else installer_folder_override = windows_folder;
}

}  // namespace platform
