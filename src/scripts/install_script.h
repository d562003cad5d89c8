// Running the install script of the build's package.
#pragma once

#include <functional>
#include <string>

#include "deploy/context.h"

namespace scripts {

// What the scripts call outside the deployment engine.
struct ScriptServices {
  // The layout of the invoicing product's article table (0, 1 or 2). The shell wires the
  // database probe here; the invoicing scripts call it exactly once each.
  std::function<int()> probe_article_layout;
};

// The update being installed, as the shell read it for this run.
struct Update {
  std::string package;  // the build's package, with its leading blank
  std::string version;  // the update's version, from Setup.lst
  std::string folder;   // the product's folder chosen on the folder screen
};

// Runs the script whose package name equals update.package exactly, then the common tail
// (final progress value, one-second pause, bar hidden). Without a matching script it shows its
// message and ends the program. Errors raised by a step are not caught: they leave the script
// at that step, without the tail.
void RunInstallScript(deploy::Context& ctx, const Update& update, const ScriptServices& services);

}  // namespace scripts
