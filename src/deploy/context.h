// What the deployment steps work with: the user interface, the clock, the desktop and the
// package archive of the run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/files.h"
#include "ui/ui.h"

namespace deploy {

struct Context {
  ui::Ui& ui;
  platform::Clock& clock;
  platform::Desktop& desktop;
  std::string archive_path;  // the package archive the files are extracted from
  // That archive, held open since it was checked; every extraction reads through it. Without
  // one, each extraction opens the archive by its path.
  std::shared_ptr<const platform::HeldFile> archive_file = {};
  // The programs and batch files started, each held from its check to the end of the run (on
  // Windows nobody else may write, delete or rename them meanwhile).
  std::vector<std::shared_ptr<const platform::HeldFile>> started_files = {};
  // Every entry the run placed (or kept) and the folder it went to, in order: what a batch file
  // finds beside itself.
  struct Placed {
    std::string folder;
    std::string entry;
  };
  std::vector<Placed> placed = {};
  // The installer's own folders whose access list this run had to correct: what they held
  // before may be anyone's.
  std::vector<std::string> corrected_folders = {};
};

}  // namespace deploy
