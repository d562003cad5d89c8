// The graphical front end: the windows drawn from their models with FLTK.
#pragma once

#include <memory>
#include <string>

#include "ui/events.h"
#include "ui/ui.h"

namespace ui::fltk {

class FltkFrontEnd : public FrontEnd, public FormObserver {
 public:
  FltkFrontEnd();
  ~FltkFrontEnd() override;

  // Opens the display the window will be drawn on; false when there is none to open (the
  // toolkit is then never asked, so it cannot end the program with its own message).
  static bool OpenDisplay();

  // Builds the windows of a Ui and reports the user's actions to `events`.
  void Attach(Ui& ui, WindowEvents& events) override;

  // Loads the main window and runs the event loop until the program ends.
  [[noreturn]] void Run() override;

  MsgResult MsgBox(const std::string& text, MsgIcon icon, MsgButtons buttons) override;
  void PumpEvents() override;
  void ShowModal(frm_BuscarCarpeta& dialog) override;
  [[noreturn]] void EndProgram(int status) override;
  void OnChange(const Control& control, Prop prop) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ui::fltk
