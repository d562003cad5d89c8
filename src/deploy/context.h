// What the deployment steps work with: the user interface, the clock, the desktop and the
// package archive of the run.
#pragma once

#include <string>

#include "platform/clock.h"
#include "platform/desktop.h"
#include "ui/ui.h"

namespace deploy {

struct Context {
  ui::Ui& ui;
  platform::Clock& clock;
  platform::Desktop& desktop;
  std::string archive_path;  // the package archive the files are extracted from
};

}  // namespace deploy
