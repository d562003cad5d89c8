/*
 * Drives the folder browser dialog. Load fills the drive list from platform::Drives and opens the
 * starting folder; each later list or button event goes back through OpenFolder, which checks the
 * drive, normalises the path and fills the folder list with the chain of ancestors followed by the
 * sorted subfolders. drive_letters_ holds the drive list's letters in the order of its entries, so
 * an entry index maps straight to a letter. OpenFolder reports every failure by raising
 * platform::RuntimeError, and each caller picks its own fallback. chosen_ is set only when the
 * first button accepts a folder that still exists, and Load empties it before each showing.
 */
#include "shell/folder_browser.h"

#include <algorithm>
#include <cctype>

#include "deploy/fs_helpers.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/windows_path.h"

namespace shell {
namespace {

// Shown by DriveChange for any failure of OpenFolder, whatever error it raised.
constexpr const char* kDriveNotReady = "El dispositivo no está listo,";

std::string DriveRoot(char letter) { return std::string(1, letter) + ":\\"; }

// A folder without a drive is on the current drive, C:.
char DriveOf(const std::string& folder) {
  // drive() yields 0 for a path with no drive letter, such as "\a\b" or an empty string, and that
  // case is taken as 'C'.
  const char drive = platform::WindowsPath(folder).drive();
  return drive ? drive : 'C';
}

// "C:\a\b" -> "C:\", "C:\a", "C:\a\b".
std::vector<std::string> FolderChain(const std::string& folder) {
  std::vector<std::string> chain;
  // Each level is turned back into text, root first.
  for (const platform::WindowsPath& level : platform::WindowsPath(folder).chain()) chain.push_back(level.text());
  return chain;
}

}  // namespace

void CentreWindow(ui::Ui& ui, ui::Form& form) {
  const ui::Rect& screen = ui.screen.Place();
  const ui::Rect& place = form.Place();
  // Half the leftover width and height gives the centred position. The vertical one is then lifted
  // by 500, in the same units as Place().
  form.Move((screen.width - place.width) / 2, (screen.height - place.height) / 2 - 500);
}

FolderBrowser::FolderBrowser(ui::Ui& ui, std::string current_folder)
    : ui_(ui), current_folder_(std::move(current_folder)) {}

// Only the drive of the starting folder opens on that folder. Any other drive, or a starting
// folder shorter than "C:\", opens on the drive root. Example: with "D:\work", drive 'D' gives
// "D:\work" and 'E' gives "E:\".
std::string FolderBrowser::CurrentFolderOf(char drive) const {
  return DriveOf(current_folder_) == drive && current_folder_.size() >= 3 ? current_folder_ : DriveRoot(drive);
}

void FolderBrowser::Load() {
  CentreWindow(ui_, form());
  // Emptied here so that a showing closed without accepting reports no folder.
  chosen_.clear();

  drive_letters_.clear();
  std::vector<std::string> names;
  for (const auto& drive : platform::Drives()) {
    drive_letters_.push_back(drive.letter);
    // The list shows lower-case "c:", while drive_letters_ keeps the letter as the platform gives
    // it. The unsigned char cast keeps tolower defined for any byte.
    names.push_back(std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(drive.letter)))) + ":");
  }
  const char current = DriveOf(current_folder_);
  auto it = std::find(drive_letters_.begin(), drive_letters_.end(), current);
  // -1 selects no entry when the starting folder's drive is not among the machine's drives.
  form().lstDiscos.SetItems(names, it == drive_letters_.end() ? -1 : static_cast<int>(it - drive_letters_.begin()));
  try {
    // The fallback in the handler shows only "C:\" with no subfolders and does not call
    // OpenFolder, so it cannot raise again.
    OpenFolder(CurrentFolderOf(current));
  } catch (const platform::RuntimeError&) {
    // The process's folder is gone: start from the root of drive C:.
    form().lstDirectorios.SetPath(DriveRoot('C'), {DriveRoot('C')});
  }
}

