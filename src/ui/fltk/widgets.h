// What the installer's FLTK windows share: twips to pixels, colours, label texts, pictures, and a
// dialog window with Windows' Enter key.
#pragma once

#include <FL/Fl_Double_Window.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Box.H>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ui/fltk/artwork.h"

namespace ui::fltk {

constexpr int kTwipsPerPixel = 15;
inline int Px(int twips) { return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel; }

// A colour of the window design (0x00BBGGRR).
Fl_Color ToFl(std::uint32_t bgr);

// FLTK reads '&' and '@' in labels as marks; a label that shows text shows them as they are.
std::string LabelText(const std::string& text);
// Button captions keep their access-key mark.
std::string ButtonLabel(const std::string& caption);

std::unique_ptr<Fl_RGB_Image> ImageOf(const Picture& picture);

// The 3-D panels: a raised frame round a dark fill.
class Panel : public Fl_Box {
 public:
  Panel(int x, int y, int w, int h);
};

bool IsEnterKey();

// A window with Windows' keyboard habit: Enter presses the focused button, and with no button
// focused the window's default button.
class DialogWindow : public Fl_Double_Window {
 public:
  DialogWindow(int w, int h, const char* label = nullptr) : Fl_Double_Window(w, h, label) {}

  // The button Enter presses when no button has the focus (may give null).
  std::function<Fl_Widget*()> default_button;

  int handle(int event) override;
};

}  // namespace ui::fltk
