// Starting the machine's programs and batch files. On Linux a started program gets the
// installer's environment less its secret settings (IsSecretSetting): the user's own settings,
// WINEPREFIX among them, pass unchanged. On Windows, where the installer runs elevated for an
// ordinary user, it gets the machine's own: the system and Windows folders, ComSpec, a PATH of
// system folders and a temporary folder only administrators write (ProgramsTemporaryFolder);
// nothing of the caller's.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Starts a program or batch file (a Windows path) with a normal window that takes the focus and
// returns at once; the program path is passed quoted, never as a command line to split. Raises
// 53 when the file does not exist, 52 on Windows for a batch file whose path holds '%' (the
// command interpreter would expand it).
void StartNormal(const std::string& windows_path);

// Tests only (Windows): batch files start through this program (a native path) instead of the
// system folder's cmd.exe; empty puts the system's back. The product never calls it.
void SetCommandInterpreterForTests(const std::string& native_path);
// Tests only (Windows): variables ("NAME=value") every started program gets besides the
// machine's; empty for none. The product never calls it.
void SetProgramVariablesForTests(const std::vector<std::string>& variables);

// A program started hidden and watched until it ends.
class WatchedProcess {
 public:
  // Starts the program at a Windows path, hidden. Returns false when it cannot be started.
  bool Start(const std::string& windows_path);
  // True while the started program runs; false when it has ended or was never started.
  bool Running();
  // How the program ended, once Running() has returned false after a start: its exit code
  // (0 or more; on Windows the process's code as the system gives it, up to 4294967295; under
  // Wine the loader's exit status, which is the Windows program's code modulo 256), or -N when
  // the loader was ended by signal N (Linux only). Empty while it runs, when nothing was
  // started, and when its end could not be read.
  std::optional<long long> ExitCode() const;
  WatchedProcess();
  // Leaves a program that is still running alone; it is reaped when it ends.
  ~WatchedProcess();
  WatchedProcess(const WatchedProcess&) = delete;
  WatchedProcess& operator=(const WatchedProcess&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
