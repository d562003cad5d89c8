/*
 * Thin POSIX versions of the kit's host calls: temporary folders, environment variables, process
 * checks read from /proc, and starting programs, either directly with their output in files or
 * through the shell with their output captured. ServerPath hands a host path back unchanged.
 */
#include "kit/host.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

// The process's environment, handed to posix_spawn so that a started program sees the variables
// set through SetEnvVariable.
extern char** environ;

namespace testkit {

std::string MakeTempFolder(const std::string& stem) {
  std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
  return pattern;
}

std::optional<std::string> GetEnvVariable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

void SetEnvVariable(const std::string& name, const std::optional<std::string>& value) {
  if (value) setenv(name.c_str(), value->c_str(), 1);
  else unsetenv(name.c_str());
}

bool ProcessRuns(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return false;
  // The command name sits in parentheses and may itself hold ')', so the last one ends it and the
  // state letter follows one space later: "42 (a) b) S 1" gives 'S', while 'Z' (a zombie) counts
  // as not running.
  const auto name_end = stat.rfind(')');
  return name_end != std::string::npos && name_end + 2 < stat.size() && stat[name_end + 2] != 'Z';
}

void StopProcess(int pid) { kill(pid, SIGTERM); }

// A zombie still has its stat file, so it is not gone until it is reaped.
bool ProcessGone(int pid) { return !std::ifstream("/proc/" + std::to_string(pid) + "/stat"); }

std::string ServerPath(const std::string& host_path) { return host_path; }

int RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& out_file,
               const std::string& err_file) {
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  // posix_spawn does no PATH search, so program must be a path; -1 also stands for a program ended
  // by a signal.
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

LinuxCommandResult RunLinuxCommand(const std::string& command) {
  // Standard error is merged into the captured text; "e" keeps the pipe from being inherited by
  // programs started later.
  FILE* pipe = popen((command + " 2>&1").c_str(), "re");
  if (!pipe) throw std::runtime_error("cannot run " + command);
  std::string out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof(buffer), pipe)) out.append(buffer, n);
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

}  // namespace testkit
