/*
 * Builds the installer's wizard window, its folder browser and its message boxes with FLTK from
 * the form models in a Ui, and passes the user's actions to a WindowEvents. Attach builds the main
 * window and then registers the front end as observer of the models. From then on, OnChange turns
 * each model change into a resize, relabel, show, hide or timer change on the widgets, mostly by
 * walking the control-to-widget bindings in SyncMain. Places come from the models in twips and go
 * through Px. The browser is built on its first ShowModal, and ShowModal and MsgBox each run their
 * own wait loop until they are answered.
 */
#include "ui/fltk/fltk_front_end.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/fl_draw.H>

// The window-manager hints below are X11's; on Windows the same look comes from window styles.
#if !defined(_WIN32) && !defined(__APPLE__)
#define INSTALAR_X11_HINTS 1
#include <FL/x.H>
#elif defined(_WIN32)
#include <FL/x.H>
#endif

// Xlib, which FLTK brings in, defines None as a macro.
#ifdef None
#undef None
#endif

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "platform/environment.h"
#include "ui/fltk/artwork.h"
#include "ui/layout.h"

namespace ui::fltk {
namespace {

constexpr int kTwipsPerPixel = 15;
// Model sizes are in twips, 15 to a pixel, and Px rounds to the nearest pixel: 4800 twips give
// (4800 + 7) / 15 = 320, and 22 twips give 1.
int Px(int twips) { return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel; }

// Model colours keep red in the low byte, then green, then blue, so 0x00FF0000 becomes pure blue
// and 0x000000FF pure red.
Fl_Color ToFl(std::uint32_t bgr) {
  return fl_rgb_color(static_cast<uchar>(bgr & 0xFF), static_cast<uchar>((bgr >> 8) & 0xFF),
                      static_cast<uchar>((bgr >> 16) & 0xFF));
}

// Fill of every Panel, the raised boxes behind the screens and behind the side picture.
const Fl_Color kPanelColour = fl_rgb_color(28, 52, 92);

// FLTK reads '&' and '@' in labels as marks; a label that shows text shows them as they are.
std::string LabelText(const std::string& text) {
  std::string out;
  for (char c : WithLineFeeds(text)) {
    // Doubling makes FLTK draw a single one, so "A&B" becomes "A&&B"; the text has already gone
    // through WithLineFeeds.
    if (c == '&' || c == '@') out += c;
    out += c;
  }
  return out;
}

// Button captions keep their access-key mark.
std::string ButtonLabel(const std::string& caption) {
  std::string out;
  for (char c : caption) {
    // Only '@' is doubled; a single '&' stays, so FLTK underlines the next letter as the button's
    // access key, as in "&No".
    if (c == '@') out += c;
    out += c;
  }
  return out;
}

std::unique_ptr<Fl_RGB_Image> ImageOf(const Picture& p) {
  // Fl_RGB_Image keeps a pointer to the pixels: copy() gives it its own.
  Fl_RGB_Image view(p.pixels.data(), p.width, p.height, p.depth);
  // The copy owns its own buffer, so the Picture may be destroyed as soon as this returns; the
  // caller must keep the returned image alive while a widget shows it.
  return std::unique_ptr<Fl_RGB_Image>(static_cast<Fl_RGB_Image*>(view.copy()));
}

// The 3-D panels: a raised frame round a dark fill.
class Panel : public Fl_Box {
 public:
  // FL_THIN_UP_BOX draws the raised frame, and kPanelColour is the fill.
  Panel(int x, int y, int w, int h) : Fl_Box(FL_THIN_UP_BOX, x, y, w, h, nullptr) { color(kPanelColour); }
};

// The main Enter key and the keypad's Enter both count.
bool IsEnterKey() { return Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter; }

// A window with Windows' keyboard habit: Enter presses the focused button, and with no button
// focused the window's default button.
class DialogWindow : public Fl_Double_Window {
 public:
  DialogWindow(int w, int h, const char* label = nullptr) : Fl_Double_Window(w, h, label) {}

  // The button Enter presses when no button has the focus (may give null).
  std::function<Fl_Widget*()> default_button;

  int handle(int event) override {
    // Only a plain Enter is taken here; with Shift, Ctrl or Alt held, the event goes on to the
    // normal handling. Both event types are caught, so the key is handled whichever way it reaches
    // the window.
    if ((event == FL_KEYBOARD || event == FL_SHORTCUT) && IsEnterKey() && !Fl::event_state(FL_SHIFT | FL_CTRL | FL_ALT)) {
      Fl_Widget* target = Fl::focus();
      // The focused widget counts only if it is a button in this window; a focused text field,
      // list, or widget of another window falls back to default_button.
      if (!target || target->window() != this || !dynamic_cast<Fl_Button*>(target)) {
        target = default_button ? default_button() : nullptr;
      }
      // A hidden or deactivated target is not pressed, but Enter is still consumed (return 1), so
      // no other widget sees it.
      if (target && target->active_r() && target->visible_r()) target->do_callback();
      return 1;
    }
    return Fl_Double_Window::handle(event);
  }
};

class MainWindow : public DialogWindow {
 public:
  MainWindow(int w, int h, const frm_Instalacion& form) : DialogWindow(w, h), form_(form) {}

