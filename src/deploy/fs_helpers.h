// The small file-system and environment helpers every deployment step rests on.
#pragma once

#include <cstdint>
#include <string>

#include "platform/desktop.h"
#include "platform/errors.h"
#include "ui/ui.h"

namespace deploy {

// True when an ordinary file (also read-only or archive; not hidden or system) matches the path.
// Raises for a bad path or a drive that is not ready.
bool FileExists(const std::string& path);

// True when the path names an existing folder (or file); a trailing backslash is allowed.
// Raises for a bad path or a drive that is not ready.
bool FolderExists(const std::string& path);

// Creates the folder and its missing parents, level by level. Reports a failure by its own
// message and returns false; never raises.
bool CreaDirectorio(ui::Ui& ui, const std::string& folder);

// Clears the file's attributes and deletes it. Reports a failure (also a missing file) by its
// own message; never raises.
void RemoveFile(ui::Ui& ui, const std::string& path);

// RemoveFile's message for a file that cannot be deleted, and its reason in the log. Only a file
// that another program holds open counts as left in use; a missing or refused one does not.
void ShowCannotDelete(ui::Ui& ui, const std::string& path, const platform::RuntimeError& why);

// Readies a file to be replaced by a rename, the way RemoveFile would ready it for deletion:
// clears its attributes and checks that no other program holds it open. When RemoveFile would
// fail (also for a missing file) shows RemoveFile's message and returns false; the file stays.
bool ClearForReplacement(ui::Ui& ui, const std::string& path);

// Copies a file, replacing the target by one rename of a flushed copy (never deleted first);
// raises on any failure, 70 for a target that is read-only or in use.
void CopyReplacing(const std::string& source, const std::string& target);

// Writes "MZ" and 0x90 over the first three bytes of an existing file; raises on failure.
void RestoreExeHeader(const std::string& path);

// The Windows system folder, without a trailing backslash.
std::string SystemFolder();

// The common-files folder, or the empty text.
std::string CommonFilesFolder();

bool IsWindowShown(platform::Desktop& desktop, std::uint32_t handle);
// The window's title, at most 99 characters.
std::string WindowTitle(platform::Desktop& desktop, std::uint32_t handle);

// Searches the top-level windows from the top of the Z order for a visible window with a
// non-empty title that begins with the prefix (letter case ignored). Sets handle to the window
// found, or 0.
bool FindTitledWindow(platform::Desktop& desktop, const std::string& prefix, std::uint32_t& handle);

}  // namespace deploy
