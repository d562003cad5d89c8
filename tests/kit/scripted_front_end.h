// A front end for tests: records every message box, progress value, label text and control
// change, answers questions from a list, and turns the end of the program into an exception.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/ui.h"

namespace testkit {

// Thrown where the real program would end.
struct ProgramEnded {
  int status;
};

// Does `action`; the exit status when it ended the program, nothing when it came back.
template <typename Action>
std::optional<int> EndStatus(Action&& action) {
  try {
    action();
  } catch (const ProgramEnded& end) {
    return end.status;
  }
  return std::nullopt;
}

struct RecordedBox {
  std::string text;
  ui::MsgIcon icon;
  ui::MsgButtons buttons;
};

struct RecordedChange {
  std::string control;
  ui::Prop prop;
};

class ScriptedFrontEnd : public ui::FrontEnd, public ui::FormObserver {
 public:
  ScriptedFrontEnd() = default;

  // Watches both windows of a Ui; the test calls the installer's handlers itself.
  void Attach(ui::Ui& ui);
  // Watches them and hands Run's actions to `events`, as the program's front ends do.
  void Attach(ui::Ui& ui, ui::WindowEvents& events) override;
  // Loads the main window and lets its timer tick, then does `on_run` (a test presses buttons
  // there), then closes the window as the end of the console's input does.
  [[noreturn]] void Run() override;

  // Answers for the coming Yes/No questions, in order; an OK box needs no answer. A question
  // without a queued answer fails the test.
  void Answer(ui::MsgResult answer) { answers_.push_back(answer); }
  void Answer(std::initializer_list<ui::MsgResult> answers) {
    for (auto a : answers) answers_.push_back(a);
  }

  // What the folder browser does when shown (a test drives the dialog here).
  std::function<void(ui::frm_BuscarCarpeta&)> on_modal;
  // Called at every PumpEvents (a test may press buttons here).
  std::function<void()> on_pump;
  // What the user does in Run once the timer has stopped.
  std::function<void(ui::WindowEvents&)> on_run;

  ui::MsgResult MsgBox(const std::string& text, ui::MsgIcon icon, ui::MsgButtons buttons) override;
  void PumpEvents() override;
  void ShowModal(ui::frm_BuscarCarpeta& dialog) override;
  [[noreturn]] void EndProgram(int status) override;
  void OnChange(const ui::Control& control, ui::Prop prop) override;

  const std::vector<RecordedBox>& boxes() const { return boxes_; }
  std::vector<std::string> box_texts() const;
  // Every value the progress bar took, in order.
  const std::vector<float>& progress_values() const { return progress_values_; }
  // Every caption "LbCopiando" took, in order.
  const std::vector<std::string>& copying_labels() const { return copying_labels_; }
  const std::vector<RecordedChange>& changes() const { return changes_; }
  int pumps() const { return pumps_; }
  // Mouse pointers set on the main window or the whole application ("Screen"), in order.
  const std::vector<ui::MousePointer>& pointers() const { return pointers_; }
  void ClearRecords();

 private:
  ui::Ui* ui_ = nullptr;
  ui::WindowEvents* events_ = nullptr;
  std::deque<ui::MsgResult> answers_;
  std::vector<RecordedBox> boxes_;
  std::vector<float> progress_values_;
  std::vector<std::string> copying_labels_;
  std::vector<RecordedChange> changes_;
  std::vector<ui::MousePointer> pointers_;
  int pumps_ = 0;
};

// A Ui with a scripted front end already attached.
struct TestUi {
  ScriptedFrontEnd front;
  ui::Ui ui{front};
  TestUi() { front.Attach(ui); }
};

}  // namespace testkit
