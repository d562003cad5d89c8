/*
 * Builds the wizard window by creating one FLTK widget per model control and recording each pair
 * in bindings_. Each pair also carries a Look that says how the widget shows its control. Widgets
 * are made at 1x1 and get their real place only from SyncLayout, which reads each control's place
 * on the window and whether it is shown. SyncAll then copies every caption and state, and OnChange
 * later updates one binding for each property that changes. Widget callbacks pass user actions on
 * to WindowEvents, and the model's Timer1 drives an FLTK timeout that re-arms itself while the
 * timer is enabled.
 */
#include "ui/fltk/main_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Progress.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <iterator>

#include "platform/environment.h"
#include "ui/layout.h"

namespace ui::fltk {

// Form sizes are in twips: the 8565 x 4800 design becomes 571 x 320 pixels through Px ((8565 + 7)
// / 15 = 571).
MainWindow::MainWindow(const frm_Instalacion& f, WindowEvents& events)
    : DialogWindow(Px(f.Place().width), Px(f.Place().height)), form_(f), events_(events) {
  copy_label(f.Caption().c_str());
  // A minimum equal to the maximum keeps the window at its design size.
  size_range(w(), h(), w(), h());
  xclass("instalar");
  // The icon at the sizes a window shows it (title bar, task bar, task switcher): the same
  // picture as the Windows program file's icon.
  const Fl_RGB_Image* window_icons[std::size(icons_)];
  // icons_ owns the images for the window's lifetime; window_icons only gathers raw pointers for
  // the call to icons().
  for (std::size_t i = 0; i < std::size(icons_); ++i) {
    icons_[i] = ImageOf(IconPicture(kIconSizes[i]));
    window_icons[i] = icons_[i].get();
  }
  icons(window_icons, static_cast<int>(std::size(icons_)));
  // Asked at each Enter press, so it follows whichever wizard button is shown at that moment; it
  // gives null when neither is shown or the button has no widget.
  default_button = [this]() -> Fl_Widget* {
    const Control* button = DefaultButton(form_);
    const Binding* b = button ? BindingOf(*button) : nullptr;
    return b ? b->widget : nullptr;
  };
  callback(
      [](Fl_Widget*, void* data) {
        // Escape does not close the wizard; the close box asks the installer.
        if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
        // data is &events_, passed below, because a capture-less lambda cannot reach the window's
        // members.
        static_cast<WindowEvents*>(data)->Form_CloseRequest();
      },
      &events_);

  // FLTK draws children in creation order, so the panels are made before the labels, fields and
  // buttons they hold, which then paint on top.
  auto* title = new Fl_Box(0, 0, 1, 1);
  title->box(FL_NO_BOX);
  title->labelfont(FL_HELVETICA_BOLD_ITALIC);
  title->labelsize(16);
  title->align(FL_ALIGN_INSIDE | FL_ALIGN_CENTER | FL_ALIGN_CLIP);
  Bind(f.LbTituloSuperior, title, Look::Text);

  auto* tag = new Fl_Box(0, 0, 1, 1);
  tag->box(FL_NO_BOX);
  tag->labelsize(11);
  tag->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
  Bind(f.Label3, tag, Look::Text);

  auto* side_panel = new Panel(0, 0, 1, 1);
  const Rect sp = f.SSPanel2.Place();
  // The picture is the panel's pixel size less 6, leaving room for the raised frame: 2355 x 750
  // twips gives 157 x 50 pixels, so the picture is 151 x 44.
  side_ = ImageOf(SidePicture(Px(sp.width) - 6, Px(sp.height) - 6));
  side_panel->image(side_.get());
  side_panel->align(FL_ALIGN_INSIDE | FL_ALIGN_CENTER);
  Bind(f.SSPanel2, side_panel, Look::Panel);

  Bind(f.sspanTab, new Panel(0, 0, 1, 1), Look::Panel);
  for (const Control& screen : f.sspanPantallas) Bind(screen, new Panel(0, 0, 1, 1), Look::Panel);
  for (const Control& label : f.Label1) {
    auto* text = new Fl_Box(0, 0, 1, 1);
    text->box(FL_NO_BOX);
    text->labelsize(12);
    text->align(FL_ALIGN_INSIDE | FL_ALIGN_TOP_LEFT | FL_ALIGN_WRAP | FL_ALIGN_CLIP);
    Bind(label, text, Look::Text);
  }

  auto* folder_field = new Fl_Input(0, 0, 1, 1);
  folder_field->textsize(12);
  // With FL_WHEN_CHANGED every keystroke reports the whole text, not only Enter or loss of focus.
  folder_field->when(FL_WHEN_CHANGED);
  folder_field->callback(
      [](Fl_Widget* w, void* data) {
        static_cast<WindowEvents*>(data)->txtDirectorioUbi_Change(static_cast<Fl_Input*>(w)->value());
      },
      &events_);
  Bind(f.txtDirectorioUbi, folder_field, Look::Field);

  auto* browse = new Fl_Button(0, 0, 1, 1);
  browse->labelsize(12);
  browse->callback([](Fl_Widget*, void* data) { static_cast<WindowEvents*>(data)->cmdExaminar_Click(); }, &events_);
  Bind(f.cmdExaminar, browse, Look::Button);

  auto* progress = new Fl_Progress(0, 0, 1, 1);
  progress->minimum(0);
  progress->maximum(100);
  progress->selection_color(fl_rgb_color(40, 160, 60));
  progress->color(FL_WHITE);
  Bind(f.BarraProgreso, progress, Look::Progress);

  auto* copying = new Fl_Box(0, 0, 1, 1);
  copying->box(FL_NO_BOX);
  copying->labelsize(12);
  copying->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_CLIP);
  Bind(f.LbCopiando, copying, Look::Text);

