#include "kit/other_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

extern char** environ;

namespace testkit {

// Open: `sleep` with the file open as its descriptor 3. Run: the file itself (a copy of a real
// program) started with the argument 3600.
OtherProgram::OtherProgram(const std::string& host_path, Hold hold) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Nothing of the test's input and output: a program left behind holds no runner's pipe open.
  for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  std::string program = "sleep";
  if (hold == Hold::Open) {
    posix_spawn_file_actions_addopen(&actions, 3, host_path.c_str(), O_RDONLY, 0);
  } else {
    program = host_path;
  }
  char* argv[] = {program.data(), const_cast<char*>("3600"), nullptr};
  // The spawn returns once the program runs, so the file is held from here on.
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + program);
  process_ = pid;
}

void OtherProgram::Stop() {
  if (process_ <= 0) return;
  const pid_t pid = static_cast<pid_t>(process_);
  kill(pid, SIGKILL);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  process_ = 0;
}

}  // namespace testkit
