/*
 * Stands in for the installer's front end in tests: it observes the main, browser and screen
 * windows, records message boxes, control changes, progress values, copying captions and pointers,
 * and answers questions from a queue. Run drives the installer's events as start-up would and ends
 * by throwing ProgramEnded, as EndProgram does.
 */
#include "kit/scripted_front_end.h"

#include <gtest/gtest.h>

namespace testkit {

void ScriptedFrontEnd::Attach(ui::Ui& ui) {
  ui_ = &ui;
  ui.main.SetObserver(this);
  ui.browser.SetObserver(this);
  ui.screen.SetObserver(this);
}

void ScriptedFrontEnd::Attach(ui::Ui& ui, ui::WindowEvents& events) {
  Attach(ui);
  events_ = &events;
}

void ScriptedFrontEnd::Run() {
  if (!ui_ || !events_) {
    ADD_FAILURE() << "Run before Attach with the installer's events";
    throw ProgramEnded{-1};
  }
  events_->Form_Load();
  // The timer stops itself once start-up is done; a timer that never stops fails the test.
  for (int tick = 0; ui_->main.Timer1.Enabled(); ++tick) {
    if (tick == 100) {
      ADD_FAILURE() << "the timer never stopped";
      throw ProgramEnded{-1};
    }
    events_->Timer1_Timer();
  }
  if (on_run) on_run(*events_);
  events_->Form_CloseRequest();
  throw ProgramEnded{ui::kExitCancelled};
}

ui::MsgResult ScriptedFrontEnd::MsgBox(const std::string& text, ui::MsgIcon icon,
                                       ui::MsgButtons buttons) {
  boxes_.push_back({text, icon, buttons});
  // An OK-only box is answered without taking a queued answer; other boxes take the answers in
  // order, and get No when none is left.
  if (buttons == ui::MsgButtons::OK) return ui::MsgResult::OK;
  if (answers_.empty()) {
    ADD_FAILURE() << "unexpected question: " << text;
    return ui::MsgResult::No;
  }
  auto answer = answers_.front();
  answers_.pop_front();
  return answer;
}

void ScriptedFrontEnd::PumpEvents() {
  ++pumps_;
  if (on_pump) on_pump();
}

void ScriptedFrontEnd::ShowModal(ui::frm_BuscarCarpeta& dialog) {
  if (on_modal) on_modal(dialog);
}

void ScriptedFrontEnd::EndProgram(int status) { throw ProgramEnded{status}; }

void ScriptedFrontEnd::OnChange(const ui::Control& control, ui::Prop prop) {
  changes_.push_back({control.Name(), prop});
  if (prop == ui::Prop::Value && ui_ && &control == &ui_->main.BarraProgreso) {
    progress_values_.push_back(ui_->main.BarraProgreso.Value());
  }
  if (prop == ui::Prop::Caption && ui_ && &control == &ui_->main.LbCopiando) {
    copying_labels_.push_back(control.Caption());
  }
  if (prop == ui::Prop::MousePointer && ui_) {
    // Any control that reports a MousePointer change is read as a ui::Form.
    pointers_.push_back(static_cast<const ui::Form&>(control).Pointer());
  }
}

std::vector<std::string> ScriptedFrontEnd::box_texts() const {
  std::vector<std::string> texts;
  for (const auto& b : boxes_) texts.push_back(b.text);
  return texts;
}

void ScriptedFrontEnd::ClearRecords() {
  // Queued answers and hooks are kept.
  boxes_.clear();
  progress_values_.clear();
  copying_labels_.clear();
  changes_.clear();
  pointers_.clear();
  pumps_ = 0;
}

}  // namespace testkit
