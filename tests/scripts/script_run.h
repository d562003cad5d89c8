// One run of a package's install script on a test machine: the archive built with the package
// tool's code from generated files, the fake Wine loader, the scripted front end, the recording
// clock and a fake desktop.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "deploy/context.h"
#include "kit/fake_desktop.h"
#include "kit/fake_wine.h"
#include "kit/recording_clock.h"
#include "kit/scoped_env.h"
#include "kit/scripted_front_end.h"
#include "kit/test_machine.h"
#include "scripts/install_script.h"
#include "scripts/manifest.h"

namespace scriptstest {

inline constexpr const char* kInstallFolder = "C:\\Programas\\Prod";
inline constexpr const char* kInstallerFolder = "C:\\Instalador";
inline constexpr const char* kCommonFiles = "C:\\Archivos comunes";

// Records every pause like the recording clock; a poll of a waited-for program also lets a
// little real time pass, so that a program that ends at once is seen to have ended.
class PollingClock : public testkit::RecordingClock {
 public:
  void Sleep(int milliseconds) override;
};

// The generated content of an archive entry: distinct for every package and entry.
std::string EntryContent(const std::string& package, const std::string& entry);
// What a swapped executable holds once its header is restored.
std::string AfterSwap(const std::string& content);

std::string Upper(std::string text);

class ScriptRun {
 public:
  explicit ScriptRun(std::string package, testkit::TestMachine::Bits bits);
  // On a 32-bit machine where the host lets the test choose (Linux), else the machine's own kind.
  explicit ScriptRun(std::string package)
      : ScriptRun(std::move(package), testkit::TestMachine::CanBe(testkit::TestMachine::Bits::k32)
                                          ? testkit::TestMachine::Bits::k32
                                          : testkit::TestMachine::Bits::k64) {}

  // Builds the package archive with the package tool's code; entries named in leave_out are
  // not in it.
  void BuildArchive(const std::set<std::string>& leave_out = {});
  // "@" stands for the install folder, "%SYS%" for the system folder, "%INST%" for the
  // installer's folder, "%PROG%" for its own copies of the programs it starts.
  std::string Expand(const std::string& path) const;
  // Writes a file (by an expandable path) before the run.
  void Seed(const std::string& path, const std::string& content);
  std::string Read(const std::string& path) const;
  bool Exists(const std::string& path) const;

  // Takes the snapshot of the drive and runs RunInstallScript.
  void Run();

  // Files that the run created or changed on drive C (the archive excepted), by Windows path.
  std::map<std::string, std::string> Changed() const;
  // Files the machine had before the test (on Windows its system files) that the run changed or
  // removed, by Windows path.
  std::vector<std::string> MachineFilesChanged() const;
  // The content generated for an entry of this package.
  // What the archive holds for an entry.
  std::string Content(const std::string& entry) const;
  // The 1000 ms pauses of the run.
  int SecondPauses() const;
  // What the fake loader was asked to run: "cmd /d /c PATH" for batch files, "PATH" for programs.
  std::vector<std::string> Started(std::size_t expected);
  std::vector<std::string> BoxTexts() const { return ui.front.box_texts(); }

  std::string package;
  testkit::TestMachine machine;
  testkit::FakeWine wine;
  testkit::ScopedCommonFiles common_files{std::string(kCommonFiles)};
  testkit::TestUi ui;
  PollingClock clock;
  testkit::FakeDesktop desktop;
  deploy::Context ctx{ui.ui, clock, desktop, std::string(kInstallerFolder) + "\\paquete.zip"};
  scripts::Update update;  // the package, the install folder; the version as a test sets it
  scripts::ScriptServices services;
  int layout = 0;
  int probe_calls = 0;
  std::vector<scripts::ManifestEntry> manifest;

 private:
  std::map<std::string, std::string> Scan() const;
  std::map<std::string, std::string> before_;
  std::map<std::string, std::string> before_stamps_;
  std::string system_folder_;
};

}  // namespace scriptstest
