// The run's journal: every change an install makes to files and folders, written down and
// flushed before it is made, with where the old content is kept, so that an install that does
// not finish can be undone, by this run after an error that ends it or by the next start after a
// kill or a power cut.
//
// The file services of the host record through journal::Change; nothing above the platform
// records anything. Three parts: the line format (journal_format.h), the run's state (here and
// journal.cpp) and the undo (journal_undo.h); tests reach it through test_hooks.h. The journal lives on the machine being updated, in one machine-wide folder
// (under the common application-data folder), one file per product folder. A journal found there
// is read as input that may be damaged or stale: a line is undone only inside the folders its run
// said it may write, outside the system and common-files folders, through no redirected folder,
// and only on the very file the run left there. Backups lie beside the files they keep,
// under the staged-file pattern, held by this run while it lives (so no leftover clean-up takes
// them) and left to that clean-up once nobody needs them.
#pragma once

#include <string>
#include <vector>

#include "platform/undo_result.h"

namespace platform {

// Arms the journal for an install into a product folder. Nothing is written until the first
// change; arming again before that moves it to another folder.
void BeginJournal(const std::string& product_folder);

// True while this run has recorded a change that is neither completed nor undone.
bool JournalPending();

// A good install: marks the journal complete and flushes it, then removes the backups and the
// journal. A kill in between leaves only backups, which the leftover rule removes later.
void CompleteJournal();

// Undoes this run's journal in reverse order and removes it: replaced and deleted files come
// back from their backups by one rename each, created files go, created folders go when empty,
// attributes are put back. Changes inside the system and common-files folders stay (shared
// controls that a started batch file may have registered). Never raises.
UndoResult UndoJournal();

// The unfinished journals that killed runs left on this machine, each undone as UndoJournal
// does (every step may be repeated, so an undo that was itself killed is finished here), and
// complete ones cleared away. A journal that a running installer holds is left alone.
std::vector<UndoResult> UndoAbandonedJournals();

// The folder that holds the journals (a Windows path), created when missing.
std::string JournalFolder();

// The folder, inside the journals' one (which only the system and administrators may change),
// where the installer keeps its own copy of a program of the package to start when the placed
// file is not the package's; created when missing. Nothing written there is journalled: it is
// the installer's, not the product's.
std::string PackageProgramsFolder();

// The temporary folder (TEMP, TMP) of the programs the installer starts, inside the journals'
// one (which only the system and administrators may change); created when missing.
std::string ProgramsTemporaryFolder();

// A folder the run's script may write in besides the product folder and the installer's own (a
// package's fixed folder): an undo acts only inside the folders its run named.
void JournalMayWrite(const std::string& windows_folder);

// While one lives, the changes made are the customer's data (the database's recovery: a lock
// file removed, a safety copy, the repair): recorded as facts that an undo leaves as they are.
class CustomerDataSteps {
 public:
  CustomerDataSteps();
  ~CustomerDataSteps();
  CustomerDataSteps(const CustomerDataSteps&) = delete;
  CustomerDataSteps& operator=(const CustomerDataSteps&) = delete;
};

namespace journal {

// One change to one path, made by the host's file services between the constructor (which
// records it, keeping the old content first where needed) and Done(). A change that is not done
// is logged as failed. Raises when the record cannot be written: then the change is not made.
class Change {
 public:
  enum class Kind {
    Replace,     // the file's content is replaced (or the file created, when missing)
    Delete,      // the file is deleted
    Rewrite,     // the file is written in place (the old content is kept by a copy)
    Attributes,  // the file's attributes change
    MakeFolder,  // a folder is created
    RemoveFolder,
  };
  // `native` is the host's name for the path (what the file service works on).
  Change(Kind kind, const std::string& windows_path, const std::string& native);
  ~Change();
  Change(const Change&) = delete;
  Change& operator=(const Change&) = delete;
  void Done();

 private:
  Kind kind_;
  std::string path_;
  std::string native_;
  bool existed_ = false;
  bool done_ = false;
};

// The install is about to write a staged file beside a target (its folder is recorded once, so
// that an undo can clear what a kill left there).
void WritingBeside(const std::string& windows_target, const std::string& native_folder);

// A program the install starts (a batch file, a nested installer): a fact an undo cannot take
// back. Recorded just before the start; `started` is logged after it.
void ProgramStarting(const std::string& windows_path);
void ProgramStarted(const std::string& windows_path, bool started);

}  // namespace journal
}  // namespace platform
