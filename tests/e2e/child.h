// A program started by a test with its own environment, its input on a pipe and its output
// (standard output and error together) collected.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

class Child {
 public:
  // Starts `argv[0]` (found on PATH) with the test's environment changed by `env` (an empty value
  // unsets). Its error output goes with its output, or nowhere.
  Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
        bool keep_errors = true);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  void Write(const std::string& text);
  void CloseInput();

  // Reads output until `needle` appears after position `from`, the program ends or max_wait
  // passes; true when it appeared.
  bool WaitForOutput(const std::string& needle, std::chrono::milliseconds max_wait = std::chrono::seconds(30),
                     std::size_t from = 0);
  // Waits for the program to end (reading its output); its exit status, or nothing when it did not
  // end in time (it is then killed).
  std::optional<int> Wait(std::chrono::milliseconds max_wait = std::chrono::seconds(30));
  // True while the program runs; reads what it has written so far without waiting.
  bool Running();

  const std::string& output() const { return output_; }
  int pid() const { return pid_; }

 private:
  // False when nothing came within the time.
  bool ReadAvailable(int timeout_ms);
  // Collects the exit status once the program has ended; true then.
  bool Reap();

  int pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  bool ended_ = false;
  int status_ = 0;
  std::string output_;
};

// Runs a command to its end and returns its output (without its error output); nothing when it
// failed.
std::optional<std::string> Capture(const std::vector<std::string>& argv,
                                   const std::map<std::string, std::string>& env = {});

}  // namespace e2e
