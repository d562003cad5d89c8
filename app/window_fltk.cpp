#include "ui/fltk/fltk_front_end.h"
#include "window.h"

namespace app {

bool BuildHasWindow() { return true; }

bool WindowCanOpen() { return ui::fltk::FltkFrontEnd::OpenDisplay(); }

ui::FrontEnd& WindowFrontEnd() {
  // One front end for the whole run; it ends the process itself.
  static ui::fltk::FltkFrontEnd graphical;
  return graphical;
}

}  // namespace app
