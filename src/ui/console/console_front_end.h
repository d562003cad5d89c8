// The wizard in a terminal: each screen, message box and progress value is printed; one input
// line per action.
#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "ui/events.h"
#include "ui/ui.h"

namespace ui::console {

class ConsoleFrontEnd : public FrontEnd, public FormObserver {
 public:
  ConsoleFrontEnd(std::istream& in, std::ostream& out) : in_(in), out_(out) {}

  // Watches the windows of a Ui and reports the user's actions to `events`.
  void Attach(Ui& ui, WindowEvents& events);

  // Loads the main window, lets its timer run, then reads actions until the program ends.
  [[noreturn]] void Run();

  MsgResult MsgBox(const std::string& text, MsgIcon icon, MsgButtons buttons) override;
  void PumpEvents() override;
  void ShowModal(frm_BuscarCarpeta& dialog) override;
  [[noreturn]] void EndProgram(int status) override;
  void OnChange(const Control& control, Prop prop) override;

 private:
  // False at the end of the input.
  bool ReadLine(std::string& line);
  void PrintScreenIfChanged();
  void PrintScreen();
  void PrintBrowser(const frm_BuscarCarpeta& dialog);
  // Presses the shown, enabled button whose access key is `key`; false when there is none.
  bool PressKey(char key);

  std::istream& in_;
  std::ostream& out_;
  Ui* ui_ = nullptr;
  WindowEvents* events_ = nullptr;
  bool screen_changed_ = false;
};

}  // namespace ui::console
