// The database engine as the installer uses it: open a product database, close it, read records
// with a SELECT statement, look a column up in a table definition, repair a file, and the list of
// errors of the last failed call. Nothing else in the installer talks to the engine.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace db {

// Error numbers of the engine (the product databases' own engine numbers them this way).
enum EngineErrorNumber : int {
  kErrNoCurrentRecord = 3021,
  kErrDbFileNotFound = 3024,
  kErrDbInvalidPath = 3044,
  kErrDbDamaged = 3049,
  kErrDbLocked = 3050,
  kErrTooFewParameters = 3061,
  kErrNoSuchTable = 3078,
  kErrBadStatement = 3129,
  kErrItemNotFound = 3265,
  kErrDbFormat = 3343,
  kErrObjectClosed = 3420,
};

// Type codes of fields.
enum FieldType : int {
  kTypeLong = 4,
  kTypeText = 10,
  kTypeMemo = 12,
};

// Recordset types; the installer asks only for dynasets.
constexpr int kOpenDynaset = 2;

struct EngineError {
  int number;
  std::string description;
};

// The rows a statement returned. Its current record is the first one.
class Recordset {
 public:
  virtual ~Recordset() = default;
  // 0 when the statement returned no record.
  virtual long RecordCount() const = 0;
  // The value of a field of the current record as text; nothing when it is Null.
  virtual std::optional<std::string> FieldValue(const std::string& field) const = 0;
  // The field's type code (kTypeMemo for a memo field).
  virtual int FieldType(const std::string& field) const = 0;
};

// An open database. Dropping it closes the file.
class Database {
 public:
  virtual ~Database() = default;
  virtual void Close() = 0;
  virtual std::unique_ptr<Recordset> OpenRecordset(const std::string& sql, int type) = 0;
  // The name of a column of a table as its definition spells it; fails when the table or the
  // column does not exist. Names match without regard to case.
  virtual std::string TableDefFieldName(const std::string& table, const std::string& field) = 0;
};

// Every operation that fails throws platform::RuntimeError with the first engine error and
// leaves the whole list in Errors().
class Engine {
 public:
  virtual ~Engine() = default;
  virtual std::unique_ptr<Database> OpenDatabase(const std::string& path, bool exclusive,
                                                 bool read_only, const std::string& connect) = 0;
  virtual void RepairDatabase(const std::string& path) = 0;
  virtual const std::vector<EngineError>& Errors() const = 0;
};

// The engine of the process: the one over the machine's database library, unless another was
// put in its place (tests). It lives until the process ends.
Engine& DBEngine();
// Puts an engine in place of the default one (nullptr restores it); returns the previous one.
Engine* SetDBEngine(Engine* engine);

}  // namespace db
