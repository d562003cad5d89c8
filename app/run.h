// How the installer meets its user: the front end the platform's choice selects, and the run of
// the installer through it until the program ends.
#pragma once

#include <optional>
#include <string>

#include "ui/ui.h"

namespace app {

// What the command line asked of the run.
struct Options {
  std::optional<std::string> folder;  // the folder field's text instead of the proposed folder
};

// Where the run meets its user.
enum class Interface {
  Window,      // the wizard in its window
  Console,     // the wizard in the terminal, one line per action
  Unattended,  // nobody there: every screen takes its default button (/SILENCIOSO)
};

// The window when one can be shown and nobody asked for the terminal; else the terminal. A
// window asked for explicitly that cannot be shown ends the program with a message saying why.
Interface ChooseInterface(bool unattended);

// The one front end of the run for an interface.
ui::FrontEnd& FrontEndFor(Interface interface);

// Runs the installer through a front end until the program ends.
[[noreturn]] void RunWith(ui::FrontEnd& front_end, const Options& options);

}  // namespace app
