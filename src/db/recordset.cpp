/*
 * Wraps the connection's Database for two reads: opening a dynaset, which raises on a closed
 * connection, and a column test that turns every failure into false.
 */
#include "db/recordset.h"

#include <exception>

#include "platform/errors.h"

namespace db {

void OpenDynaset(DbConnection& connection, std::unique_ptr<Recordset>& recordset, const std::string& sql) {
  if (!connection.Database) platform::Raise(platform::kErrObjectNotSet);
  recordset = connection.Database->OpenRecordset(sql, kOpenDynaset);
}

bool FieldExists(DbConnection& connection, const std::string& table, const std::string& field) {
  if (!connection.Database) return false;
  try {
    // The lookup's result is unused, because only whether it throws matters.
    connection.Database->TableDefFieldName(table, field);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace db