  arrow_ = ImageOf(ArrowPicture(16));
  cross_ = ImageOf(CrossPicture(16));
  // Index 0 (Continue) gets the arrow and index 1 (Exit) gets the cross, matching SSCommand1's
  // order.
  for (int i = 0; i < 2; ++i) {
    auto* button = new Fl_Button(0, 0, 1, 1);
    button->labelsize(12);
    button->image(i == 0 ? arrow_.get() : cross_.get());
    button->align(FL_ALIGN_INSIDE | FL_ALIGN_CENTER | FL_ALIGN_IMAGE_NEXT_TO_TEXT);
    // The button's index rides in its own user data.
    button->callback(
        [](Fl_Widget* w, void* index) {
          // The button is a direct child, so window() is this MainWindow; the lambda reaches the
          // private events_ through it.
          auto* self = static_cast<MainWindow*>(w->window());
          self->events_.SSCommand1_Click(static_cast<int>(reinterpret_cast<std::intptr_t>(index)));
        },
        reinterpret_cast<void*>(static_cast<std::intptr_t>(i)));
    Bind(f.SSCommand1[i], button, Look::Button);
  }
  // Closes the window's group, so widgets created after the constructor are not added to it.
  end();
}

Fl_Widget* MainWindow::Bind(const Control& control, Fl_Widget* widget, Look look) {
  bindings_.push_back({&control, widget, look});
  return widget;
}

// Linear search; null for controls with no widget, such as Line1, Timer1 and LbIPPublica.
const MainWindow::Binding* MainWindow::BindingOf(const Control& control) const {
  for (const Binding& b : bindings_) {
    if (b.control == &control) return &b;
  }
  return nullptr;
}

void MainWindow::draw() {
  // When only some controls changed (a text box moving its cursor, a button taking the focus),
  // those controls redraw themselves over what is already there; painting the background
  // then would wipe every part of them they do not redraw.
  if (!(damage() & ~FL_DAMAGE_CHILD)) {
    draw_children();
    return;
  }
  DrawBackground(0, 0, w(), h());
  // The sunken separator above the buttons.
  for (const auto& line : form_.Line1) {
    if (!line.Visible()) continue;
    fl_color(ToFl(line.ForeColor()));
    const Rect r = line.Place();
    // Line1's controls have height 0, so each is a horizontal line; tops 4125 and 4140 twips fall
    // one pixel apart (275 and 276), grey above light grey.
    fl_line(Px(r.left), Px(r.top), Px(r.left + r.width), Px(r.top + r.height));
  }
  draw_children();
}

void MainWindow::SyncLayout() {
  for (const Binding& b : bindings_) {
    const Rect r = PlaceOnWindow(form_, *b.control);
    // Sizes are kept at least 1 pixel so a control with zero width or height still gets a real
    // widget size.
    b.widget->resize(Px(r.left), Px(r.top), std::max(1, Px(r.width)), std::max(1, Px(r.height)));
    // IsShown also hides a widget whose panel is hidden or covered by a later screen panel.
    if (IsShown(form_, *b.control)) {
      b.widget->show();
    } else {
      b.widget->hide();
    }
  }
}

