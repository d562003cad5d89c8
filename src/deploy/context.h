// What the deployment steps work with: the user interface, the clock, the desktop and the
// installation state of the run.
#pragma once

#include "platform/clock.h"
#include "platform/desktop.h"
#include "shell/install_state.h"
#include "ui/ui.h"

namespace deploy {

struct Context {
  ui::Ui& ui;
  platform::Clock& clock;
  platform::Desktop& desktop;
  InstallState& state;
};

}  // namespace deploy
