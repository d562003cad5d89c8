// The installer's user interface as the rest of the program sees it: the two windows, the
// application-wide pointer, message boxes, yielding to the window and ending the program.
#pragma once

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

#include "platform/install_log.h"

#include "ui/forms.h"

namespace ui {

enum class MsgIcon { None, Critical, Question, Exclamation, Information };
enum class MsgButtons { OK, YesNo };
enum class MsgResult { OK, Yes, No };

// Exit statuses of the installer.
constexpr int kExitByUser = 0;      // Exit + Yes, Close, the window's close box
constexpr int kExitAfterMessage = 1;  // an operation ended the program after its message
constexpr int kExitRuntimeError = 2;  // a raised error reached main()

// What a front end (graphical, console, or the tests' scripted one) provides.
class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // A modal message box with the application's title as caption.
  virtual MsgResult MsgBox(const std::string& text, MsgIcon icon, MsgButtons buttons) = 0;
  // Lets the window process its pending messages (repaint, clicks).
  virtual void PumpEvents() = 0;
  // Shows the folder browser modally and returns when it has closed.
  virtual void ShowModal(frm_BuscarCarpeta& dialog) = 0;
  // Ends the program at once with an exit status; never returns.
  [[noreturn]] virtual void EndProgram(int status) = 0;
};

// The user interface of one run: both windows, the application-wide pointer and the front end.
class Ui {
 public:
  explicit Ui(FrontEnd& front_end) : front_end_(front_end) {}

  frm_Instalacion main;
  frm_BuscarCarpeta browser;

  MsgResult MsgBox(const std::string& text, MsgIcon icon = MsgIcon::None,
                   MsgButtons buttons = MsgButtons::OK) {
    platform::LogEvent("mensaje: " + text);
    return front_end_.MsgBox(text, icon, buttons);
  }
  void DoEvents() { front_end_.PumpEvents(); }
  // Work the program does when it ends before its end comes (the undo of an install that did
  // not finish); it runs once, with the exit status.
  void SetEndingWork(std::function<void(int status)> work) { ending_work_ = std::move(work); }
  [[noreturn]] void End(int status) {
    if (auto work = std::exchange(ending_work_, nullptr)) work(status);
    platform::LogEvent("fin: estado de salida " + std::to_string(status));
    front_end_.EndProgram(status);
    std::abort();  // a front end's EndProgram never comes back
  }

  // The whole application's pointer (the main window's pointer is its own).
  Form screen{"Screen", {0, 0, 0, 0}, ""};
  MousePointer ScreenPointer() const { return screen.Pointer(); }
  void SetScreenPointer(MousePointer pointer) { screen.SetPointer(pointer); }

  FrontEnd& Front() { return front_end_; }

 private:
  FrontEnd& front_end_;
  std::function<void(int status)> ending_work_;
};

constexpr const char* kCrLf = "\r\n";

}  // namespace ui
