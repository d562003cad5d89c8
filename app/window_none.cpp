// A build without a window front end: the installer always runs in the terminal.
#include <cstdlib>

#include "window.h"

namespace app {

bool BuildHasWindow() { return false; }

bool WindowCanOpen() { return false; }

ui::FrontEnd& WindowFrontEnd() { std::abort(); }  // never asked: the terminal is always used

}  // namespace app
