// The wizard in a terminal: each screen, message box and progress value is printed; one input
// line per action.
#pragma once

#include <functional>
#include <istream>
#include <ostream>
#include <string>

#include "ui/events.h"
#include "ui/ui.h"

namespace ui::console {

class ConsoleFrontEnd : public FrontEnd, public FormObserver {
 public:
  // `discard_pending` drops input typed ahead and not read yet (may be empty).
  ConsoleFrontEnd(std::istream& in, std::ostream& out, std::function<void()> discard_pending = {})
      : in_(in), out_(out), discard_pending_(std::move(discard_pending)) {}

  // Watches the windows of a Ui and reports the user's actions to `events`.
  void Attach(Ui& ui, WindowEvents& events) override;

  // Nobody at the terminal: every screen takes its default button and every message box its
  // default answer, as Enter would, and nothing is read. A screen the default button leaves
  // where it was (a refused folder) ends the program.
  void SetUnattended() { unattended_ = true; }

  // Loads the main window, lets its timer run, then reads actions until the program ends.
  [[noreturn]] void Run() override;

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
  // Presses the button an action line names: an empty line the default button, else the shown,
  // enabled button whose access key or whole caption the line is; false when it names none.
  bool PressButton(const std::string& action);

  std::istream& in_;
  std::ostream& out_;
  Ui* ui_ = nullptr;
  WindowEvents* events_ = nullptr;
  std::function<void()> discard_pending_;
  bool screen_changed_ = false;
  bool install_ran_ = false;  // the progress has moved since the last prompt
  bool unattended_ = false;
};

}  // namespace ui::console
