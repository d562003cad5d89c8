// The folder browser's window: the drive list, the folder list and its two buttons.
#pragma once

#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>

#include "ui/events.h"
#include "ui/fltk/widgets.h"
#include "ui/forms.h"

namespace ui::fltk {

class FolderList;

class FolderBrowserWindow : public DialogWindow {
 public:
  FolderBrowserWindow(const frm_BuscarCarpeta& form, WindowEvents& events);

  // Shows both lists as the model holds them.
  void SyncLists();

 private:
  const frm_BuscarCarpeta& form_;
  WindowEvents& events_;
  Fl_Choice* drives_ = nullptr;
  FolderList* folders_ = nullptr;
  Fl_Button* accept_ = nullptr;
};

}  // namespace ui::fltk
