// The folder browser dialog: a drive list and a folder list over the machine's existing folders.
#pragma once

#include <string>
#include <vector>

#include "ui/ui.h"

namespace shell {

class FolderBrowser {
 public:
  // `current_folder` is the installer process's current folder: the lists open on it, and on
  // the root of every other drive.
  FolderBrowser(ui::Ui& ui, std::string current_folder);

  // Load of the dialog: centred, ChosenFolder emptied, lists on the current drive and folder.
  void Load();

  // The drive list's selection changed (the drive of that list entry).
  void DriveChange(int index);
  void FolderClick(int index);
  void FolderOpen(int index);
  // 0 accepts the highlighted folder (or the open one), 1 cancels.
  void ButtonClick(int index);
  // The dialog's own close box: as cancel.
  void CloseRequest();

  // The folder accepted in the dialog, or empty.
  const std::string& ChosenFolder() const { return chosen_; }

 private:
  ui::frm_BuscarCarpeta& form() { return ui_.browser; }
  std::string CurrentFolderOf(char drive) const;
  // Opens a folder in the folder list; raises when its drive is not ready or it cannot be read.
  void OpenFolder(const std::string& folder);
  void Close();

  ui::Ui& ui_;
  std::string current_folder_;
  std::vector<char> drive_letters_;
  std::string chosen_;
};

// Places a window in the middle of the screen, a little above the centre.
void CentreWindow(ui::Ui& ui, ui::Form& form);

}  // namespace shell
