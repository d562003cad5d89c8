// The window front end, where the build has one (the build chooses window_fltk.cpp or
// window_none.cpp).
#pragma once

#include "ui/ui.h"

namespace app {

// Whether this build can show the installer in a window at all.
bool BuildHasWindow();
// Whether a window can be drawn now: there is a display, and it opens.
bool WindowCanOpen();
// The window front end, one for the whole run; asked for only when a window can open.
ui::FrontEnd& WindowFrontEnd();

}  // namespace app
