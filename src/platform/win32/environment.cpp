#include "platform/environment.h"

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
