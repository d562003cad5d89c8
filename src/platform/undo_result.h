// What an undo of the journal reports (journal.h), apart so that the undo's own part
// (journal_undo.h) needs nothing of the run's.
#pragma once

#include <string>
#include <vector>

namespace platform {

// What an undo did not manage, for the message that follows it.
struct UndoResult {
  std::string product_folder;
  // Paths still as the install made them (a file in use): their backups and lines stay, and the
  // next start tries again.
  std::vector<std::string> not_restored;
  // Paths left as they are for good, each with why: a backup that went missing, a file changed
  // since by someone else, a line naming what its run could not have written.
  std::vector<std::string> left;
  // Programs the install had started: what they did cannot be taken back.
  std::vector<std::string> programs_run;
  // The customer's data that the database steps changed and that stays so (a safety copy made,
  // a lock file removed).
  std::vector<std::string> customer_data;
  // A journal that could not be read, set aside under this name (nothing of it undone).
  std::string set_aside;
  // The journals' folder failed its check: nothing in it was read or undone; the text says why.
  std::string folder_refused;
  // Where that folder was moved (a new one is made when needed); empty when it could not be.
  std::string folder_set_aside;
};

}  // namespace platform
