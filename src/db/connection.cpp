#include "db/connection.h"

#include <cstdint>
#include <exception>
#include <limits>

#include "deploy/fs_helpers.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/journal.h"

namespace db {
namespace {

const std::string kCrLf = ui::kCrLf;

std::string CutExtension(const std::string& path) {
  return path.size() >= 4 ? path.substr(0, path.size() - 4) : std::string();
}

// Steps 3 and 4 of the open: the connect text carries the password to the engine and goes no
// further (the engine keeps it out of every error it reports).
void OpenDatabaseNow(DbConnection& connection, const std::string& path) {
  std::string connect = ";pwd=" + DbPassword();
  connection.Database = DBEngine().OpenDatabase(path, /*exclusive=*/false, /*read_only=*/false, connect);
}

}  // namespace

std::string DbPassword() { return platform::RuntimeSetting("INSTALAR_CLAVE_BDD"); }

void OpenConnection(ui::Ui& ui, DbConnection& connection, const std::string& path) {
  if (path.empty()) return;
  bool failed = false;
  try {
    OpenDatabaseNow(connection, path);
  } catch (const std::exception&) {
    // Whatever the engine's reason, the recovery looks at the file itself.
    failed = true;
  }
  if (failed) RecoverOpenFailure(ui, connection, path);
}

void CloseConnection(ui::Ui& ui, DbConnection& connection) {
  try {
    if (connection.Database) connection.Database->Close();
  } catch (const std::exception&) {
  }
  connection.Database.reset();
  ui.DoEvents();
}

std::string LockFilePath(const std::string& path) { return CutExtension(path) + ".ldb"; }

std::string BackupPath(const std::string& path, int number) {
  return CutExtension(path) + "_AR" + std::to_string(number) + ".mdb";
}

void RecoverOpenFailure(ui::Ui& ui, DbConnection& connection, const std::string& path) {
  const std::string opening = "Se ha producido un error al abrir la base de datos" + kCrLf + kCrLf +
                              path + kCrLf + kCrLf;
  const std::string server = "Para reparar la base de datos, cierre todos los programas en los ordenadores" +
                             kCrLf + kCrLf + "y abra sólo el programa en el SERVIDOR.";
  if (!deploy::FileExists(path)) {
    ui.MsgBox(opening + "Puede que este dañada o no exista." + kCrLf +
              "Póngase en contacto con el servicio de soporte al programa." + kCrLf +
              "El programa se cerrará.");
    ui.End(ui::kExitAfterMessage);
  }
  if (ui.MsgBox(opening + "Puede que este dañada." + kCrLf + kCrLf + server + kCrLf + kCrLf +
                    "¿Desea intentar que el programa repare la base de datos?",
                ui::MsgIcon::Question, ui::MsgButtons::YesNo) != ui::MsgResult::Yes) {
    ui.End(ui::kExitAfterMessage);
  }

  // From here on the steps change the customer's data, not the product: an undo leaves them.
  const platform::CustomerDataSteps customer_data;
  ui.SetScreenPointer(ui::MousePointer::Hourglass);
  const std::string lock = LockFilePath(path);
  if (deploy::FileExists(lock)) {
    deploy::RemoveFile(ui, lock);
    if (deploy::FileExists(lock)) {
      ui.MsgBox("No se puede reparar." + kCrLf + kCrLf +
                "La base de datos está bloqueada por algún ordenador." + kCrLf + kCrLf + server);
      ui.End(ui::kExitAfterMessage);
    }
  }

  // The counter is a 16-bit signed number: past 32767 it overflows, and the open fails.
  std::int16_t number = 1;
  while (deploy::FileExists(BackupPath(path, number))) {
    if (number == std::numeric_limits<std::int16_t>::max()) platform::Raise(platform::kErrOverflow);
    ++number;
  }
  deploy::CopyReplacing(path, BackupPath(path, number));
  ui.SetScreenPointer(ui::MousePointer::Default);

  if (ConfirmAndRepair(ui, path)) {
    OpenDatabaseNow(connection, path);  // not trapped: a second failure goes to the caller
    return;
  }
  ui.MsgBox("No se ha podido solucionar el problema." + kCrLf + kCrLf +
            "Póngase en contacto con el servicio de soporte al programa." + kCrLf + kCrLf +
            "El programa se cerrará.");
  ui.End(ui::kExitAfterMessage);
}

bool ConfirmAndRepair(ui::Ui& ui, const std::string& path) {
  if (ui.MsgBox("¿Desea reparar la base de datos?", ui::MsgIcon::None, ui::MsgButtons::YesNo) !=
      ui::MsgResult::Yes)
    return false;
  Engine& engine = DBEngine();
  try {
    engine.RepairDatabase(path);
  } catch (const std::exception&) {
    for (const auto& e : engine.Errors()) {
      ui.MsgBox("¡Falló Reparar!" + kCrLf + "Número de error: " + std::to_string(e.number) + " - " +
                e.description);
    }
    return false;
  }
  ui.MsgBox("Proceso terminado.", ui::MsgIcon::Information);
  return true;
}

}  // namespace db
