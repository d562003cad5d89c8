// The wizard's window: each control of the model bound to the widget that draws it.
#pragma once

#include <FL/Fl_Input.H>
#include <FL/Fl_RGB_Image.H>

#include <memory>
#include <vector>

#include "ui/events.h"
#include "ui/fltk/widgets.h"
#include "ui/forms.h"

namespace ui::fltk {

class MainWindow : public DialogWindow {
 public:
  MainWindow(const frm_Instalacion& form, WindowEvents& events);

  // A control of the window changed one property: its widget follows.
  void OnChange(const Control& control, Prop prop);
  // Every widget as the model holds it (before the window is first shown).
  void SyncAll();

  void draw() override;

 private:
  // How a widget shows its control's caption and state.
  enum class Look { Text, Button, Panel, Field, Progress };
  struct Binding {
    const Control* control;
    Fl_Widget* widget;
    Look look;
  };

  Fl_Widget* Bind(const Control& control, Fl_Widget* widget, Look look);
  const Binding* BindingOf(const Control& control) const;
  // Place and visibility hang on the panels that hold a control: they follow for every widget.
  void SyncLayout();
  void SyncCaption(const Binding& b);
  void SyncState(const Binding& b);
  void SyncTimer();
  static void OnTimer(void* data);

  const frm_Instalacion& form_;
  WindowEvents& events_;
  std::vector<Binding> bindings_;
  std::unique_ptr<Fl_RGB_Image> icons_[3], side_, arrow_, cross_;
  bool timer_running_ = false;
};

}  // namespace ui::fltk
