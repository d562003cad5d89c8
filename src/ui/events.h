// What the user does to the installer's windows, as a front end reports it. The installer shell
// implements these handlers; front ends call them and nothing else.
#pragma once

#include <string>

namespace ui {

class WindowEvents {
 public:
  virtual ~WindowEvents() = default;

  // Main window.
  virtual void Form_Load() = 0;
  virtual void Timer1_Timer() = 0;
  virtual void SSCommand1_Click(int index) = 0;
  virtual void cmdExaminar_Click() = 0;
  // The user edited the folder field; `text` is its whole new text.
  virtual void txtDirectorioUbi_Change(const std::string& text) = 0;
  // The window's own close box (or the end of the console's input).
  virtual void Form_CloseRequest() = 0;

  // Folder browser.
  virtual void lstDiscos_Change(int index) = 0;
  // A single click highlights a folder; a double click opens it.
  virtual void lstDirectorios_Click(int index) = 0;
  virtual void lstDirectorios_DblClick(int index) = 0;
  virtual void Browser_SSCommand1_Click(int index) = 0;
  virtual void Browser_CloseRequest() = 0;
};

}  // namespace ui
