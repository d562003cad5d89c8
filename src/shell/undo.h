// Putting the product back when an install does not finish: after an error that ends this run,
// and at the start after a run that was killed.
#pragma once

#include <string>
#include <vector>

#include "platform/journal.h"
#include "ui/ui.h"

namespace shell {

// Arms the run's journal for the product folder and the undo that an ending run does first: an
// error that ends the program while the journal holds changes undoes them and says so.
void ArmInstallJournal(ui::Ui& ui, const std::string& product_folder);

// The install's script and tail have run: the journal is marked complete and cleared away.
void CompleteInstallJournal();

// Undoes what killed runs left unfinished on this machine, one message for each (a journal that
// cannot be read is set aside and named). A journals' folder that fails its check is set aside
// whole, nothing in it undone, and said so; one that cannot be set aside ends the program with
// its message before anything changes.
void UndoUnfinishedInstalls(ui::Ui& ui);

// The texts of the messages (for the tests).
std::string UndoneAfterErrorText(const platform::UndoResult& undone);
std::string UndoneAtStartText(const platform::UndoResult& undone);
std::string SetAsideText(const std::string& journal);
std::string FolderRefusedText(const std::string& why);
std::string FolderSetAsideText(const std::string& why, const std::string& aside);
std::string UndoneAfterErrorText(const std::vector<std::string>& not_restored,
                                 const std::vector<std::string>& programs_run);
std::string UndoneAtStartText(const std::string& product_folder, const std::vector<std::string>& not_restored,
                              const std::vector<std::string>& programs_run);

}  // namespace shell
