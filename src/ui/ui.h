// The installer's user interface as the rest of the program sees it: the two windows, the
// application-wide pointer, message boxes, yielding to the window and ending the program.
#pragma once

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/install_log.h"

#include "ui/events.h"
#include "ui/forms.h"

namespace ui {

enum class MsgIcon { None, Critical, Question, Exclamation, Information };
enum class MsgButtons { OK, YesNo };
enum class MsgResult { OK, Yes, No };

// Exit statuses of the installer: what an administrator reads after a run, the same in every
// front end.
constexpr int kExitInstalled = 0;     // the install finished (Close on the finish screen)
constexpr int kExitAfterMessage = 1;  // ended after its message before changing anything
constexpr int kExitRuntimeError = 2;  // failed: a raised error reached main(), or an error ended
                                      // the install and it was put back
constexpr int kExitUndone = 2;
constexpr int kExitCancelled = 3;     // the user left before the install ran (Exit + Yes, close box)
constexpr int kExitFilesLeft = 4;     // installed, but files in use were left as they were

// What a status means, for the last line of the install log.
inline const char* ExitMeaning(int status) {
  switch (status) {
    case kExitInstalled:
      return "instalada";
    case kExitAfterMessage:
      return "terminada antes de cambiar nada";
    case kExitUndone:
      return "error: la instalación no terminó y se restauró lo cambiado";
    case kExitCancelled:
      return "cancelada por el usuario antes de instalar";
    case kExitFilesLeft:
      return "instalada, con ficheros en uso sin reemplazar";
    default:
      return "desconocido";
  }
}

class Ui;

// What the windows' model asks of whatever shows it: message boxes, letting the window work, the
// modal folder browser and the end of the program. Every front end provides it; so does a
// program that runs installer code without windows (a benchmark).
class UiService {
 public:
  virtual ~UiService() = default;
  // A modal message box with the application's title as caption.
  virtual MsgResult MsgBox(const std::string& text, MsgIcon icon, MsgButtons buttons) = 0;
  // Lets the window process its pending messages (repaint, clicks).
  virtual void PumpEvents() = 0;
  // Shows the folder browser modally and returns when it has closed.
  virtual void ShowModal(frm_BuscarCarpeta& dialog) = 0;
  // Ends the program at once with an exit status; never returns.
  [[noreturn]] virtual void EndProgram(int status) = 0;
};

// A front end (graphical, console, or the tests' scripted one): the program sees every front end
// through this alone.
class FrontEnd : public UiService {
 public:
  // Watches the windows of a Ui and reports the user's actions to `events`.
  virtual void Attach(Ui& ui, WindowEvents& events) = 0;
  // Loads the main window, lets its timer run, then hands the user's actions to the events
  // until the program ends.
  [[noreturn]] virtual void Run() = 0;
};

// The user interface of one run: both windows, the application-wide pointer and the front end.
// A file the install left as it was, and the programs that hold it (none when they cannot be
// named).
struct FileLeft {
  FileLeft(std::string file, std::vector<std::string> holders = {})
      : path(std::move(file)), programs(std::move(holders)) {}
  std::string path;
  std::vector<std::string> programs;
};

// " (lo usa A, B y C)" after a file left, for the programs named; nothing for none.
inline std::string ProgramsText(const std::vector<std::string>& programs) {
  if (programs.empty()) return {};
  std::string text = " (lo usa ";
  for (std::size_t i = 0; i < programs.size(); ++i)
    text += (i == 0 ? "" : i + 1 == programs.size() ? " y " : ", ") + programs[i];
  return text + ")";
}

class Ui {
 public:
  explicit Ui(UiService& front_end) : front_end_(front_end) {}

  frm_Instalacion main;
  frm_BuscarCarpeta browser;

  MsgResult MsgBox(const std::string& text, MsgIcon icon = MsgIcon::None,
                   MsgButtons buttons = MsgButtons::OK) {
    platform::LogEvent("mensaje: " + text);
    const MsgResult answer = front_end_.MsgBox(text, icon, buttons);
    platform::LogEvent(std::string("respuesta: ") +
                       (answer == MsgResult::OK ? "Aceptar" : answer == MsgResult::Yes ? "Sí" : "No"));
    return answer;
  }
  void DoEvents() { front_end_.PumpEvents(); }
  // Work the program does when it ends before its end comes (the undo of an install that did
  // not finish); it runs once, with the exit status, and returns the status the program ends with.
  void SetEndingWork(std::function<int(int status)> work) { ending_work_ = std::move(work); }
  [[noreturn]] void End(int status) {
    if (auto work = std::exchange(ending_work_, nullptr)) status = work(status);
    platform::LogEvent("fin: estado de salida " + std::to_string(status) + " (" + ExitMeaning(status) + ")");
    front_end_.EndProgram(status);
    std::abort();  // a front end's EndProgram never comes back
  }

  // The whole application's pointer (the main window's pointer is its own).
  Form screen{"Screen", {0, 0, 0, 0}, ""};
  MousePointer ScreenPointer() const { return screen.Pointer(); }
  void SetScreenPointer(MousePointer pointer) { screen.SetPointer(pointer); }

  UiService& Front() { return front_end_; }

  // Files of the product the install left as they were because another program holds them open,
  // each once, with the programs that hold it where the system could name them.
  void NoteFileLeft(const std::string& path, std::vector<std::string> programs = {}) {
    for (const auto& known : files_left_)
      if (known.path == path) return;
    files_left_.push_back({path, std::move(programs)});
  }
  const std::vector<FileLeft>& FilesLeft() const { return files_left_; }

 private:
  UiService& front_end_;
  std::function<int(int status)> ending_work_;
  std::vector<FileLeft> files_left_;
};

constexpr const char* kCrLf = "\r\n";

}  // namespace ui
