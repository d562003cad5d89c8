/*
 * Builds the Spanish texts that report an undone install, and ties the install journal to the way
 * the program ends. ArmInstallJournal starts a journal for the product folder and registers an
 * ending step on the Ui. While the journal still holds changes, that step undoes them and shows
 * what could not be put back. CompleteInstallJournal is the call the install makes once its work
 * is done, before that step runs. UndoUnfinishedInstalls goes through the results for runs that
 * did not finish and shows a message for each. Details adds one titled section for each non-empty
 * list of an UndoResult, so a result with nothing to report adds no text.
 */
#include "shell/undo.h"

#include "platform/journal.h"

namespace shell {
namespace {

// A blank line between sections, written as CR LF pairs like every line break in these texts.
const std::string kBreak = "\r\n\r\n";

// Sections come in a fixed order: not restored, left as they were, programs already run, database
// data kept. Each is a blank line, a heading sentence, then one path per line. An empty result
// gives an empty string, so the caller's lead sentence stands alone. For example, one unrestored
// file plus one program run gives two sections, each opening with kBreak.
std::string Details(const platform::UndoResult& undone) {
  std::string text;
  if (!undone.not_restored.empty()) {
    text += kBreak + "No se han podido restaurar todavía estos ficheros (es posible que estén en uso); "
                     "se guarda su copia y se restaurarán la próxima vez que se inicie el instalador, "
                     "después de cerrar los programas que los usen:";
    for (const auto& path : undone.not_restored) text += "\r\n" + path;
  }
  if (!undone.left.empty()) {
    text += kBreak + "Estos ficheros se han dejado como estaban:";
    for (const auto& path : undone.left) text += "\r\n" + path;
  }
  if (!undone.programs_run.empty()) {
    text += kBreak + "Estos programas ya se habían ejecutado y lo que hicieron no se puede deshacer:";
    for (const auto& path : undone.programs_run) text += "\r\n" + path;
  }
  if (!undone.customer_data.empty()) {
    text += kBreak + "Los datos de la base de datos se conservan como los dejó su reparación:";
    for (const auto& path : undone.customer_data) text += "\r\n" + path;
  }
  return text;
}

// Fills only the two lists the vector overloads take; every other field keeps its default, so
// Details can show at most those two sections.
platform::UndoResult Result(const std::vector<std::string>& not_restored, const std::vector<std::string>& programs_run) {
  platform::UndoResult undone;
  undone.not_restored = not_restored;
  undone.programs_run = programs_run;
  return undone;
}

}  // namespace

// After an error ended this run: the fixed lead sentence, then whatever Details lists.
std::string UndoneAfterErrorText(const platform::UndoResult& undone) {
  return "La actualización no ha podido terminar. Se ha restaurado la versión anterior del programa." +
         Details(undone);
}

// At start, for an earlier run that was interrupted; the product folder from the result is named
// before the details.
std::string UndoneAtStartText(const platform::UndoResult& undone) {
  return "La actualización anterior de " + undone.product_folder +
         " se interrumpió antes de terminar. Se ha restaurado la versión anterior del programa." + Details(undone);
}

// Goes through Result so the text matches what the UndoResult overload builds from the same lists.
std::string UndoneAfterErrorText(const std::vector<std::string>& not_restored,
                                 const std::vector<std::string>& programs_run) {
  return UndoneAfterErrorText(Result(not_restored, programs_run));
}

// product_folder is set after Result, because Result leaves it at its default.
std::string UndoneAtStartText(const std::string& product_folder, const std::vector<std::string>& not_restored,
                              const std::vector<std::string>& programs_run) {
  platform::UndoResult undone = Result(not_restored, programs_run);
  undone.product_folder = product_folder;
  return UndoneAtStartText(undone);
}

std::string SetAsideText(const std::string& journal) {
  return "El registro de una actualización anterior no se puede leer y no se ha deshecho nada de él. "
         "Se ha apartado como:\r\n" + journal;
}

std::string FolderRefusedText(const std::string& why) {
  return "La carpeta de los registros de las actualizaciones no es segura:\r\n" + why +
         kBreak + "No se ha deshecho nada y no se puede instalar sin poder deshacer la instalación si no termina. "
                  "Un administrador debe borrar esa carpeta; el instalador la volverá a crear.";
}

std::string FolderSetAsideText(const std::string& why, const std::string& aside) {
  return "La carpeta de los registros de las actualizaciones no era segura:\r\n" + why + kBreak +
         "No se ha deshecho nada de lo que contenía. Se ha apartado como:\r\n" + aside + kBreak +
         "La instalación sigue con una carpeta nueva.";
}

// BeginJournal runs before the ending step is registered. The lambda holds ui by reference, so the
// Ui must outlive the program's ending.
void ArmInstallJournal(ui::Ui& ui, const std::string& product_folder) {
  platform::BeginJournal(product_folder);
  ui.SetEndingWork([&ui](int status) {
    // Ending with nothing changed, or after the install completed, leaves nothing to undo.
    if (!platform::JournalPending()) return status;
    const platform::UndoResult undone = platform::UndoJournal();
    // A non-empty set_aside means the journal could not be read; its path is named in place of an
    // undo report.
    ui.MsgBox(undone.set_aside.empty() ? UndoneAfterErrorText(undone) : SetAsideText(undone.set_aside),
              ui::MsgIcon::Exclamation);
    // Whatever status the run was ending with, an undo replaces it with kExitUndone.
    return ui::kExitUndone;
  });
}

// Call once the install's script and tail have run; the armed ending step checks JournalPending to
// decide whether to undo.
void CompleteInstallJournal() { platform::CompleteJournal(); }

void UndoUnfinishedInstalls(ui::Ui& ui) {
  // Each result of UndoAbandonedJournals gets one message. A refused journals' folder is reported
  // by itself and is not passed to the ordinary undo report.
  for (const auto& undone : platform::UndoAbandonedJournals()) {
    if (!undone.folder_refused.empty()) {
      if (!undone.folder_set_aside.empty()) {
        // Nothing that others could have written is followed; the install keeps its journal in
        // a new folder of its own.
        ui.MsgBox(FolderSetAsideText(undone.folder_refused, undone.folder_set_aside), ui::MsgIcon::Exclamation);
        continue;
      }
      // A folder that cannot be moved aside: an install without a journal could not be put
      // back, so the program ends before anything changes.
      ui.MsgBox(FolderRefusedText(undone.folder_refused), ui::MsgIcon::Critical);
      // Ends with kExitAfterMessage after the critical box, before the install changes anything.
      ui.End(ui::kExitAfterMessage);
    }
    // A readable journal that was undone gets the at-start report; one set aside because it could
    // not be read gets its path named.
    ui.MsgBox(undone.set_aside.empty() ? UndoneAtStartText(undone) : SetAsideText(undone.set_aside),
              ui::MsgIcon::Exclamation);
  }
}

}  // namespace shell
