// The journal's disk work (not for the layers above): journal_store.cpp holds what is the same on
// both hosts, over the host's file primitives (host_files.h); posix/ and win32/journal_host.cpp
// what each host does its own way (holding and naming the journal file, the folders' checks).
// Paths here are native: the names the host's file services work on.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/host_files.h"

namespace platform::journal_host {

using host_files::Entry;
using host_files::FlushAttributes;
using host_files::FlushFolder;
using host_files::IdentityOf;
using host_files::ParentOf;
using host_files::KeyOf;
using host_files::NativeOf;
inline Entry What(const std::string& native) { return host_files::StatusOf(native).entry; }
// The native path of a name beside another path.
std::string Beside(const std::string& native, const std::string& name);
// True when a folder from `root` (included) down to the parent of `native` is a link, a junction
// or a mount point: a step there would act somewhere else.
bool Redirected(const std::string& root_native, const std::string& native);

// Keeps a file's current content under `backup` (a free name beside it): a hard link where the
// file system has them, else a copy flushed to disk; with `copy` a copy in any case (the file is
// about to be written in place). The backup lasts on disk once this returns. Raises 61 when the
// disk is full, 70/75 otherwise.
void KeepBackup(const std::string& native, const std::string& backup, bool copy);
// A free staged-file name beside a path (the name only).
std::string FreeStagedName(const std::string& native);

// A backup held so that no leftover clean-up takes it while this run lives.
class Hold {
 public:
  virtual ~Hold() = default;
};
std::unique_ptr<Hold> HoldFile(const std::string& native);

// The file's attributes as a text of the host's own, and back. Apply never raises.
std::string AttributesOf(const std::string& native);
void ApplyAttributes(const std::string& native, const std::string& attributes);

// The undo's steps; each may be repeated, and lasts on disk once it returns (the caller flushes
// a removed file's folder and a file's attributes). False when the step could not be done.
bool RestoreBackup(const std::string& native, const std::string& backup_native);  // one rename
bool RemoveFile(const std::string& native);  // clears attributes first; false when in use
void RemoveFolderIfEmpty(const std::string& native);
void MakeFolderIfMissing(const std::string& native);
void DiscardBackup(const std::string& backup_native);

// The journal file: created new and held by this run (no other run can take it for abandoned),
// or opened for an undo when no running installer holds it.
class File {
 public:
  virtual ~File() = default;
  // Appends lines and flushes them to disk; false when that failed.
  virtual bool Append(const std::string& text) = 0;
  // Appends lines that the next Append flushes (what a kill meanwhile loses the undo can do
  // without).
  virtual void AppendUnflushed(const std::string& text) = 0;
  virtual std::string ReadAll() = 0;
  // Closes and removes the journal.
  virtual void Remove() = 0;
  // Closes the journal and gives it a free name beside it that ends in `suffix` (never a
  // journal's ending); returns that name, empty when it could not be renamed.
  virtual std::string SetAside(const std::string& suffix) = 0;
};
// Creates the journal under `name` in the journal folder with its first line on disk; nothing
// when the name is taken. Raises when the folder cannot be written.
std::unique_ptr<File> CreateJournal(const std::string& folder_native, const std::string& name,
                                    const std::string& first_line);
// Opens an existing journal; nothing when a running installer holds it (or it is gone).
std::unique_ptr<File> OpenJournal(const std::string& native);
// The journal files in the folder (native paths).
std::vector<std::string> JournalFiles(const std::string& folder_native);

// The folder of the journals (native), created when missing, and its Windows path. A folder
// that fails its check is set aside (logged) and made again; raises when that fails too.
std::string JournalFolderNative();
std::string JournalFolderWindows();
// Why the journals' folder must not be used (others than the system and the administrators
// could have changed it, or it leads elsewhere); empty when it may, or is still missing.
std::string JournalFolderRefusal();
// A folder of the installer's own that only the system and the administrators may change
// (native), checked as the journals' one: made when missing, set aside and made again when it
// fails its check.
std::string TrustedFolderNative(const std::string& windows_folder);
// Moves a folder that failed its check out of the way under a free name of the installer's own;
// returns that name (Windows path), empty when it could not be moved.
std::string SetFolderAside(const std::string& windows_folder);
// The journals' folder set aside by this run before the start's undo looked (the default log is
// made under it): why, and where it went; empty when not.
std::pair<std::string, std::string>& FolderSetAsideEarlier();

// The host's part of the folders' trust: why a folder must not be trusted, checked on the folder
// opened without following a link (empty when it may, or is missing); making one with the
// installer's own owner and access list (nothing when it exists); moving one to a free name
// (false when the name is taken or the move fails).
std::string FolderRefusal(const std::string& native);
void MakeOwnFolder(const std::string& native);
bool MoveFolderAside(const std::string& native, const std::string& aside_native);
// Where the program kept its journals before: each user's own folder (Windows paths).
std::vector<std::string> OldJournalFolders();
// The host's: the machine-wide application data folder, and each user's own (Windows paths).
std::string MachineDataFolder();
std::vector<std::string> UserDataFolders();

}  // namespace platform::journal_host
