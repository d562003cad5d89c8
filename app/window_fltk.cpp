#include "run.h"
#include "ui/fltk/fltk_front_end.h"
#include "window.h"

namespace app {

bool BuildHasWindow() { return true; }

bool WindowCanOpen() { return ui::fltk::FltkFrontEnd::OpenDisplay(); }

void RunInWindow(const Options& options) {
  // One front end for the whole run; it ends the process itself.
  static ui::fltk::FltkFrontEnd graphical;
  RunWith(graphical, options);
}

}  // namespace app
