// What the test kit needs from the host it runs on: temporary folders, the environment and the
// processes that tests start. posix/ and win32/ implement it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace testkit {

// A fresh empty folder in the host's temporary folder, named after `stem`; its host path.
std::string MakeTempFolder(const std::string& stem);

// The process's environment as the platform layer reads it.
std::optional<std::string> GetEnvVariable(const std::string& name);
void SetEnvVariable(const std::string& name, const std::optional<std::string>& value);

// The names in a host folder (hidden ones too), in byte order.
std::vector<std::string> HostFolderNames(const std::string& host_folder);

// A process by its id: whether it still runs, and stopping it.
bool ProcessRuns(int pid);
void StopProcess(int pid);
// Whether a process has ended and left nothing behind (on Linux: its parent collected it, no
// zombie stays).
bool ProcessGone(int pid);

// A host path as a program of the Linux host names it (under Wine, the Unix path behind it).
std::string ServerPath(const std::string& host_path);

// Runs a program with its arguments (each passed as one), its output and error output into two
// files, and waits for it; its exit status, or -1 when it did not end normally.
int RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& out_file,
               const std::string& err_file);

// Runs a shell command of the Linux host (under Wine, the host Wine runs on) and waits for it;
// its output and error output together, and its exit status. Windows without Wine has no such
// host: the call fails there.
struct LinuxCommandResult {
  int status;
  std::string output;
};
LinuxCommandResult RunLinuxCommand(const std::string& command);

}  // namespace testkit