void FolderBrowser::OpenFolder(const std::string& folder) {
  const char letter = DriveOf(folder);
  const auto drives = platform::Drives();
  auto drive = std::find_if(drives.begin(), drives.end(), [&](const platform::Drive& d) { return d.letter == letter; });
  // An unknown drive is reported before a drive that is present but not ready.
  if (drive == drives.end()) platform::Raise(platform::kErrDeviceUnavailable);
  if (!drive->ready) platform::Raise(platform::kErrDiskNotReady);

  // The normalised text becomes the list's Path(). The size > 3 test below keeps the separator of
  // a drive root such as "C:\".
  std::string path = platform::NormalizeWindowsPath(folder);
  // The trailing separator goes where the path reads the same without it (a folder "a." needs it).
  if (path.size() > 3 && path.back() == '\\' &&
      platform::NormalizeWindowsPath(path.substr(0, path.size() - 1)) == path.substr(0, path.size() - 1))
    path.pop_back();
  if (!deploy::FolderExists(path)) platform::Raise(platform::kErrPathNotFound);

  std::vector<std::string> items = FolderChain(path);
  std::vector<std::string> subfolders;
  const std::string listing_path = platform::JoinPath(path, "");
  // The attribute filter of the listing is not relied on: each entry is checked again with
  // GetAttributes before it is kept.
  for (const auto& name : platform::ListDirectory(listing_path, platform::kAttrDirectory)) {
    if (name == "." || name == "..") continue;
    const std::string full = platform::JoinPath(path, name);
    if (platform::GetAttributes(full) & platform::kAttrDirectory) subfolders.push_back(full);
  }
  // Sorted by WindowsPath's own ordering rather than by raw string comparison.
  std::sort(subfolders.begin(), subfolders.end(), [](const std::string& a, const std::string& b) {
    return platform::WindowsPath(a) < platform::WindowsPath(b);
  });
  // The result for "C:\a" reads "C:\", "C:\a", "C:\a\x", "C:\a\y". Every entry is a full path,
  // which FolderOpen and ButtonClick use as they stand.
  items.insert(items.end(), subfolders.begin(), subfolders.end());
  form().lstDirectorios.SetPath(path, std::move(items));
}

void FolderBrowser::DriveChange(int index) {
  if (index < 0 || index >= static_cast<int>(drive_letters_.size())) return;
  form().lstDiscos.Select(index);
  const char letter = drive_letters_[index];
  try {
    OpenFolder(CurrentFolderOf(letter));
  } catch (const platform::RuntimeError&) {
    ui_.MsgBox(kDriveNotReady, ui::MsgIcon::Critical);
    auto c = std::find(drive_letters_.begin(), drive_letters_.end(), 'C');
    // The fallback to C: happens at most once, because the recursive call has letter 'C'. Example:
    // a not-ready A: shows the message and opens C:, and if C: fails too the message shows a
    // second time and stops.
    if (letter != 'C' && c != drive_letters_.end()) DriveChange(static_cast<int>(c - drive_letters_.begin()));
  }
}

void FolderBrowser::FolderClick(int index) {
  const auto& items = form().lstDirectorios.Items();
  // A single click only highlights the entry; FolderOpen is what opens it.
  if (index >= 0 && index < static_cast<int>(items.size())) form().lstDirectorios.Select(index);
}

void FolderBrowser::FolderOpen(int index) {
  const auto& items = form().lstDirectorios.Items();
  if (index < 0 || index >= static_cast<int>(items.size())) return;
  // Copied because OpenFolder replaces the list's items, which `items` refers to.
  const std::string folder = items[index];
  try {
    OpenFolder(folder);
  } catch (const platform::RuntimeError&) {
    // The folder went away meanwhile: show what is there now.
    try {
      // If reopening the current path also fails, the list stays as it was.
      OpenFolder(form().lstDirectorios.Path());
    } catch (const platform::RuntimeError&) {
    }
  }
}

void FolderBrowser::ButtonClick(int index) {
  if (index == 1) {
    Close();
    return;
  }
  if (index != 0) return;
  const auto& list = form().lstDirectorios;
  const int selected = list.Selected();
  // With no valid highlighted entry, the open folder is accepted.
  const std::string folder =
      selected >= 0 && selected < static_cast<int>(list.Items().size()) ? list.Items()[selected] : list.Path();
  bool exists = false;
  try {
    // A check that raises counts as a folder that does not exist.
    exists = !folder.empty() && deploy::FolderExists(folder);
  } catch (const platform::RuntimeError&) {
  }
  if (!exists) return;  // the dialog stays open
  chosen_ = folder;
  Close();
}

void FolderBrowser::CloseRequest() { Close(); }

// Only hides the form; ShowModal in the caller then returns.
void FolderBrowser::Close() { form().SetVisible(false); }

}  // namespace shell
