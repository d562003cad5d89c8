#include "kit/host.h"

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>

#include "platform/win32/native.h"

namespace testkit {

std::string MakeTempFolder(const std::string& stem) {
  static std::atomic<unsigned> counter{0};
  const std::string base = std::filesystem::temp_directory_path().string();
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string folder = base + (base.back() == '\\' ? "" : "\\") + stem + "-" +
                         std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++);
    if (CreateDirectoryA(folder.c_str(), nullptr)) return platform::win32::FromAnsi(folder);
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error("cannot make a temporary folder for " + stem);
}

std::optional<std::string> GetEnvVariable(const std::string& name) {
  char small[1];
  SetLastError(ERROR_SUCCESS);
  DWORD n = GetEnvironmentVariableA(name.c_str(), small, 0);
  if (n == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::string value(n, '\0');
  n = GetEnvironmentVariableA(name.c_str(), value.data(), n);
  value.resize(n);
  return platform::win32::FromAnsi(value);
}

// Both the system's environment (what the platform layer and started programs see) and the C
// library's copy.
void SetEnvVariable(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    auto ansi = platform::win32::ToAnsi(*value);
    if (!ansi) throw std::runtime_error("no ANSI form for the value of " + name);
    SetEnvironmentVariableA(name.c_str(), ansi->c_str());
    _putenv_s(name.c_str(), ansi->empty() ? "" : ansi->c_str());
    if (ansi->empty()) SetEnvironmentVariableA(name.c_str(), "");
  } else {
    _putenv_s(name.c_str(), "");
    SetEnvironmentVariableA(name.c_str(), nullptr);
  }
}

bool ProcessRuns(int pid) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (!process) return false;
  bool runs = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return runs;
}

void StopProcess(int pid) {
  HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (!process) return;
  TerminateProcess(process, 143);
  WaitForSingleObject(process, 5000);
  CloseHandle(process);
}

}  // namespace testkit
