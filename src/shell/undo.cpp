#include "shell/undo.h"

#include "platform/journal.h"

namespace shell {
namespace {

const std::string kBreak = "\r\n\r\n";

std::string Details(const std::vector<std::string>& not_restored, const std::vector<std::string>& programs_run) {
  std::string text;
  if (!not_restored.empty()) {
    text += kBreak + "No se han podido restaurar estos ficheros (es posible que estén en uso); "
                     "cierre los programas que los usen y vuelva a instalar la actualización:";
    for (const auto& path : not_restored) text += "\r\n" + path;
  }
  if (!programs_run.empty()) {
    text += kBreak + "Estos programas ya se habían ejecutado y lo que hicieron no se puede deshacer:";
    for (const auto& path : programs_run) text += "\r\n" + path;
  }
  return text;
}

}  // namespace

std::string UndoneAfterErrorText(const std::vector<std::string>& not_restored,
                                 const std::vector<std::string>& programs_run) {
  return "La actualización no ha podido terminar. Se ha restaurado la versión anterior del programa." +
         Details(not_restored, programs_run);
}

std::string UndoneAtStartText(const std::string& product_folder, const std::vector<std::string>& not_restored,
                              const std::vector<std::string>& programs_run) {
  return "La actualización anterior de " + product_folder +
         " se interrumpió antes de terminar. Se ha restaurado la versión anterior del programa." +
         Details(not_restored, programs_run);
}

void ArmInstallJournal(ui::Ui& ui, const std::string& product_folder) {
  platform::BeginJournal(product_folder);
  ui.SetEndingWork([&ui](int status) {
    // Ending with nothing changed, or after the install completed, leaves nothing to undo.
    if (!platform::JournalPending()) return status;
    const platform::UndoResult undone = platform::UndoJournal();
    ui.MsgBox(UndoneAfterErrorText(undone.not_restored, undone.programs_run), ui::MsgIcon::Exclamation);
    return ui::kExitUndone;
  });
}

void CompleteInstallJournal() { platform::CompleteJournal(); }

void UndoUnfinishedInstalls(ui::Ui& ui) {
  for (const auto& undone : platform::UndoAbandonedJournals())
    ui.MsgBox(UndoneAtStartText(undone.product_folder, undone.not_restored, undone.programs_run),
              ui::MsgIcon::Exclamation);
}

}  // namespace shell
