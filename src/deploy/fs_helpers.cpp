/*
 * Small helpers that the deployment steps share. FileExists and FolderExists test existence by
 * listing the path with an attribute filter. CreaDirectorio, RemoveFile and ClearForReplacement
 * catch platform errors and report them by message box instead of raising. ShowCannotDelete is the
 * one failure message for a file that stays, whether a deletion or a replacement was refused. The
 * window helpers read the desktop's list of top-level windows again on each call, so each call
 * sees the windows as they are at that moment.
 */
#include "deploy/fs_helpers.h"

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/install_log.h"
#include "platform/system_folders.h"
#include "platform/text.h"
#include "platform/windows_path.h"

namespace deploy {
namespace {

constexpr std::size_t kTitleLength = 99;  // a 100-character buffer less its terminator

bool Shown(const platform::TopWindow& window) { return window.visible; }

std::string Title(const platform::TopWindow& window) {
  return platform::LeftChars(window.title, kTitleLength);
}

}  // namespace

bool FileExists(const std::string& path) {
  // A path exists when the listing, filtered to ordinary attributes, has at least one match; any
  // error from the listing reaches the caller.
  return !platform::ListDirectory(path, platform::kAttrNormal).empty();
}

bool FolderExists(const std::string& path) {
  return !platform::ListDirectory(path, platform::kAttrDirectory).empty();
}

bool CreaDirectorio(ui::Ui& ui, const std::string& folder) {
  try {
    // An existing folder returns at once, so no level is tested or made.
    if (FolderExists(folder)) return true;
    // Level by level from the root: each one that is not there is made.
    for (const platform::WindowsPath& level : platform::WindowsPath(folder).chain()) {
      // Levels are walked from the root down, so each parent exists before its child is made.
      if (!FolderExists(platform::JoinPath(level.text(), ""))) platform::MakeFolder(level.text());
    }
    return true;
  } catch (const platform::RuntimeError& e) {
    // The first failing level stops the walk; levels already made stay. The message carries the
    // platform's error number and description.
    ui.MsgBox("CreaDirectorio " + folder + "\r\n\r\nSe ha producido el siguiente error:\r\n\r\nError: " +
                  std::to_string(e.number()) + " - " + e.description(),
              ui::MsgIcon::None, ui::MsgButtons::OK);
    return false;
  }
}

namespace {

// The host's "in use" answer for a file whose deletion was refused.
bool HeldOpen(const std::string& path, const platform::RuntimeError& why) {
  // Only a refused deletion can be a file held open; any other error, such as a missing file, goes
  // to the plain log line below.
  if (why.number() != platform::kErrPermissionDenied) return false;
  try {
    return platform::FileInUse(path);
  } catch (const platform::RuntimeError&) {
    // If the in-use check itself fails, the file is not counted as held open.
    return false;
  }
}

}  // namespace

void ShowCannotDelete(ui::Ui& ui, const std::string& path, const platform::RuntimeError& why) {
  if (HeldOpen(path, why)) {
    std::vector<std::string> programs = platform::ProgramsHoldingFile(path);
    platform::LogEvent("fichero en uso por otro programa, se deja como estaba: " + path + ui::ProgramsText(programs));
    ui.NoteFileLeft(path, std::move(programs));
  } else {
    platform::LogEvent("no se ha podido borrar " + path + ": error " + std::to_string(why.number()) + " - " +
                       why.description());
  }
  // The same message box follows both log branches.
  ui.MsgBox("No se ha podido borrar el fichero\r\n\r\n" + path, ui::MsgIcon::None, ui::MsgButtons::OK);
}

void RemoveFile(ui::Ui& ui, const std::string& path) {
  try {
    platform::ResetAttributes(path);
    platform::DeleteFile(path);
  } catch (const platform::RuntimeError& e) {
    ShowCannotDelete(ui, path, e);
  }
}

bool ClearForReplacement(ui::Ui& ui, const std::string& path) {
  try {
    platform::ResetAttributes(path);
    // An open file is raised as permission denied, so ShowCannotDelete takes its in-use branch and
    // lists the programs holding it.
    if (platform::FileInUse(path)) platform::Raise(platform::kErrPermissionDenied);
    return true;
  } catch (const platform::RuntimeError& e) {
    ShowCannotDelete(ui, path, e);
    return false;
  }
}

void CopyReplacing(const std::string& source, const std::string& target) {
  platform::CopyFileReplacing(source, target);
}

void RestoreExeHeader(const std::string& path) {
  platform::WriteBytesAt(path, 0, std::string_view("MZ\x90", 3));
}

std::string SystemFolder() { return platform::SystemDirectory(); }

std::string CommonFilesFolder() { return platform::CommonProgramFiles(); }

bool IsWindowShown(platform::Desktop& desktop, std::uint32_t handle) {
  // The first window with this handle decides; a handle that is not in the list counts as not
  // shown.
  for (const auto& window : desktop.TopLevelWindows())
    if (window.handle == handle) return Shown(window);
  return false;
}

std::string WindowTitle(platform::Desktop& desktop, std::uint32_t handle) {
  for (const auto& window : desktop.TopLevelWindows())
    if (window.handle == handle) return Title(window);
  return {};
}

bool FindTitledWindow(platform::Desktop& desktop, const std::string& prefix, std::uint32_t& handle) {
  // One snapshot of the Z order, walked from the top.
  const std::string wanted = platform::UpperCase(prefix);
  // The prefix is compared over its own character count. For example, "Setup" has 5 characters,
  // and the title "SETUP - Instalar", upper-cased and cut to 5, matches. Titles are first cut to
  // 99 characters, so a longer prefix never matches.
  const std::size_t length = platform::CharCount(prefix);
  for (const auto& window : desktop.TopLevelWindows()) {
    // Handle 0 is skipped because 0 is the value this function reports as not found.
    if (window.handle == 0 || !Shown(window)) continue;
    std::string title = Title(window);
    if (title.empty()) continue;
    if (platform::LeftChars(platform::UpperCase(title), length) == wanted) {
      handle = window.handle;
      return true;
    }
  }
  // The handle is reset so that a caller cannot read a stale value after a miss.
  handle = 0;
  return false;
}

}  // namespace deploy