void MainWindow::SyncCaption(const Binding& b) {
  const Control& c = *b.control;
  switch (b.look) {
    case Look::Field: {
      auto* field = static_cast<Fl_Input*>(b.widget);
      // Writes only when the text differs, so the model echoing back what was just typed leaves
      // the field untouched.
      if (c.Text() != field->value()) field->value(c.Text().c_str());
      return;
    }
    case Look::Progress:
      // A progress bar has no caption; its value follows in SyncState.
      return;
    case Look::Button: {
      // ButtonLabel keeps '&' so FLTK underlines the access key, while LabelText doubles it so it
      // shows as typed.
      const std::string label = ButtonLabel(c.Caption());
      // label() is null until a label has first been copied in.
      if (!b.widget->label() || label != b.widget->label()) b.widget->copy_label(label.c_str());
      return;
    }
    case Look::Text:
    case Look::Panel: {
      const std::string label = LabelText(c.Caption());
      if (!b.widget->label() || label != b.widget->label()) b.widget->copy_label(label.c_str());
      return;
    }
  }
}

void MainWindow::SyncState(const Binding& b) {
  const Control& c = *b.control;
  if (c.Enabled()) {
    b.widget->activate();
  } else {
    b.widget->deactivate();
  }
  // Buttons keep black lettering whatever the design's colour.
  b.widget->labelcolor(b.look == Look::Button ? FL_BLACK : ToFl(c.ForeColor()));
  if (b.look == Look::Field) {
    auto* field = static_cast<Fl_Input*>(b.widget);
    field->readonly(c.Locked() ? 1 : 0);
    // A locked field stays readable but cannot be edited, and a grey background marks it.
    field->color(c.Locked() ? fl_rgb_color(225, 225, 225) : FL_WHITE);
  } else if (b.look == Look::Progress) {
    static_cast<Fl_Progress*>(b.widget)->value(form_.BarraProgreso.Value());
  }
}

void MainWindow::SyncAll() {
  // Layout first, so every widget is placed and shown or hidden before its caption and state are
  // filled in.
  SyncLayout();
  for (const Binding& b : bindings_) {
    SyncCaption(b);
    SyncState(b);
  }
  redraw();
}

void MainWindow::OnChange(const Control& control, Prop prop) {
  // Timer1 has no widget; changes to it start or stop the FLTK timeout instead.
  if (&control == &form_.Timer1) {
    SyncTimer();
    return;
  }
  const Binding* b = BindingOf(control);
  if (!b) {
    // A control drawn by the window itself (the separator lines).
    redraw();
    return;
  }
  switch (prop) {
    case Prop::Focus:
      // Only fields take the focus; other controls ignore a Focus change.
      if (b->look == Look::Field) b->widget->take_focus();
      return;
    case Prop::Visible:
    case Prop::Place:
      // A panel's place or visibility moves or hides everything it holds, so the whole layout is
      // worked out again.
      SyncLayout();
      redraw();
      return;
    case Prop::Caption:
      SyncCaption(*b);
      break;
    default:
      SyncState(*b);
      break;
  }
  // A text without a box of its own leaves its old letters on the background: the window
  // paints it again. Widgets with a box of their own paint themselves whole.
  if (b->look == Look::Text) {
    redraw();
  } else {
    b->widget->redraw();
  }
}

void MainWindow::OnTimer(void* data) {
  auto* self = static_cast<MainWindow*>(data);
  const Timer& timer = self->form_.Timer1;
  // The timer was disabled since the last tick: the timeout is not re-armed, and clearing the flag
  // lets SyncTimer start it again.
  if (!timer.Enabled()) {
    self->timer_running_ = false;
    return;
  }
  // Interval is in milliseconds (500 gives 0.5 s, scaled by TimeScale). Re-arming comes before the
  // handler, so a handler that disables the timer reaches SyncTimer and removes this pending
  // timeout.
  Fl::repeat_timeout(timer.Interval() / 1000.0 * platform::TimeScale(), OnTimer, data);
  self->events_.Timer1_Timer();
}

void MainWindow::SyncTimer() {
  const Timer& timer = form_.Timer1;
  // timer_running_ keeps a second timeout from being scheduled for the same window.
  if (timer.Enabled() && !timer_running_) {
    timer_running_ = true;
    Fl::add_timeout(timer.Interval() / 1000.0 * platform::TimeScale(), OnTimer, this);
  } else if (!timer.Enabled() && timer_running_) {
    timer_running_ = false;
    Fl::remove_timeout(OnTimer, this);
  }
}

}  // namespace ui::fltk
