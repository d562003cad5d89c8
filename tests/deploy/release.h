// A product folder with a release installed and the changes of the next release's install: every
// kind of change the journal records (a replaced file, a swapped program, a removed read-only
// file, new folders with a new file, a shared control in the system folder).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "deploy/context.h"
#include "kit/fake_desktop.h"
#include "kit/recording_clock.h"
#include "kit/scripted_front_end.h"
#include "kit/test_machine.h"

namespace deploytest {

class Release {
 public:
  static constexpr const char* kFolder = "C:\\Programas\\Vimo";
  static constexpr const char* kArchive = "C:\\Paquete\\paquete.zip";

  Release();

  // The install of the next release, step by step (kill points may stop it anywhere).
  void Install();

  // Every file and folder under the product folder, hidden ones included: content and the
  // read-only attribute of files, "<carpeta>" for folders.
  std::map<std::string, std::string> ProductFolder() const;
  // What the product folder held before the install.
  const std::map<std::string, std::string>& Previous() const { return previous_; }
  // Staged names (staged files and backups) in the product folder's tree and the system folder.
  std::vector<std::string> Leftovers() const;
  // The journal files on the machine.
  std::vector<std::string> Journals() const;
  // The shared control's path in the system folder.
  std::string SharedControl() const;

  testkit::TestMachine machine;
  testkit::TestUi t;
  testkit::RecordingClock clock;
  testkit::FakeDesktop desktop;
  deploy::Context ctx{t.ui, clock, desktop, kArchive};

 private:
  std::map<std::string, std::string> previous_;
};

}  // namespace deploytest
