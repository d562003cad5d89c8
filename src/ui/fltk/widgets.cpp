/*
 * Helpers shared by the FLTK windows: design colours to FLTK colours, caption text to FLTK labels,
 * owned copies of pictures, the panel look, and DialogWindow's Enter key.
 */
#include "ui/fltk/widgets.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>

#include "ui/layout.h"

namespace ui::fltk {

Fl_Color ToFl(std::uint32_t bgr) {
  // The low byte is red: 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF.
  return fl_rgb_color(static_cast<uchar>(bgr & 0xFF), static_cast<uchar>((bgr >> 8) & 0xFF),
                      static_cast<uchar>((bgr >> 16) & 0xFF));
}

std::string LabelText(const std::string& text) {
  std::string out;
  for (char c : WithLineFeeds(text)) {
    // Doubling shows the mark as typed: "A&B" becomes "A&&B", and a "\r\n" break becomes one line
    // feed first.
    if (c == '&' || c == '@') out += c;
    out += c;
  }
  return out;
}

std::string ButtonLabel(const std::string& caption) {
  std::string out;
  for (char c : caption) {
    if (c == '@') out += c;
    out += c;
  }
  return out;
}

std::unique_ptr<Fl_RGB_Image> ImageOf(const Picture& p) {
  // Fl_RGB_Image keeps a pointer to the pixels: copy() gives it its own.
  Fl_RGB_Image view(p.pixels.data(), p.width, p.height, p.depth);
  return std::unique_ptr<Fl_RGB_Image>(static_cast<Fl_RGB_Image*>(view.copy()));
}

Panel::Panel(int x, int y, int w, int h) : Fl_Box(FL_THIN_UP_BOX, x, y, w, h, nullptr) {
  color(fl_rgb_color(28, 52, 92));
}

bool IsEnterKey() { return Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter; }

int DialogWindow::handle(int event) {
  // Enter with no Shift, Ctrl or Alt presses the focused button of this window, or else the
  // default button. The key is consumed even when nothing is pressed.
  if ((event == FL_KEYBOARD || event == FL_SHORTCUT) && IsEnterKey() && !Fl::event_state(FL_SHIFT | FL_CTRL | FL_ALT)) {
    Fl_Widget* target = Fl::focus();
    if (!target || target->window() != this || !dynamic_cast<Fl_Button*>(target)) {
      target = default_button ? default_button() : nullptr;
    }
    if (target && target->active_r() && target->visible_r()) target->do_callback();
    return 1;
  }
  return Fl_Double_Window::handle(event);
}

}  // namespace ui::fltk
