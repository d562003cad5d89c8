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
};

}  // namespace deploy
