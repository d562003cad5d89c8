// The installer's message box, drawn as Windows draws one: icon, text and the buttons.
#pragma once

#include <FL/Fl_Window.H>

#include <string>

#include "ui/ui.h"

namespace ui::fltk {

// Shows the box modally over `owner` (may be null) and returns the button pressed.
MsgResult ShowMessageBox(const std::string& text, MsgIcon icon, MsgButtons buttons, const Fl_Window* owner);

}  // namespace ui::fltk
