/*
 * Runs a program in a forked process whose input comes from a pipe and whose output arrives on
 * another pipe, with error output merged into it or sent to /dev/null. ReadAvailable appends
 * whatever is readable to output_; WaitForOutput, Wait and Running each drive it, and Reap records
 * the exit status only once. The destructor ends a program that is still running. Capture chains
 * these steps to run one command to completion.
 */
#include "child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "kit/eventually.h"

extern char** environ;

namespace e2e {
namespace {

// Copies the current environment into a sorted map and drops entries without '='. The changes are
// then applied, where an empty value removes the name: {"DISPLAY", ""} unsets DISPLAY.
std::vector<std::string> Environment(const std::map<std::string, std::string>& changes) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : changes) {
    if (value.empty()) {
      env.erase(name);
    } else {
      env[name] = value;
    }
  }
  std::vector<std::string> out;
  for (const auto& [name, value] : env) out.push_back(name + "=" + value);
  return out;
}

// The pointers point into texts, so texts must outlive the result and must not change size. The
// trailing null is the terminator exec expects.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

Child::Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             bool keep_errors) {
  int in_pipe[2], out_pipe[2];
  // Close-on-exec keeps the unused pipe ends out of the started program, while dup2 clears that
  // flag on descriptors 0, 1 and 2.
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  std::vector<std::string> args = argv;
  std::vector<std::string> envs = Environment(env);
  auto arg_ptrs = Pointers(args);
  auto env_ptrs = Pointers(envs);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    if (keep_errors) {
      dup2(out_pipe[1], 2);
    } else {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
    }
    setpgid(0, 0);
    execvpe(arg_ptrs[0], arg_ptrs.data(), env_ptrs.data());
    // If exec fails, the child exits with 127, which Wait then reports as the status.
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  in_ = in_pipe[1];
  out_ = out_pipe[0];
  // This is process-wide: a write to a child that closed its input fails instead of killing the
  // test process.
  signal(SIGPIPE, SIG_IGN);
}

Child::~Child() {
  if (!ended_ && pid_ > 0) {
    // Asked first, so that a server removes its lock files; killed when it does not end.
    kill(pid_, SIGTERM);
    // Polls every 50 ms for up to two seconds before falling back to SIGKILL.
    const bool gone = testkit::Eventually([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; },
                                          std::chrono::seconds(2), std::chrono::milliseconds(50));
    if (!gone) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  if (in_ >= 0) close(in_);
  if (out_ >= 0) close(out_);
}

void Child::Write(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(in_, text.data() + done, text.size() - done);
    // On an error the rest of the text is silently dropped.
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void Child::CloseInput() {
  if (in_ >= 0) close(in_);
  in_ = -1;
}

bool Child::ReadAvailable(int timeout_ms) {
  if (out_ < 0) return false;
  pollfd p{out_, POLLIN, 0};
  // A timeout or poll error leaves the pipe open. A readable pipe whose read returns nothing or
  // fails is closed below, and every later call then returns false.
  if (poll(&p, 1, timeout_ms) <= 0) return false;
  char buffer[4096];
  const ssize_t n = read(out_, buffer, sizeof buffer);
  if (n > 0) {
    output_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  close(out_);
  out_ = -1;
  return false;
}

bool Child::WaitForOutput(const std::string& needle, std::chrono::milliseconds max_wait, std::size_t from) {
  const auto until = std::chrono::steady_clock::now() + max_wait;
  // from restricts the search to later output, for example output().size() taken before sending
  // input.
  while (output_.find(needle, from) == std::string::npos) {
    if (out_ < 0 || std::chrono::steady_clock::now() >= until) return false;
    ReadAvailable(50);
  }
  return true;
}

std::optional<int> Child::Wait(std::chrono::milliseconds max_wait) {
  const auto until = std::chrono::steady_clock::now() + max_wait;
  while (!ended_) {
    ReadAvailable(20);
    if (Reap()) break;
    if (std::chrono::steady_clock::now() >= until) {
      // status_ is left unchanged; callers only see nullopt.
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      ended_ = true;
      return std::nullopt;
    }
  }
  // What the program wrote before it ended (a program it started may keep the pipe open).
  while (ReadAvailable(100)) {
  }
  return status_;
}

bool Child::Reap() {
  if (ended_) return true;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
  ended_ = true;
  // A signal death maps to 128 plus the signal, so SIGKILL gives 137.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

bool Child::Running() {
  while (ReadAvailable(0)) {
  }
  return !Reap();
}

std::optional<std::string> Capture(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
  Child child(argv, env, false);
  child.CloseInput();
  auto status = child.Wait(std::chrono::seconds(30));
  // A timeout and a nonzero exit both give nothing. Error output was sent to /dev/null, so it
  // never appears.
  if (!status || *status != 0) return std::nullopt;
  return child.output();
}

}  // namespace e2e
