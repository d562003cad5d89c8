// A stand-in for the Wine loader: a shell script that records every program it is asked to run
// and behaves as the test chose for that program (runs for a while, ends with an exit code).
// WINE points at it while the object lives.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace testkit {

struct Invocation {
  int pid = 0;                    // the loader's process, which is the started program
  std::vector<std::string> args;  // everything after the loader: {"cmd", "/c", path} or {path}
};

struct ProgramBehaviour {
  double seconds = 0;  // how long the program runs
  int exit_code = 0;
};

class FakeWine {
 public:
  FakeWine();
  // Stops programs of this loader still running, restores WINE and removes the folder.
  ~FakeWine();
  FakeWine(const FakeWine&) = delete;
  FakeWine& operator=(const FakeWine&) = delete;

  // Behaviour of the programs whose file name (the last part of the last argument) is `name`,
  // letter case ignored. Programs without one end at once with exit code 0.
  void SetBehaviour(const std::string& name, ProgramBehaviour behaviour);

  // Every start so far, in order.
  std::vector<Invocation> Invocations() const;
  // Polls until at least n starts were recorded or max_wait has passed; true when they were.
  bool WaitForInvocations(std::size_t n,
                          std::chrono::milliseconds max_wait = std::chrono::seconds(10)) const;

  // The host path of the loader script.
  const std::string& LoaderPath() const { return script_; }

 private:
  void WriteScript() const;

  std::string folder_;
  std::string script_;
  std::string log_;
  std::optional<std::string> saved_wine_;
  std::vector<std::pair<std::string, ProgramBehaviour>> behaviours_;
};

}  // namespace testkit
