// What the deployment steps work with: the user interface, the clock, the desktop and the
// package archive of the run.
#pragma once

#include <memory>
#include <string>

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
};

}  // namespace deploy