  void draw() override {
    // When only some controls changed (a text box moving its cursor, a button taking the focus),
    // those controls redraw themselves over what is already there; painting the background
    // then would wipe every part of them they do not redraw.
    if (!(damage() & ~FL_DAMAGE_CHILD)) {
      draw_children();
      return;
    }
    // For a full redraw, the background goes first, then the separator lines, then the controls on
    // top of both.
    DrawBackground(0, 0, w(), h());
    // The sunken separator above the buttons.
    for (const auto& line : form_.Line1) {
      if (!line.Visible()) continue;
      fl_color(ToFl(line.ForeColor()));
      const Rect r = line.Place();
      // Line ends are in twips from the window corner, and each end is rounded to a pixel on its
      // own.
      fl_line(Px(r.left), Px(r.top), Px(r.left + r.width), Px(r.top + r.height));
    }
    draw_children();
  }

 private:
  // Read at every full draw for the separator lines, so the form must outlive the window.
  const frm_Instalacion& form_;
};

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

// Chooses which window-manager hints MarkWindowKind sets.
enum class WindowKind {
  Main,     // the wizard: a fixed dialog frame without minimise or maximise box
  Message,  // a message box, owned by the window it speaks for
  Tool,     // the folder browser: a fixed tool window, not in the task bar
};

#if INSTALAR_X11_HINTS
// The X atoms, in the order Atoms() asks for them.
struct HintAtoms {
  Atom type, type_normal, type_dialog, type_utility, state, skip_taskbar, motif;
};

// The atoms of the hints, asked for once before the first window is shown: asking is a round trip
// that would send a waiting map request ahead of the hints.
const HintAtoms& Atoms() {
  // A function-local static, so the atoms are interned on the first call only and later calls
  // return the same set.
  static const HintAtoms atoms = [] {
    // Makes sure the display is open, because XInternAtoms needs it.
    fl_open_display();
    const char* names[] = {"_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG",
                           "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR",
                           "_MOTIF_WM_HINTS"};
    Atom got[7];
    // All seven names go in one request; with only_if_exists False, the server creates any atom it
    // does not know yet.
    XInternAtoms(fl_display, const_cast<char**>(names), 7, False, got);
    return HintAtoms{got[0], got[1], got[2], got[3], got[4], got[5], got[6]};
  }();
  return atoms;
}

// Tells the window manager what kind of window this is. Called right after show(), while the map
// request still waits in the output buffer: the hints go out with it, before the window manager
// can look at the window.
void MarkWindowKind(Fl_Window& window, WindowKind kind, const Fl_Window* owner) {
  const HintAtoms& atoms = Atoms();
  // With no native window yet, the window is left without hints.
  const Window xid = fl_xid(&window);
  if (!xid) return;
  // Main maps to a normal window, Message to a dialog, and Tool to a utility window.
  const Atom type = kind == WindowKind::Main      ? atoms.type_normal
                    : kind == WindowKind::Message ? atoms.type_dialog
                                                  : atoms.type_utility;
  XChangeProperty(fl_display, xid, atoms.type, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&type), 1);
  // Functions: move and close only; decorations: border, title and window menu.
  const long motif[5] = {1 | 2, 4 | 32, 2 | 8 | 16, 0, 0};
  // The five longs are the flags (functions and decorations given), those two masks, then input
  // mode and status, both unused.
  XChangeProperty(fl_display, xid, atoms.motif, atoms.motif, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(motif), 5);
  if (kind == WindowKind::Tool) {
    // Appended rather than replaced, so any state atoms already on the window stay.
    XChangeProperty(fl_display, xid, atoms.state, XA_ATOM, 32, PropModeAppend,
                    reinterpret_cast<const unsigned char*>(&atoms.skip_taskbar), 1);
  }
  // Only a message or tool window whose owner has a native window becomes transient for it; the
  // main window never does.
  if (kind != WindowKind::Main && owner && fl_xid(owner)) XSetTransientForHint(fl_display, xid, fl_xid(owner));
  // Sends the buffered map request and the properties out together, before control returns to the
  // event loop.
  XFlush(fl_display);
}
// Only forces the atoms to be fetched before show(), for the reason given above Atoms().
void PrepareWindowKinds() { Atoms(); }
#elif defined(_WIN32)
// Windows draws the same kinds from the window's styles: no minimise or maximise box, and the
// browser a tool window (its owner keeps it out of the task bar).
void MarkWindowKind(Fl_Window& window, WindowKind kind, const Fl_Window*) {
  HWND hwnd = fl_xid(&window);
  if (!hwnd) return;
  // Every kind loses its minimise and maximise boxes.
  SetWindowLongPtr(hwnd, GWL_STYLE, GetWindowLongPtr(hwnd, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
  if (kind == WindowKind::Tool) {
    // Only the browser gets the tool-window extended style.
    SetWindowLongPtr(hwnd, GWL_EXSTYLE, GetWindowLongPtr(hwnd, GWL_EXSTYLE) | WS_EX_TOOLWINDOW);
  }
  // SWP_FRAMECHANGED makes Windows apply the changed styles to the frame; the other flags keep
  // position, size, Z order and activation as they are.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}
void PrepareWindowKinds() {}
#else
// Other platforms get no hints.
void MarkWindowKind(Fl_Window&, WindowKind, const Fl_Window*) {}
void PrepareWindowKinds() {}
#endif

// Shows a top-level window with the hints of its kind; `owner` is the window it belongs to.
void ShowWithKind(Fl_Window& window, WindowKind kind, const Fl_Window* owner) {
  // Taken before show(), so hints are set only when this call is the one that shows the window,
  // not when show() is called on a window already shown.
  const bool first = !window.shown();
  // Must run before show(), so that fetching atoms does not flush the map request ahead of the
  // hints.
  PrepareWindowKinds();
  window.show();
  if (first) MarkWindowKind(window, kind, owner);
}

class MessageIcon : public Fl_Widget {
 public:
  // A square of side s; the None icon draws nothing.
  MessageIcon(int x, int y, int s, MsgIcon icon) : Fl_Widget(x, y, s, s), icon_(icon) {}
  void draw() override {
    const int s = w();
    const char* mark = "";
    Fl_Color fill = FL_BLUE;
    switch (icon_) {
      case MsgIcon::Critical:
        fill = fl_rgb_color(200, 30, 30);
        mark = "X";
        break;
      case MsgIcon::Question:
        fill = fl_rgb_color(30, 80, 190);
        mark = "?";
        break;
      case MsgIcon::Exclamation:
        fill = fl_rgb_color(230, 180, 20);
        mark = "!";
        break;
      case MsgIcon::Information:
        fill = fl_rgb_color(30, 80, 190);
        mark = "i";
        break;
      case MsgIcon::None:
        // None leaves the square blank, with the background showing through.
        return;
    }
    fl_color(fill);
    // The exclamation mark sits on a triangle with its apex at the top centre and its base on the
    // bottom row; every other mark sits on a filled circle.
    if (icon_ == MsgIcon::Exclamation) {
      fl_polygon(x() + s / 2, y(), x() + s - 1, y() + s - 1, x(), y() + s - 1);
      fl_color(FL_BLACK);
    } else {
      fl_pie(x(), y(), s, s, 0, 360);
      fl_color(FL_WHITE);
    }
    // The mark is two thirds of the side in height: 21 pixels for the 32-pixel icon MsgBox uses.
    fl_font(FL_HELVETICA_BOLD, s * 2 / 3);
    // The triangle's '!' is drawn s/6 lower (5 pixels at 32), into the triangle's wider part.
    fl_draw(mark, x(), y() + (icon_ == MsgIcon::Exclamation ? s / 6 : 0), s, s, FL_ALIGN_CENTER);
  }

 private:
  MsgIcon icon_;
};

}  // namespace

// Holds everything the front end keeps: the Ui and WindowEvents it was attached to, the widgets of
// both windows and the images they show, and the timer flag. Widgets held by raw pointer are
// children of main or browser.
struct FltkFrontEnd::Impl {
  Ui* ui = nullptr;
  WindowEvents* events = nullptr;

  // Main window.
  std::unique_ptr<MainWindow> main;
  // Pairs a model control with the widget that shows it; SyncMain and the default-button lookup
  // both walk these pairs.
  struct Binding {
    const Control* control;
    Fl_Widget* widget;
  };
  // Only BuildMain adds to it, in the order the widgets are created.
  std::vector<Binding> bindings;
  Fl_Input* folder_field = nullptr;
  // The arrow button is at 0 and the cross at 1; their shared callback tells them apart by
  // pointer.
  Fl_Button* wizard_buttons[2] = {nullptr, nullptr};
  Fl_Progress* progress = nullptr;
  // icons holds the first three kIconSizes: 16, 32 and 48 pixels.
  std::unique_ptr<Fl_RGB_Image> icons[3], side, arrow, cross;

  // Folder browser.
  std::unique_ptr<DialogWindow> browser;
  Fl_Choice* drives = nullptr;
  FolderList* folders = nullptr;
  Fl_Button* accept = nullptr;
  Fl_Button* cancel = nullptr;

  // True while a timeout for OnTimer is pending, which keeps SyncTimer from queueing a second one.
  bool timer_running = false;

  void BuildMain();
  void BuildBrowser();
  void SyncMain();
  void SyncBrowser();
  void UpdateCursor();
  void SyncTimer();

  static void OnTimer(void* data);
};

// Builds the main window from the frm_Instalacion model. Each widget is created at 1 by 1 pixel
// and bound to its control; SyncMain, which Attach calls right after, gives each its place,
// visibility and label. The window is the current group from its construction until end(), so each
// new widget becomes its child, and children draw in creation order.
void FltkFrontEnd::Impl::BuildMain() {
  frm_Instalacion& f = ui->main;
  const Rect place = f.Place();
  main = std::make_unique<MainWindow>(Px(place.width), Px(place.height), f);
  main->copy_label(f.Caption().c_str());
  // Minimum and maximum are both the current size, so the window cannot be resized.
  main->size_range(main->w(), main->h(), main->w(), main->h());
  main->xclass("instalar");
  // The icon at the sizes a window shows it (title bar, task bar, task switcher): the same
  // picture as the Windows program file's icon.
  const Fl_RGB_Image* window_icons[std::size(icons)];
  for (std::size_t i = 0; i < std::size(icons); ++i) {
    icons[i] = ImageOf(IconPicture(kIconSizes[i]));
    window_icons[i] = icons[i].get();
  }
  main->icons(window_icons, static_cast<int>(std::size(icons)));
  // Looked up on each Enter, so it follows whichever control DefaultButton names at that moment;
  // returns null when that control has no bound widget.
  main->default_button = [this]() -> Fl_Widget* {
    const Control* button = DefaultButton(ui->main);
    for (const auto& b : bindings) {
      if (b.control == button) return b.widget;
    }
    return nullptr;
  };
  main->callback(
      [](Fl_Widget*, void* data) {
        // Escape does not close the wizard; the close box asks the installer.
        if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
        // Any other close request goes to the installer, which decides what happens; nothing here
        // hides the window.
        static_cast<Impl*>(data)->events->Form_CloseRequest();
      },
      this);

  // Records the pair and returns the widget; it captures by reference, so it is only for use
  // within BuildMain.
  auto bind = [&](const Control& c, Fl_Widget* w) {
    bindings.push_back({&c, w});
    return w;
  };

  auto* title = new Fl_Box(0, 0, 1, 1);
  title->box(FL_NO_BOX);
  title->labelfont(FL_HELVETICA_BOLD_ITALIC);
  title->labelsize(16);
  title->align(FL_ALIGN_INSIDE | FL_ALIGN_CENTER | FL_ALIGN_CLIP);
  bind(f.LbTituloSuperior, title);

  auto* tag = new Fl_Box(0, 0, 1, 1);
  tag->box(FL_NO_BOX);
  tag->labelsize(11);
  tag->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
  bind(f.Label3, tag);

  auto* side_panel = new Panel(0, 0, 1, 1);
  const Rect sp = f.SSPanel2.Place();
  // The picture sits 3 pixels inside the frame on each side: a panel of 2475 by 3600 twips (165 by
  // 240 pixels) gets a 159 by 234 picture.
  side = ImageOf(SidePicture(Px(sp.width) - 6, Px(sp.height) - 6));
  side_panel->image(side.get());
  side_panel->align(FL_ALIGN_INSIDE | FL_ALIGN_CENTER);
  bind(f.SSPanel2, side_panel);

  // Background panels for the tab area, then one for each of the four screens.
  bind(f.sspanTab, new Panel(0, 0, 1, 1));
  for (int i = 0; i < 4; ++i) bind(f.sspanPantallas[i], new Panel(0, 0, 1, 1));
  for (int i = 0; i < 4; ++i) {
    auto* text = new Fl_Box(0, 0, 1, 1);
    text->box(FL_NO_BOX);
    text->labelsize(12);
    // Text wraps inside its box, is aligned top-left, and is clipped.
    text->align(FL_ALIGN_INSIDE | FL_ALIGN_TOP_LEFT | FL_ALIGN_WRAP | FL_ALIGN_CLIP);
    bind(f.Label1[i], text);
  }

  folder_field = new Fl_Input(0, 0, 1, 1);
  folder_field->textsize(12);
  // Calls back on every keystroke, not only when focus leaves the field.
  folder_field->when(FL_WHEN_CHANGED);
  folder_field->callback(
      [](Fl_Widget* w, void* data) {
        // Passes the whole current text each time.
        static_cast<Impl*>(data)->events->txtDirectorioUbi_Change(static_cast<Fl_Input*>(w)->value());
      },
      this);
  bind(f.txtDirectorioUbi, folder_field);

  auto* browse = new Fl_Button(0, 0, 1, 1);
  browse->labelsize(12);
  browse->callback([](Fl_Widget*, void* data) { static_cast<Impl*>(data)->events->cmdExaminar_Click(); }, this);
  bind(f.cmdExaminar, browse);

  progress = new Fl_Progress(0, 0, 1, 1);
  progress->minimum(0);
  // The bar fills by the model's value out of 100.
  progress->maximum(100);
  progress->selection_color(fl_rgb_color(40, 160, 60));
  progress->color(FL_WHITE);
  bind(f.BarraProgreso, progress);

  auto* copying = new Fl_Box(0, 0, 1, 1);
  copying->box(FL_NO_BOX);
  copying->labelsize(12);
  copying->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_CLIP);
  bind(f.LbCopiando, copying);

  // 16-pixel images for the wizard buttons; Impl keeps them for as long as the buttons show them.
  arrow = ImageOf(ArrowPicture(16));
  cross = ImageOf(CrossPicture(16));
  for (int i = 0; i < 2; ++i) {
    auto* button = new Fl_Button(0, 0, 1, 1);
    button->labelsize(12);
    button->image(i == 0 ? arrow.get() : cross.get());
    // Puts the image beside the caption rather than above it.
    button->align(FL_ALIGN_INSIDE | FL_ALIGN_CENTER | FL_ALIGN_IMAGE_NEXT_TO_TEXT);
    button->callback(
        [](Fl_Widget* w, void* data) {
          auto* self = static_cast<Impl*>(data);
          // The arrow button reports 0 and any other button (the cross) reports 1.
          self->events->SSCommand1_Click(w == self->wizard_buttons[0] ? 0 : 1);
        },
        this);
    wizard_buttons[i] = button;
    bind(f.SSCommand1[i], button);
  }
  // Closes the window's group, so widgets created later do not become its children.
  main->end();
}

// Copies each bound control's place, visibility, enabled state, colour and caption into its
// widget, then schedules a full redraw. OnChange calls it before showing the window and for most
// changes to the main form's controls.
void FltkFrontEnd::Impl::SyncMain() {
  const frm_Instalacion& f = ui->main;
  for (const auto& b : bindings) {
    const Control& c = *b.control;
    Fl_Widget* w = b.widget;
    const Rect r = PlaceOnWindow(f, c);
    // Each side is at least 1 pixel, so a control of zero size still gets a valid widget.
    w->resize(Px(r.left), Px(r.top), std::max(1, Px(r.width)), std::max(1, Px(r.height)));
    if (IsShown(f, c)) {
      w->show();
    } else {
      w->hide();
    }
    if (c.Enabled()) {
      w->activate();
    } else {
      w->deactivate();
    }
    // Set for every widget; the buttons below override it with black.
    w->labelcolor(ToFl(c.ForeColor()));
    if (w == folder_field) {
      // Replaced only when it differs, so typing, which updates the model through the field's
      // callback, does not get its cursor reset when the same text comes back.
      if (c.Text() != folder_field->value()) folder_field->value(c.Text().c_str());
      // A locked field can still take focus but is read-only and turns grey.
      folder_field->readonly(c.Locked() ? 1 : 0);
      folder_field->color(c.Locked() ? fl_rgb_color(225, 225, 225) : FL_WHITE);
      continue;
    }
    if (w == progress) {
      // Only the value is shown; the bar carries no caption.
      progress->value(ui->main.BarraProgreso.Value());
      continue;
    }
    // The wizard pair and the browse button always get black captions, whatever ForeColor says,
    // and go through ButtonLabel so '&' stays an access key.
    if (w == wizard_buttons[0] || w == wizard_buttons[1] || &c == &f.cmdExaminar) {
      w->labelcolor(FL_BLACK);
      const std::string label = ButtonLabel(c.Caption());
      // copy_label runs only when the text differs; a null label counts as different.
      if (!w->label() || label != w->label()) w->copy_label(label.c_str());
      continue;
    }
    // Every other widget shows its caption literally.
    const std::string label = LabelText(c.Caption());
    if (!w->label() || label != w->label()) w->copy_label(label.c_str());
  }
  main->redraw();
}

void FltkFrontEnd::Impl::UpdateCursor() {
  // The hourglass shows if either the screen or the main form asks for it; only windows that are
  // already shown are changed.
  const bool busy = ui->ScreenPointer() == MousePointer::Hourglass || ui->main.Pointer() == MousePointer::Hourglass;
  if (main && main->shown()) main->cursor(busy ? FL_CURSOR_WAIT : FL_CURSOR_DEFAULT);
  if (browser && browser->shown()) browser->cursor(busy ? FL_CURSOR_WAIT : FL_CURSOR_DEFAULT);
}

// Reads Enabled and Interval again on each tick, so a changed interval applies from the next tick.
// The next timeout is queued before Timer1_Timer runs: if the handler disables the timer and that
// reaches SyncTimer, timer_running is still set and the pending timeout gets removed. Interval is
// in milliseconds, scaled by platform::TimeScale(): 250 with a scale of 1 waits 0.25 s.
void FltkFrontEnd::Impl::OnTimer(void* data) {
  auto* self = static_cast<Impl*>(data);
  const Timer& timer = self->ui->main.Timer1;
  // If the timer was disabled while the timeout was pending, it stops without queueing another.
  if (!timer.Enabled()) {
    self->timer_running = false;
    return;
  }
  // repeat_timeout counts from the scheduled time, so the handler's own run time does not make the
  // ticks drift.
  Fl::repeat_timeout(timer.Interval() / 1000.0 * platform::TimeScale(), OnTimer, data);
  self->events->Timer1_Timer();
}

// Starts or stops the FLTK timeout to match Timer1.Enabled. A call that changes nothing does
// nothing, so enabling twice never queues two timeouts, and a change of interval alone waits for
// the next tick.
void FltkFrontEnd::Impl::SyncTimer() {
  const Timer& timer = ui->main.Timer1;
  if (timer.Enabled() && !timer_running) {
    timer_running = true;
    Fl::add_timeout(timer.Interval() / 1000.0 * platform::TimeScale(), OnTimer, this);
  } else if (!timer.Enabled() && timer_running) {
    timer_running = false;
    Fl::remove_timeout(OnTimer, this);
  }
}

// Builds the folder browser once, with each widget at the fixed pixel place of its control.
// Nothing here is moved or relabelled later; only SyncBrowser refills the two lists.
void FltkFrontEnd::Impl::BuildBrowser() {
  frm_BuscarCarpeta& d = ui->browser;
  const Rect place = d.Place();
  browser = std::make_unique<DialogWindow>(Px(place.width), Px(place.height));
  browser->copy_label(d.Caption().c_str());
  browser->size_range(browser->w(), browser->h(), browser->w(), browser->h());
  browser->callback([](Fl_Widget*, void* data) { static_cast<Impl*>(data)->events->Browser_CloseRequest(); }, this);
  // Converts a control's twips rectangle to pixel x, y, width and height.
  auto at = [](const Control& c) {
    const Rect r = c.Place();
    return std::array<int, 4>{Px(r.left), Px(r.top), Px(r.width), Px(r.height)};
  };
  auto p = at(d.SSPanel1);
  auto* panel = new Fl_Box(FL_THIN_UP_BOX, p[0], p[1], p[2], p[3], nullptr);
  panel->color(fl_rgb_color(212, 208, 200));
  // The panel and the window share the same grey.
  browser->color(fl_rgb_color(212, 208, 200));

  p = at(d.lstDiscos);
  drives = new Fl_Choice(p[0], p[1], p[2], p[3]);
  drives->textsize(12);
  drives->callback(
      [](Fl_Widget* w, void* data) {
        // value() is the 0-based chosen entry, or -1 when none is chosen.
        static_cast<Impl*>(data)->events->lstDiscos_Change(static_cast<Fl_Choice*>(w)->value());
      },
      this);

  p = at(d.lstDirectorios);
  folders = new FolderList(p[0], p[1], p[2], p[3]);
  // Enter on the list reports the same event as a double click.
  folders->on_open = [this](int index) { events->lstDirectorios_DblClick(index); };
  folders->textsize(12);
  // With no format character, a folder name starting with '@' shows as it is.
  folders->format_char(0);
  // FL_WHEN_NOT_CHANGED makes a click on the already highlighted line call back as well; without
  // it, the second click of a double click on that line would be lost.
  folders->when(FL_WHEN_CHANGED | FL_WHEN_NOT_CHANGED);
  folders->callback(
      [](Fl_Widget* w, void* data) {
        auto* self = static_cast<Impl*>(data);
        const int line = static_cast<Fl_Hold_Browser*>(w)->value();
        if (line <= 0) return;
        // event_clicks() is above 0 for a double click; resetting it keeps a third quick click
        // from counting as another one.
        if (Fl::event_clicks() > 0) {
          Fl::event_clicks(0);
          self->events->lstDirectorios_DblClick(line - 1);
        } else {
          self->events->lstDirectorios_Click(line - 1);
        }
      },
      this);

  // accept is index 0 and cancel index 1, in both the loop and the callback.
  Fl_Button** buttons[2] = {&accept, &cancel};
  for (int i = 0; i < 2; ++i) {
    p = at(d.SSCommand1[i]);
    auto* button = new Fl_Button(p[0], p[1], p[2], p[3]);
    button->labelsize(12);
    button->copy_label(ButtonLabel(d.SSCommand1[i].Caption()).c_str());
    button->callback(
        [](Fl_Widget* w, void* data) {
          auto* self = static_cast<Impl*>(data);
          self->events->Browser_SSCommand1_Click(w == self->accept ? 0 : 1);
        },
        this);
    *buttons[i] = button;
  }
  // Enter with no button focused presses accept.
  browser->default_button = [this]() -> Fl_Widget* { return accept; };
  browser->end();
  // Modal: while it is shown, the program's other windows get no events.
  browser->set_modal();
}

// Refills both lists from the model; ShowModal calls it, and so does OnChange when a browser
// control's Items change. Before the first ShowModal there is no window, and the call does
// nothing.
void FltkFrontEnd::Impl::SyncBrowser() {
  if (!browser) return;
  const frm_BuscarCarpeta& d = ui->browser;
  drives->clear();
  for (const auto& name : d.lstDiscos.Items()) drives->add(name.c_str(), 0, nullptr, nullptr, 0);
  // A negative Selected leaves the choice as clear() left it.
  if (d.lstDiscos.Selected() >= 0) drives->value(d.lstDiscos.Selected());

  const auto& items = d.lstDirectorios.Items();
  folders->clear();
  int highlighted = d.lstDirectorios.Selected();
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Indented by two spaces per depth level, so an entry of depth 2 shows its name after four
    // spaces.
    const std::string line = std::string(2 * DirEntryDepth(items[i]), ' ') + DirEntryName(items[i]);
    folders->add(line.c_str());
    // With no model selection, the first line whose item equals Path() is highlighted.
    if (highlighted < 0 && items[i] == d.lstDirectorios.Path()) highlighted = static_cast<int>(i);
  }
  // Browser lines count from 1, model entries from 0.
  if (highlighted >= 0) folders->value(highlighted + 1);
  browser->redraw();
}

FltkFrontEnd::FltkFrontEnd() : impl_(std::make_unique<Impl>()) {}

// Opens the X display itself and hands it to FLTK, so a missing display shows up here as false; a
// display already open is reused. Without X11 hints there is nothing to check.
bool FltkFrontEnd::OpenDisplay() {
#if INSTALAR_X11_HINTS
  if (fl_display) return true;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  fl_open_display(display);
#endif
  return true;
}

FltkFrontEnd::~FltkFrontEnd() = default;

void FltkFrontEnd::Attach(Ui& ui, WindowEvents& events) {
  impl_->ui = &ui;
  impl_->events = &events;
  Fl::scheme("gtk+");
  Fl::visual(FL_DOUBLE | FL_RGB);
  // The screen model is in twips: a 1920 by 1080 screen becomes 28800 by 16200.
  ui.screen.Move(0, 0, Fl::w() * kTwipsPerPixel, Fl::h() * kTwipsPerPixel);
  impl_->BuildMain();
  impl_->SyncMain();
  // Observers are registered only after the window exists, because OnChange uses main.
  ui.main.SetObserver(this);
  ui.browser.SetObserver(this);
  ui.screen.SetObserver(this);
}

void FltkFrontEnd::Run() {
  impl_->events->Form_Load();
  // Never returns on its own; the program ends through EndProgram. Fl::wait(1e20) blocks until an
  // event or a timeout arrives.
  for (;;) Fl::wait(1e20);
}

void FltkFrontEnd::OnChange(const Control& control, Prop prop) {
  Impl& m = *impl_;
  // A pointer change on any control only updates the cursors.
  if (prop == Prop::MousePointer) {
    m.UpdateCursor();
    return;
  }
  frm_Instalacion& f = m.ui->main;
  if (&control == &f) {
    if (prop == Prop::Visible) {
      // Showing syncs every widget first, so the window appears with current places and captions;
      // a negative position is clamped to 0.
      if (f.Visible()) {
        m.SyncMain();
        m.main->position(std::max(0, Px(f.Place().left)), std::max(0, Px(f.Place().top)));
        ShowWithKind(*m.main, WindowKind::Main, nullptr);
        m.UpdateCursor();
      } else {
        m.main->hide();
      }
    } else if (prop == Prop::Place) {
      m.main->position(std::max(0, Px(f.Place().left)), std::max(0, Px(f.Place().top)));
    } else if (prop == Prop::Caption) {
      m.main->copy_label(f.Caption().c_str());
    }
    return;
  }
  // Timer1 is checked before the owner test, so a timer change never triggers a full SyncMain.
  if (&control == &f.Timer1) {
    m.SyncTimer();
    return;
  }
  if (&control.Owner() == &f) {
    // Focus on the folder field only moves the keyboard focus; any other change to a main-form
    // control resyncs all of them.
    if (prop == Prop::Focus && &control == &f.txtDirectorioUbi) {
      m.folder_field->take_focus();
      return;
    }
    m.SyncMain();
    return;
  }
  frm_BuscarCarpeta& d = m.ui->browser;
  if (&control == &d) {
    // Only hiding is handled here; showing goes through ShowModal, whose loop ends once Visible
    // turns false.
    if (prop == Prop::Visible && !d.Visible() && m.browser) m.browser->hide();
    return;
  }
  // Only Items changes reach the browser's widgets; other properties were fixed when it was built.
  if (&control.Owner() == &d && prop == Prop::Items) m.SyncBrowser();
}

// Handles pending events without waiting for new ones.
void FltkFrontEnd::PumpEvents() { Fl::check(); }

// Runs a local wait loop until the model hides the dialog or the window stops being shown, then
// hides the window in either case. The close box does not hide it directly; it reports
// Browser_CloseRequest.
void FltkFrontEnd::ShowModal(frm_BuscarCarpeta& dialog) {
  Impl& m = *impl_;
  // Built on first use and kept for later calls.
  if (!m.browser) m.BuildBrowser();
  m.SyncBrowser();
  m.browser->position(std::max(0, Px(dialog.Place().left)), std::max(0, Px(dialog.Place().top)));
  // Owned by the main window only while that window is shown.
  ShowWithKind(*m.browser, WindowKind::Tool, m.main && m.main->shown() ? m.main.get() : nullptr);
  m.UpdateCursor();
  while (dialog.Visible() && m.browser->shown()) Fl::wait(1e20);
  m.browser->hide();
}

// Builds a one-off modal box sized to its text, waits in a local loop until a button or the close
// box answers, and returns the answer. The window, its widgets and the state all live in this
// stack frame.
MsgResult FltkFrontEnd::MsgBox(const std::string& text, MsgIcon icon, MsgButtons buttons) {
  Impl& m = *impl_;
  const std::string label = LabelText(text);
  constexpr int kMargin = 14, kIcon = 32, kButtonW = 88, kButtonH = 26;
  const int icon_w = icon == MsgIcon::None ? 0 : kIcon + kMargin;
  // As Windows does: the box grows wider with its longest line, up to three quarters of the
  // screen, before a line is wrapped.
  const int max_text = std::max(300, Fl::w() * 3 / 4 - icon_w - 2 * kMargin);
  fl_font(FL_HELVETICA, 12);
  int tw = 0, th = 0;
  // A width of 0 measures without wrapping, giving the longest line and the total height.
  fl_measure(label.c_str(), tw, th, 0);
  if (tw > max_text) {
    tw = max_text;
    // Too wide: measuring again with the width fixed at max_text wraps the text and gives the
    // taller height.
    th = 0;
    fl_measure(label.c_str(), tw, th, 0);
  }
  tw += 8;  // the label's own wrapping must not break a line the measure kept whole
  const int button_count = buttons == MsgButtons::OK ? 1 : 2;
  const int buttons_w = button_count * kButtonW + (button_count - 1) * 8;
  // Wide enough for the icon and text or for the buttons, whichever needs more: two buttons need
  // 88 * 2 + 8 = 184 pixels, or 212 with margins.
  const int W = std::max(icon_w + tw + 2 * kMargin, buttons_w + 2 * kMargin);
  const int body_h = std::max(th, icon == MsgIcon::None ? 0 : kIcon);
  // Top margin, body, a double margin, the buttons, then the bottom margin: one line of text
  // beside an icon gives 14 + 32 + 28 + 26 + 14 = 114.
  const int H = kMargin + body_h + 2 * kMargin + kButtonH + kMargin;

  // Lives on the stack for the loop below; the callbacks reach it through their user data.
  struct State {
    bool done = false;
    MsgResult result = MsgResult::OK;
    bool yes_no = false;
  } state;
  state.yes_no = buttons == MsgButtons::YesNo;

  DialogWindow win(W, H, "Instalar");
  win.size_range(W, H, W, H);
  Fl_Widget* first_button = nullptr;
  if (icon != MsgIcon::None) new MessageIcon(kMargin, kMargin, kIcon, icon);
  auto* body = new Fl_Box(kMargin + icon_w, kMargin, tw, body_h);
  body->box(FL_NO_BOX);
  body->labelsize(12);
  body->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_WRAP);
  body->copy_label(label.c_str());

