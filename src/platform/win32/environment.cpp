#include "platform/environment.h"

#include <cwchar>
#include <vector>

#include "platform/host.h"
#include "platform/win32/native.h"

namespace platform {

std::optional<std::string> GetEnv(const std::string& name) {
  auto ansi_name = win32::ToAnsi(name);
  if (!ansi_name) return std::nullopt;
  std::vector<char> buffer(256);
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableA(ansi_name->c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (n < buffer.size()) return win32::FromAnsi(std::string_view(buffer.data(), n));
    buffer.resize(n + 1);
  }
}

namespace host {

// The elevated program's settings are the machine's, where only administrators write; the
// environment belongs to whoever started it. The same key for the 32-bit and the 64-bit program.
std::optional<std::string> MachineSetting(const std::string& name) {
  const std::wstring value_name = win32::ToWide(name);
  if (value_name.empty()) return std::nullopt;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Corvena\\Instalar", 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) !=
      ERROR_SUCCESS)
    return std::nullopt;
  std::optional<std::string> setting;
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, value_name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key, value_name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ) {
      text.resize(wcsnlen(text.c_str(), size / sizeof(wchar_t)));
      setting = win32::FromWide(text);
    }
  }
  RegCloseKey(key);
  return setting;
}

}  // namespace host

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(win32::FromAnsi(argv[i]));
  return args;
}

// On Windows the machine being updated is the one the installer runs on; its Windows folder
// stands for it.
std::string PrefixFolder() {
  char buffer[MAX_PATH + 1];
  UINT n = GetWindowsDirectoryA(buffer, sizeof buffer);
  if (n == 0 || n >= sizeof buffer) return "C:\\windows";
  return win32::FromAnsi(std::string_view(buffer, n));
}

}  // namespace platform
