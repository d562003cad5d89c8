// The journal's undo, inside the platform: what the run's journal (journal.cpp) and the start's
// look for abandoned journals share. Below the run's part: it knows nothing of it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/journal_format.h"
#include "platform/journal_host.h"
#include "platform/undo_result.h"

namespace platform::journal_undo {

// The system and common-files folders as the journal compares paths: a change inside them stays.
std::vector<std::string> SharedFolders();
bool IsShared(const std::vector<std::string>& shared, const std::string& windows_path);

struct Undone {
  UndoResult result;
  bool finished = true;  // every line is done with; else the journal stays for the next start
};

// Undoes a journal's lines in reverse order; every step may be done again: a step already done
// finds nothing left to do. `from_old_place`: the journal lay where any program of the user
// could have written it, and its run recorded no file identities.
Undone Undo(const journal_format::Parsed& parsed, journal_host::File& file, bool from_old_place);

// A journal that cannot be read goes aside whole under a name that says so; nothing of it is
// undone, and the start goes on.
UndoResult SetAside(journal_host::File& file, const std::string& folder, const std::string& native,
                    const std::string& problem);

// The journals of one folder, each undone, cleared or set aside.
void UndoJournalsIn(const std::string& folder, bool from_old_place, std::vector<UndoResult>& results);

// Backups of lines an undo could not finish: held while this program lives so that no leftover
// clean-up takes them before the next start tries again.
std::vector<std::unique_ptr<journal_host::Hold>>& KeptBackups();

}  // namespace platform::journal_undo