  auto answer = [](Fl_Widget* w, void* data) {
    auto* st = static_cast<State*>(data);
    const std::string which = w->label() ? w->label() : "";
    // An OK box always answers OK; a yes/no box answers Yes only for the button labelled with the
    // yes caption, and No for any other button.
    st->result = !st->yes_no ? MsgResult::OK : (which == "&Sí" ? MsgResult::Yes : MsgResult::No);
    st->done = true;
  };
  int x = (W - buttons_w) / 2;
  const int y = H - kMargin - kButtonH;
  if (buttons == MsgButtons::OK) {
    auto* ok = new Fl_Button(x, y, kButtonW, kButtonH, "Aceptar");
    ok->labelsize(12);
    ok->callback(answer, &state);
    first_button = ok;
  } else {
    auto* yes = new Fl_Button(x, y, kButtonW, kButtonH, "&Sí");
    yes->labelsize(12);
    // The bare keys s and n press the buttons.
    yes->shortcut('s');
    yes->callback(answer, &state);
    first_button = yes;
    x += kButtonW + 8;
    auto* no = new Fl_Button(x, y, kButtonW, kButtonH, "&No");
    no->labelsize(12);
    no->shortcut('n');
    no->callback(answer, &state);
  }
  // Enter with no button focused presses the first button.
  win.default_button = [first_button]() { return first_button; };
  win.end();
  // The close box and Escape answer an OK box; a question must be answered.
  win.callback(
      [](Fl_Widget*, void* data) {
        auto* st = static_cast<State*>(data);
        // A yes/no question ignores the close box and Escape.
        if (st->yes_no) return;
        st->result = MsgResult::OK;
        st->done = true;
      },
      &state);
  win.set_modal();
  // Centred on the screen, clamped to 0 when the box is larger than the screen.
  win.position(std::max(0, (Fl::w() - W) / 2), std::max(0, (Fl::h() - H) / 2));
  // An open folder browser is preferred over the main window as the owner.
  const Fl_Window* owner = m.browser && m.browser->shown() ? m.browser.get()
                           : m.main && m.main->shown()     ? m.main.get()
                                                           : nullptr;
  ShowWithKind(win, WindowKind::Message, owner);
  // Focus starts on the first button, so Enter answers with it at once.
  first_button->take_focus();
  while (!state.done) Fl::wait(1e20);
  win.hide();
  // Lets the hide take effect before control returns to the caller.
  Fl::check();
  return state.result;
}

void FltkFrontEnd::EndProgram(int status) {
  // Flushes every open C stream; _Exit then ends the program without running destructors or atexit
  // handlers.
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace ui::fltk
