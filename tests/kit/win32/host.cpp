/*
 * Windows side of the kit's host helpers: temporary folders, the process and C library
 * environments, checking and stopping processes, running a program with its output sent to files,
 * and, under Wine, running a Linux command. Strings come in as UTF-8 and are converted to the ANSI
 * code page for each A-suffixed Windows call. A value with no ANSI form throws or gives -1. Under
 * Wine, host programs give back no handle or pipes, so ServerPath and files on disk carry their
 * results.
 */
#include "kit/host.h"

#include <stdlib.h>

#include <atomic>
#include <cstdlib>
#include <iterator>
#include <fstream>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "kit/win32/command_line.h"
#include "platform/win32/native.h"

namespace testkit {

std::string MakeTempFolder(const std::string& stem) {
  // Shared by all threads. The name is stem-pid-counter, for example "registro-4120-0", so two
  // test processes never pick the same one.
  static std::atomic<unsigned> counter{0};
  const std::string base = std::filesystem::temp_directory_path().string();
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string folder = base + (base.back() == '\\' ? "" : "\\") + stem + "-" +
                         std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++);
    if (CreateDirectoryA(folder.c_str(), nullptr)) return platform::win32::FromAnsi(folder);
    // Only an existing name is retried, with the next counter value; any other error gives up at
    // once.
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error("cannot make a temporary folder for " + stem);
}

std::optional<std::string> GetEnvVariable(const std::string& name) {
  char small[1];
  // Clearing the last error first makes a 0 with no error mean an existing but empty variable, not
  // a leftover error code.
  SetLastError(ERROR_SUCCESS);
  DWORD n = GetEnvironmentVariableA(name.c_str(), small, 0);
  if (n == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::string value(n, '\0');
  // The first call counted the terminating null and this one does not: for "abc" n goes from 4 to
  // 3, and the resize drops the null.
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
    // An empty value makes _putenv_s remove the variable, so the next line sets the system's
    // variable to empty once more.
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
  // A zero-timeout wait gives WAIT_TIMEOUT only while the process has not ended. A pid that cannot
  // be opened counts as not running.
  bool runs = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return runs;
}

bool ProcessGone(int pid) { return !ProcessRuns(pid); }

void StopProcess(int pid) {
  HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (!process) return;
  TerminateProcess(process, 143);
  // Waits up to 5 s for the end, so a caller that checks right after sees the process gone.
  WaitForSingleObject(process, 5000);
  CloseHandle(process);
}

namespace {

HANDLE OutputFile(const std::string& utf8) {
  // The handle is made inheritable so the child can use it as its standard output or error.
  // FILE_SHARE_READ lets the test read the file while the child writes, and CREATE_ALWAYS empties
  // an old file.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  auto ansi = platform::win32::ToAnsi(utf8);
  if (!ansi) return INVALID_HANDLE_VALUE;
  return CreateFileA(ansi->c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

}  // namespace

// Wine's own export names the Unix file behind a Windows path; outside Wine the path stays.
std::string ServerPath(const std::string& host_path) {
  using ToUnix = char*(__cdecl*)(const wchar_t*);
  auto to_unix = reinterpret_cast<ToUnix>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  // The export exists only under Wine.
  if (!to_unix) return host_path;
  // One UTF-16 unit per UTF-8 byte, plus the null, is always enough room.
  std::wstring wide(host_path.size() + 1, L'\0');
  int n = MultiByteToWideChar(CP_UTF8, 0, host_path.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
  if (n <= 0) return host_path;
  char* unix_path = to_unix(wide.c_str());
  if (!unix_path) return host_path;
  std::string result = unix_path;
  // The string is copied before it is freed on the process heap.
  HeapFree(GetProcessHeap(), 0, unix_path);
  return result;
}

int RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& out_file,
               const std::string& err_file) {
  // A build folder named as a Linux path is reached through Wine's drive for the root.
  std::string path = program;
  if (!path.empty() && path[0] == '/') {
    std::string windows = "Z:";
    for (char c : path) windows += c == '/' ? '\\' : c;
    path = windows;
  }
  auto ansi_path = platform::win32::ToAnsi(path);
  if (!ansi_path) return -1;
  std::string command = CommandLineArgument(*ansi_path);
  for (const auto& arg : args) {
    auto ansi = platform::win32::ToAnsi(arg);
    if (!ansi) return -1;
    command += " " + CommandLineArgument(*ansi);
  }
  HANDLE out = OutputFile(out_file);
  HANDLE err = OutputFile(err_file);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION info{};
  // CreateProcessA may write into its command line, so it gets a writable copy.
  std::vector<char> line(command.begin(), command.end());
  line.push_back('\0');
  BOOL started = CreateProcessA(ansi_path->c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                &startup, &info);
  // The parent closes its copies once the child has its inherited ones; this does not end the
  // child's output.
  CloseHandle(out);
  CloseHandle(err);
  // -1 means the program did not start, or an argument had no ANSI form.
  if (!started) return -1;
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return static_cast<int>(code);
}

LinuxCommandResult RunLinuxCommand(const std::string& command) {
  // wine_get_version exists only under Wine, where a Linux host can run the command.
  if (!GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version"))
    throw std::runtime_error("no Linux host to run " + command);
  // Wine starts a host program without a handle or pipes of it: the command writes its output
  // and then its status into files of a folder of its own, the status last.
  const std::string folder = MakeTempFolder("orden-linux");
  const std::string output = folder + "\\salida", status = folder + "\\estado";
  // The status goes to a .tmp file and is then renamed, so the polling below never reads a status
  // that is only half written.
  const std::string script = "(" + command + ") >'" + ServerPath(output) + "' 2>&1; echo $? >'" +
                             ServerPath(status) + ".tmp'; mv '" + ServerPath(status) + ".tmp' '" +
                             ServerPath(status) + "'";
  std::string line = "sh -c " + CommandLineArgument(script);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessA("Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    throw std::runtime_error("cannot start " + command);
  if (info.hThread) CloseHandle(info.hThread);
  if (info.hProcess) CloseHandle(info.hProcess);
  namespace fs = std::filesystem;
  const fs::path status_path(std::u8string(status.begin(), status.end()));
  // Polls every 20 ms for up to 60 s. The status file exists only after the output file is
  // complete.
  const auto deadline = GetTickCount64() + 60000;
  while (!fs::exists(status_path)) {
    if (GetTickCount64() > deadline) throw std::runtime_error("the Linux host did not run " + command);
    Sleep(20);
  }
  auto read = [](const std::string& path) {
    std::ifstream in(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  // atoi reads the status line, for example "1\n" as 1.
  LinuxCommandResult result{std::atoi(read(status).c_str()), read(output)};
  std::error_code ignored;
  fs::remove_all(fs::path(std::u8string(folder.begin(), folder.end())), ignored);
  return result;
}

}  // namespace testkit
