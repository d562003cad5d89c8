// Connections to the product's databases and the recovery when one cannot be opened.
#pragma once

#include <memory>
#include <string>

#include "db/engine.h"
#include "ui/ui.h"

namespace db {

// One open database, owned by the operation that opened it; dropping it closes the file.
struct DbConnection {
  std::unique_ptr<db::Database> Database;  // null while not open
};

// The one password of every product database (a runtime setting, never shown or logged).
std::string DbPassword();

// Opens the database at a Windows path, shared and writable, with the password. An empty path
// does nothing. A failure goes to RecoverOpenFailure, which returns only with the connection
// open, ends the program, or lets a failure of its own (backup copy, second open) through.
void OpenConnection(ui::Ui& ui, DbConnection& connection, const std::string& path);

// Closes the connection (never fails) and lets the window process its messages once.
void CloseConnection(ui::Ui& ui, DbConnection& connection);

// The lock file beside a database: the path less its last four characters, plus ".ldb".
std::string LockFilePath(const std::string& path);
// The numbered backup: the path less its last four characters, "_AR", the number, ".mdb".
std::string BackupPath(const std::string& path, int number);

// Tells the user that a database could not be opened and, if the user agrees, removes a stale
// lock file, keeps a numbered copy, repairs the file and opens it again.
void RecoverOpenFailure(ui::Ui& ui, DbConnection& connection, const std::string& path);

// Asks before repairing; true when the engine repaired the file.
bool ConfirmAndRepair(ui::Ui& ui, const std::string& path);

}  // namespace db
