// Programs of the machine run under the Wine loader named by the WINE setting. The loader gets a
// program's Windows path as one argument of its own (no shell, no command line to split), so
// blanks in a folder name cannot start another program. Batch files go through Wine's command
// interpreter, which reads its command as a command line ('&' ends it, '%' expands, and Wine
// quotes an argument only when it holds a blank): it is given the batch file's name alone, from
// the batch file's folder as its current one, so nothing of the folder's name is ever parsed.
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/host.h"
#include "platform/journal.h"
#include "platform/paths.h"
#include "platform/windows_path.h"

extern char** environ;

namespace platform {
namespace {


struct LoaderCommand {
  std::vector<std::string> args;
  std::string folder;  // the host folder to start in; empty: the installer's own
};

// A name the command interpreter takes whole: Wine quotes an argument that holds a blank, and
// inside quotes only '%' is still read; without a blank, none of its other special characters.
bool WholeName(const std::string& name) {
  if (name.empty() || name.find_first_of("%\"") != std::string::npos) return false;
  return name.find_first_of(" \t") != std::string::npos || name.find_first_of("&|<>^()") == std::string::npos;
}

LoaderCommand CommandFor(const std::string& windows_path) {
  std::string loader = RuntimeSetting("WINE");
  if (loader.empty()) loader = "wine";
  if (!host::IsBatchFile(windows_path)) return {{loader, windows_path}, {}};
  const WindowsPath path(windows_path);
  const std::string name = path.name();
  // /d: no AutoRun command of the prefix's registry runs first. The package's names are plain;
  // one the interpreter would split or expand is refused as a name it cannot run.
  if (!WholeName(name)) Raise(kErrBadFileName);
  return {{loader, "cmd", "/d", "/c", name}, HostPath(path.parent().text())};
}

bool ProgramFileExists(const std::string& windows_path) {
  struct stat info {};
  return ::stat(HostPath(windows_path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The installer's environment less its secrets: a batch file or nested setup has no business
// with the database password.
std::vector<std::string> ProgramEnvironment() {
  std::vector<std::string> environment;
  for (char** variable = environ; *variable; ++variable) {
    const std::string entry = *variable;
    if (!IsSecretSetting(entry.substr(0, entry.find('=')))) environment.push_back(entry);
  }
  return environment;
}

// Starts the command with stdin at /dev/null, that environment and default signal
// handling (signals the installer ignores must not stay ignored in the program). Returns 0 and
// the process id, or the error number of a failed start.
int Spawn(const LoaderCommand& loader, pid_t& pid) {
  const std::vector<std::string>& command = loader.args;
  std::vector<char*> argv;
  for (const auto& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const std::vector<std::string> environment = ProgramEnvironment();
  std::vector<char*> envp;
  for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (int rc = posix_spawn_file_actions_init(&actions); rc != 0) return rc;
  if (int rc = posix_spawnattr_init(&attributes); rc != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return rc;
  }
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  int rc = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (rc == 0 && !loader.folder.empty()) rc = posix_spawn_file_actions_addchdir_np(&actions, loader.folder.c_str());
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&attributes, &all);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&attributes, &none);
  if (rc == 0) rc = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  if (rc == 0) rc = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return rc;
}

// Nobody waits for a program left running, so a thread of its own collects it when it ends and
// it never stays behind as a zombie.
void ReapWhenEnded(pid_t pid) noexcept {
  try {
    std::thread([pid] {
      while (::waitpid(pid, nullptr, 0) == -1 && errno == EINTR) {
      }
    }).detach();
  } catch (...) {
    // Without a thread the ended program stays a zombie until the installer itself ends.
  }
}

int StartError(int spawn_error) {
  switch (spawn_error) {
    case ENOENT:
    case ENOTDIR:
      return kErrFileNotFound;
    case EACCES:
    case EPERM:
      return kErrPermissionDenied;
    default:
      return kErrInvalidProcedureCall;
  }
}

}  // namespace

// Batch files start through the Wine loader's own cmd here; nothing to replace.
void SetCommandInterpreterForTests(const std::string&) {}
void SetProgramVariablesForTests(const std::vector<std::string>&) {}

void StartNormal(const std::string& windows_path) {
  if (!ProgramFileExists(windows_path)) Raise(kErrFileNotFound);
  pid_t pid = 0;
  const LoaderCommand command = CommandFor(windows_path);
  journal::ProgramStarting(windows_path);
  const int rc = Spawn(command, pid);
  journal::ProgramStarted(windows_path, rc == 0);
  if (rc != 0) {
    // The file is there; what did not start is the loader, and the description says which.
    const int number = StartError(rc);
    Raise(number, ErrorDescription(number) + ": no se pudo iniciar el cargador de Wine " + command.args[0]);
  }
  ReapWhenEnded(pid);
}

struct WatchedProcess::Impl {
  pid_t pid = 0;
  bool running = false;  // started and not yet collected
  std::optional<long long> exit_code;  // once collected
};

WatchedProcess::WatchedProcess() : impl_(std::make_unique<Impl>()) {}

WatchedProcess::~WatchedProcess() {
  if (impl_->running) ReapWhenEnded(impl_->pid);
}

bool WatchedProcess::Start(const std::string& windows_path) {
  if (impl_->running) ReapWhenEnded(impl_->pid);
  impl_->running = false;
  impl_->exit_code.reset();
  try {
    if (!ProgramFileExists(windows_path)) return false;
  } catch (const RuntimeError&) {
    return false;  // a name Windows refuses, or a drive that is missing or not ready
  }
  pid_t pid = 0;
  LoaderCommand command;
  try {
    command = CommandFor(windows_path);
  } catch (const RuntimeError&) {
    return false;
  }
  journal::ProgramStarting(windows_path);
  const bool started = Spawn(command, pid) == 0;
  journal::ProgramStarted(windows_path, started);
  if (!started) return false;
  impl_->pid = pid;
  impl_->running = true;
  return true;
}

bool WatchedProcess::Running() {
  if (!impl_->running) return false;
  pid_t result;
  int status = 0;
  do {
    result = ::waitpid(impl_->pid, &status, WNOHANG);
  } while (result == -1 && errno == EINTR);
  if (result == 0) return true;
  // Ended and collected, or collected by someone else (SIGCHLD ignored): either way it is gone,
  // and only in the first case is its end known.
  impl_->running = false;
  if (result == impl_->pid) {
    if (WIFEXITED(status)) impl_->exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) impl_->exit_code = -static_cast<long long>(WTERMSIG(status));
  }
  return false;
}

std::optional<long long> WatchedProcess::ExitCode() const { return impl_->exit_code; }

}  // namespace platform
