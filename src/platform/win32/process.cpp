// Programs start through CreateProcessA with the program named on its own (never a command line
// to search or split) and quoted in the command line; batch files through the system's command
// interpreter. Started programs get the installer's environment without its secret settings.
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
#include "platform/windows_path.h"

namespace platform {
namespace {


// The installer's environment block without the secret settings.
std::vector<char> ProgramEnvironment() {
  std::vector<char> block;
  char* strings = GetEnvironmentStringsA();
  if (strings) {
    for (const char* entry = strings; *entry; entry += std::char_traits<char>::length(entry) + 1) {
      // Windows compares variable names without regard to case.
      std::string name = entry;
      name = name.substr(0, name.find('=', 1));
      if (!IsSecretSetting(UpperCase(name)) && UpperCase(name) != "NODEFAULTCURRENTDIRECTORYINEXEPATH")
        block.insert(block.end(), entry, entry + std::char_traits<char>::length(entry) + 1);
    }
    FreeEnvironmentStringsA(strings);
  }
  // The interpreter does not look for programs in its current folder.
  constexpr std::string_view kNoCurrentFolder = "NoDefaultCurrentDirectoryInExePath=1";
  block.insert(block.end(), kNoCurrentFolder.begin(), kNoCurrentFolder.end());
  block.push_back('\0');
  block.push_back('\0');
  return block;
}

std::string& InterpreterForTests() {
  static std::string path;
  return path;
}

// The system folder of this process as the system names it (never from the environment).
std::string SystemFolder() {
  char buffer[MAX_PATH + 1];
  UINT n = GetSystemDirectoryA(buffer, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::string(buffer, n) : "C:\\windows\\system32";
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
    // /s: the interpreter takes off exactly the outer pair of quotes, so the quoted path stays
    // one argument whatever characters it holds.
    application = CommandInterpreter();
    command = "\"" + application + "\" /s /c \"\"" + native + "\"\"";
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

void StartNormal(const std::string& windows_path) {
  win32::NativePath native = win32::Resolve(windows_path);
  if (!IsProgramFile(native.path)) Raise(kErrFileNotFound);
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
  if (!IsProgramFile(native)) return false;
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
