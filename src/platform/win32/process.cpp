// Programs start through CreateProcessA with the program named on its own (never a command line
// to search or split) and quoted in the command line; batch files through the system's command
// interpreter without its AutoRun commands (/d). Started programs get an environment built from
// the machine's own folders, never the caller's: the elevated installer's caller is an ordinary
// user, whose variables (windir, PATH, TEMP, ComSpec) would otherwise steer what runs elevated.
#include "platform/process.h"

#include <cctype>
#include <string_view>
#include <vector>

#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/host.h"
#include "platform/journal.h"
#include "platform/text.h"
#include "platform/win32/native.h"

#include <shlobj.h>
#include "platform/windows_path.h"

namespace platform {
namespace {


std::vector<std::string>& VariablesForTests() {
  static std::vector<std::string> variables;
  return variables;
}

// The system folder of this process as the system names it (never from the environment).
std::string SystemFolder() {
  char buffer[MAX_PATH + 1];
  UINT n = GetSystemDirectoryA(buffer, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::string(buffer, n) : "C:\\windows\\system32";
}

std::string WindowsFolder() {
  char buffer[MAX_PATH + 1];
  UINT n = GetSystemWindowsDirectoryA(buffer, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::string(buffer, n) : "C:\\windows";
}

std::string ShellFolder(int csidl) {
  char folder[MAX_PATH] = "";
  return SUCCEEDED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder)) ? folder : "";
}

const char* ProcessorArchitecture() {
  SYSTEM_INFO info{};
  GetNativeSystemInfo(&info);
  switch (info.wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_AMD64: return "AMD64";
    case PROCESSOR_ARCHITECTURE_ARM64: return "ARM64";
    default: return "x86";
  }
}

// The environment every started program gets: what a machine sets for its programs, from the
// system's own calls, with a temporary folder that only administrators can write.
std::vector<char> ProgramEnvironment() {
  const std::string system = SystemFolder();
  const std::string windows = WindowsFolder();
  SYSTEM_INFO info{};
  GetNativeSystemInfo(&info);
  std::vector<std::string> variables = {
      "ComSpec=" + system + "\\cmd.exe",
      "NoDefaultCurrentDirectoryInExePath=1",  // the interpreter does not look in its current folder
      "NUMBER_OF_PROCESSORS=" + std::to_string(info.dwNumberOfProcessors),
      "OS=Windows_NT",
      "PATH=" + system + ";" + windows + ";" + system + "\\Wbem;" + system + "\\WindowsPowerShell\\v1.0\\",
      "PATHEXT=.COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC",
      std::string("PROCESSOR_ARCHITECTURE=") + ProcessorArchitecture(),
      "SystemDrive=" + windows.substr(0, 2),
      "SystemRoot=" + windows,
      "windir=" + windows,
  };
  const std::string temporary = win32::Resolve(ProgramsTemporaryFolder()).path;
  variables.push_back("TEMP=" + temporary);
  variables.push_back("TMP=" + temporary);
  for (const auto& [name, csidl] : {std::pair{"ALLUSERSPROFILE", CSIDL_COMMON_APPDATA},
                                    std::pair{"ProgramData", CSIDL_COMMON_APPDATA},
                                    std::pair{"ProgramFiles", CSIDL_PROGRAM_FILES},
                                    std::pair{"CommonProgramFiles", CSIDL_PROGRAM_FILES_COMMON}}) {
    const std::string folder = ShellFolder(csidl);
    if (!folder.empty()) variables.push_back(std::string(name) + "=" + folder);
  }
  for (const std::string& variable : VariablesForTests()) variables.push_back(variable);
  std::vector<char> block;
  for (const std::string& variable : variables) {
    block.insert(block.end(), variable.begin(), variable.end());
    block.push_back('\0');
  }
  block.push_back('\0');
  return block;
}

std::string& InterpreterForTests() {
  static std::string path;
  return path;
}

// The system's own command interpreter: ComSpec is the user's to set and is not asked.
std::string CommandInterpreter() {
  if (!InterpreterForTests().empty()) return InterpreterForTests();
  return JoinPath(SystemFolder(), "cmd.exe");
}

struct Started {
  HANDLE process = nullptr;
  HANDLE thread = nullptr;
  DWORD error = ERROR_SUCCESS;
};

// Starts a program file (native path) with the given show mode.
Started Start(const std::string& native, WORD show) {
  std::string application;
  std::string command;
  if (host::IsBatchFile(native)) {
    // /d: no AutoRun command of the user's registry runs first. /s: the interpreter takes off
    // exactly the outer pair of quotes, so the quoted path stays one argument whatever characters
    // it holds; only '%' would still be expanded, and such a path is refused before.
    application = CommandInterpreter();
    command = "\"" + application + "\" /d /s /c \"\"" + native + "\"\"";
  } else {
    application = native;
    command = "\"" + native + "\"";
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = show;
  PROCESS_INFORMATION info{};
  std::vector<char> command_line(command.begin(), command.end());
  command_line.push_back('\0');
  std::vector<char> environment = ProgramEnvironment();
  // A current folder no ordinary user can write: nothing is found or written there by accident.
  const std::string current = SystemFolder();
  Started started;
  if (!CreateProcessA(application.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                      NORMAL_PRIORITY_CLASS, environment.data(), current.c_str(), &startup, &info)) {
    started.error = GetLastError();
    return started;
  }
  started.process = info.hProcess;
  started.thread = info.hThread;
  return started;
}

// The command interpreter expands '%' even inside quotes: a batch file at such a path would run
// something else.
bool IsExpandable(const std::string& native) {
  return host::IsBatchFile(native) && native.find('%') != std::string::npos;
}

bool IsProgramFile(const std::string& native) {
  DWORD attributes = GetFileAttributesA(native.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int StartError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return kErrFileNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return kErrPermissionDenied;
    default: return kErrInvalidProcedureCall;
  }
}

}  // namespace

void SetCommandInterpreterForTests(const std::string& native_path) { InterpreterForTests() = native_path; }

void SetProgramVariablesForTests(const std::vector<std::string>& variables) { VariablesForTests() = variables; }

void StartNormal(const std::string& windows_path) {
  win32::NativePath native = win32::Resolve(windows_path);
  if (!IsProgramFile(native.path)) Raise(kErrFileNotFound);
  if (IsExpandable(native.path)) Raise(kErrBadFileName);
  journal::ProgramStarting(windows_path);
  Started started = Start(native.path, SW_SHOWNORMAL);
  journal::ProgramStarted(windows_path, started.process != nullptr);
  if (!started.process) Raise(StartError(started.error));
  CloseHandle(started.thread);
  CloseHandle(started.process);
}

struct WatchedProcess::Impl {
  HANDLE process = nullptr;
  HANDLE thread = nullptr;
  std::optional<long long> exit_code;  // once ended
  void Close() {
    if (thread) CloseHandle(thread);
    if (process) CloseHandle(process);
    thread = process = nullptr;
  }
};

WatchedProcess::WatchedProcess() : impl_(std::make_unique<Impl>()) {}

WatchedProcess::~WatchedProcess() { impl_->Close(); }

bool WatchedProcess::Start(const std::string& windows_path) {
  impl_->Close();
  impl_->exit_code.reset();
  std::string native;
  try {
    native = win32::Resolve(windows_path).path;
  } catch (const RuntimeError&) {
    return false;  // a name Windows refuses, or a drive that is missing or not ready
  }
  if (!IsProgramFile(native) || IsExpandable(native)) return false;
  journal::ProgramStarting(windows_path);
  Started started = platform::Start(native, SW_HIDE);
  journal::ProgramStarted(windows_path, started.process != nullptr);
  if (!started.process) return false;
  impl_->process = started.process;
  impl_->thread = started.thread;
  return true;
}

bool WatchedProcess::Running() {
  if (!impl_->process) return false;
  const DWORD waited = WaitForSingleObject(impl_->process, 0);
  if (waited == WAIT_TIMEOUT) return true;
  // Ended, or the wait failed: either way nothing more is watched. Only a process seen to have
  // ended has its code: a program may well end with 259, which reads as STILL_ACTIVE only while
  // it runs.
  DWORD code = 0;
  if (waited == WAIT_OBJECT_0 && GetExitCodeProcess(impl_->process, &code)) impl_->exit_code = code;
  impl_->Close();
  return false;
}

std::optional<long long> WatchedProcess::ExitCode() const { return impl_->exit_code; }

}  // namespace platform
