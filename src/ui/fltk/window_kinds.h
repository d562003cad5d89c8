// Showing a top-level window with the look of its kind (wizard, message box, tool window).
#pragma once

#include <FL/Fl_Window.H>

#include "platform/desktop.h"

namespace ui::fltk {

// Shows the window; the first time, the window manager is told its kind right away. `owner` is
// the window it belongs to (may be null).
void ShowWithKind(Fl_Window& window, platform::WindowKind kind, const Fl_Window* owner);

}  // namespace ui::fltk
