// Another program on the machine that holds a file: open, or running it as its program. It is
// started before the constructor returns (the file is held from then on) and killed when the
// object goes. This host's form: sleeping programs; on Windows any process (the test's own
// included) holding a handle without delete sharing is the same thing.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

extern char** environ;

namespace testkit {

class OtherProgram {
 public:
  enum class Hold { Open, Run };

  // Open: a sleeping program with the file open as its descriptor 3. Run: the file itself
  // (a copy of a real program) started and left sleeping.
  OtherProgram(const std::string& host_path, Hold hold) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string program = "sleep";
    if (hold == Hold::Open) {
      posix_spawn_file_actions_addopen(&actions, 3, host_path.c_str(), O_RDONLY, 0);
    } else {
      program = host_path;
    }
    char* argv[] = {program.data(), const_cast<char*>("3600"), nullptr};
    // The spawn returns once the program runs, so the file is held from here on.
    const int rc = posix_spawnp(&pid_, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + program);
  }
  ~OtherProgram() { Stop(); }
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;

  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
};

}  // namespace testkit
