// Reading records and testing columns on an open connection; nothing here writes to a database.
#pragma once

#include <memory>
#include <string>

#include "db/connection.h"
#include "db/engine.h"

namespace db {

// Opens a dynaset with a SELECT statement and hands it to the caller (replacing, and so
// releasing, what the caller held). Every failure (a closed connection, a missing table, a
// statement the engine does not take) raises to the caller.
void OpenDynaset(DbConnection& connection, std::unique_ptr<Recordset>& recordset, const std::string& sql);

// True when the database has that table with that column (names compared without regard to
// case). Answers from the table definition, so an empty table answers too. Never fails.
bool FieldExists(DbConnection& connection, const std::string& table, const std::string& field);

}  // namespace db
