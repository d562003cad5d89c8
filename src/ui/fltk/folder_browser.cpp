/*
 * Builds the folder browser dialog from a frm_BuscarCarpeta model, with each widget at its
 * control's fixed pixel place, and reports each action on it to a WindowEvents. SyncLists then
 * refills the drive choice and the indented folder list from the model. Most callbacks get the
 * WindowEvents as user data; the button callback gets its index instead and finds the window
 * through w->window(). The window is modal, and Enter presses accept when no button has the focus.
 */
#include "ui/fltk/folder_browser.h"

#include <FL/Fl.H>
#include <FL/Fl_Hold_Browser.H>

#include <array>
#include <functional>
#include <string>

#include "ui/layout.h"

namespace ui::fltk {

// The folder list: Enter on the highlighted folder opens it, as a double click does.
class FolderList : public Fl_Hold_Browser {
 public:
  FolderList(int x, int y, int w, int h) : Fl_Hold_Browser(x, y, w, h) {}
  std::function<void(int)> on_open;  // the list entry (0-based)

  int handle(int event) override {
    if (event == FL_KEYBOARD && IsEnterKey() && value() > 0 && on_open) {
      on_open(value() - 1);
      return 1;
    }
    return Fl_Hold_Browser::handle(event);
  }
};

namespace {

std::array<int, 4> PixelsOf(const Control& c) {
  const Rect r = c.Place();
  return {Px(r.left), Px(r.top), Px(r.width), Px(r.height)};
}

}  // namespace

FolderBrowserWindow::FolderBrowserWindow(const frm_BuscarCarpeta& d, WindowEvents& events)
    : DialogWindow(Px(d.Place().width), Px(d.Place().height)), form_(d), events_(events) {
  copy_label(d.Caption().c_str());
  size_range(w(), h(), w(), h());
  // The close box reports Browser_CloseRequest; it does not hide the window itself.
  callback([](Fl_Widget*, void* data) { static_cast<WindowEvents*>(data)->Browser_CloseRequest(); }, &events_);
  auto p = PixelsOf(d.SSPanel1);
  auto* panel = new Fl_Box(FL_THIN_UP_BOX, p[0], p[1], p[2], p[3], nullptr);
  panel->color(fl_rgb_color(212, 208, 200));
  color(fl_rgb_color(212, 208, 200));

  p = PixelsOf(d.lstDiscos);
  drives_ = new Fl_Choice(p[0], p[1], p[2], p[3]);
  drives_->textsize(12);
  drives_->callback(
      [](Fl_Widget* w, void* data) {
        static_cast<WindowEvents*>(data)->lstDiscos_Change(static_cast<Fl_Choice*>(w)->value());
      },
      &events_);

  p = PixelsOf(d.lstDirectorios);
  folders_ = new FolderList(p[0], p[1], p[2], p[3]);
  folders_->on_open = [this](int index) { events_.lstDirectorios_DblClick(index); };
  folders_->textsize(12);
  folders_->format_char(0);
  // FL_WHEN_NOT_CHANGED lets a click on the highlighted line call back too, which a double click
  // on that line needs.
  folders_->when(FL_WHEN_CHANGED | FL_WHEN_NOT_CHANGED);
  folders_->callback(
      [](Fl_Widget* w, void* data) {
        auto& events = *static_cast<WindowEvents*>(data);
        const int line = static_cast<Fl_Hold_Browser*>(w)->value();
        if (line <= 0) return;
        if (Fl::event_clicks() > 0) {
          // Resetting it keeps a third quick click from counting as another double click.
          Fl::event_clicks(0);
          events.lstDirectorios_DblClick(line - 1);
        } else {
          events.lstDirectorios_Click(line - 1);
        }
      },
      &events_);

  for (int i = 0; i < 2; ++i) {
    p = PixelsOf(d.SSCommand1[i]);
    auto* button = new Fl_Button(p[0], p[1], p[2], p[3]);
    button->labelsize(12);
    button->copy_label(ButtonLabel(d.SSCommand1[i].Caption()).c_str());
    // The button's index rides in its own user data.
    button->callback(
        [](Fl_Widget* w, void* index) {
          auto* self = static_cast<FolderBrowserWindow*>(w->window());
          // Reports 0 for accept and 1 for the other button.
          self->events_.Browser_SSCommand1_Click(static_cast<int>(reinterpret_cast<std::intptr_t>(index)));
        },
        reinterpret_cast<void*>(static_cast<std::intptr_t>(i)));
    // Only the accept button is kept, for default_button.
    if (i == 0) accept_ = button;
  }
  default_button = [this]() -> Fl_Widget* { return accept_; };
  end();
  set_modal();
}

// Clears and rebuilds both lists from the model. A negative drive selection leaves the choice as
// clear() left it; the folder highlight is the model's selection, or else the first item equal to
// Path(), shown on line index + 1.
void FolderBrowserWindow::SyncLists() {
  const frm_BuscarCarpeta& d = form_;
  drives_->clear();
  for (const auto& name : d.lstDiscos.Items()) drives_->add(name.c_str(), 0, nullptr, nullptr, 0);
  if (d.lstDiscos.Selected() >= 0) drives_->value(d.lstDiscos.Selected());

  const auto& items = d.lstDirectorios.Items();
  folders_->clear();
  int highlighted = d.lstDirectorios.Selected();
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Indented two spaces per depth level.
    const std::string line = std::string(2 * DirEntryDepth(items[i]), ' ') + DirEntryName(items[i]);
    folders_->add(line.c_str());
    if (highlighted < 0 && items[i] == d.lstDirectorios.Path()) highlighted = static_cast<int>(i);
  }
  if (highlighted >= 0) folders_->value(highlighted + 1);
  redraw();
}

}  // namespace ui::fltk
