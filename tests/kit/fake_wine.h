// A recording stand-in for started programs: it records every program it is asked to run and
// behaves as the test chose for that program (runs for a while, ends with an exit code).
// On Linux it is the Wine loader (a shell script; WINE points at it while the object lives).
// On Windows it is a small program: the command interpreter (the installer is told to start
// batch files through it while the object lives) and, for programs started directly, the content a test
// gives a program file (ProgramBytes).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace testkit {

struct Invocation {
  int pid = 0;                    // the loader's process, which is the started program
  // Everything after the loader: {"cmd", "/d", "/c", path} or {path}; a batch file by its whole
  // path, however the command interpreter was given it.
  std::vector<std::string> args;
  // Windows only: the show mode the program was given, and the names of the INSTALAR_ variables
  // in its environment.
  int show = -1;
  std::vector<std::string> installer_settings;
};

struct ProgramBehaviour {
  double seconds = 0;  // how long the program runs
  int exit_code = 0;
};

// The log of the starts, one line per start written by the stand-in: its pid, the show mode (-1
// where there is none), the names of the INSTALAR_ variables separated by ';', then each
// argument, all separated by tabs (a character no Windows path holds). A line still being
// written has no line break yet and is left for the next reading.
std::vector<Invocation> ParseInvocationLog(const std::string& log);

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

  // The host path of the loader script (Windows: of the recording program).
  const std::string& LoaderPath() const { return script_; }

  // What a program file of the machine holds so that starting it reaches this stand-in.
  std::string ProgramBytes() const;
  // True where the loader starts any file (Linux); on Windows only real programs start.
  static bool AnyFileStarts();

 private:
  void WriteScript() const;

  std::string folder_;
  std::string script_;
  std::string log_;
  std::optional<std::string> saved_wine_;    // Linux: the saved WINE
  std::optional<std::string> saved_record_;  // Windows: the saved record folder variable
  std::vector<std::pair<std::string, ProgramBehaviour>> behaviours_;
};

}  // namespace testkit
