// The engine over mdbtools (libmdb reads catalogue, table definitions and rows; libmdbsql parses
// the SELECT statements). The library only reads: the engine never writes to a database, and it
// cannot check a database password, so the connect text reaches it and goes no further.
//
// libmdb reports faults by writing text to stderr and returning NULL, or, for damaged rows and
// pages, only by writing text. Every call into it therefore runs with its output caught: the
// text never reaches the terminal, and any text at all counts as a fault of that call.

// The host's prelude first (GLib on Linux; see src/db/CMakeLists.txt), then mdbtools, which
// brings GLib's pointer arrays: GLib's own on Linux, the library's small stand-in on Windows.
#include "db/mdb_prelude.h"

#include <mdbsql.h>
#include <mdbtools.h>

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "db/connection.h"
#include "db/engine.h"
#include "platform/error_output.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace db {
namespace {

// Catches what libmdb writes to the standard error stream while it lives.
class LibraryOutput {
 public:
  // True when the library has written anything so far.
  bool Any() { return capture_.Any(); }
  std::string Text() { return capture_.Text(); }

 private:
  platform::ErrorOutputCapture capture_;
};

std::string Quoted(const std::string& name) { return "'" + name + "'"; }

EngineError FileNotFound(const std::string& path) {
  return {kErrDbFileNotFound, "No se encuentra el archivo " + Quoted(path) + "."};
}
EngineError Damaged(const std::string& path) {
  return {kErrDbDamaged, "No se puede abrir la base de datos " + Quoted(path) +
                             ": puede que el archivo esté dañado."};
}
EngineError DamagedDefinition(const std::string& table) {
  return {kErrDbDamaged, "La definición de la tabla " + Quoted(table) + " está dañada."};
}
EngineError DamagedData(const std::string& table) {
  return {kErrDbDamaged, "Los datos de la tabla " + Quoted(table) + " están dañados."};
}

// The engine's error list, shared by the engine and everything it opened.
class ErrorList {
 public:
  void Clear() { errors_.clear(); }
  void Add(EngineError e) { errors_.push_back(std::move(e)); }
  bool Empty() const { return errors_.empty(); }
  const std::vector<EngineError>& All() const { return errors_; }
  // Raises the first error of the list.
  [[noreturn]] void Raise() const { platform::Raise(errors_.front().number, errors_.front().description); }
  [[noreturn]] void Fail(EngineError e) {
    errors_ = {std::move(e)};
    Raise();
  }

 private:
  std::vector<EngineError> errors_;
};

// An open libmdb handle, closed when dropped.
struct Handle {
  MdbHandle* mdb = nullptr;
  explicit Handle(MdbHandle* m = nullptr) : mdb(m) {}
  ~Handle() { Reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  void Reset() {
    if (mdb) {
      LibraryOutput quiet;
      mdb_close(mdb);
    }
    mdb = nullptr;
  }
};

struct TableDef {
  MdbTableDef* def = nullptr;
  ~TableDef() {
    if (def) mdb_free_tabledef(def);
  }
};

// Reads a table's definition and columns; false when either is damaged.
bool ReadDefinition(MdbCatalogEntry* entry, TableDef& table, LibraryOutput& output) {
  table.def = mdb_read_table(entry);
  if (!table.def) return false;
  return mdb_read_columns(table.def) != nullptr && !output.Any();
}

// Reads every row of a table (memo values included); false when the data is damaged.
bool ReadAllRows(MdbHandle* mdb, MdbTableDef* table, LibraryOutput& output) {
  std::vector<std::vector<char>> values(table->num_cols, std::vector<char>(mdb->bind_size));
  std::vector<int> lengths(table->num_cols);
  for (unsigned int i = 0; i < table->num_cols; ++i)
    mdb_bind_column(table, static_cast<int>(i + 1), values[i].data(), &lengths[i]);
  mdb_rewind_table(table);
  while (mdb_fetch_row(table)) {
  }
  return !output.Any();
}

bool IsTable(const MdbCatalogEntry* entry) { return entry->object_type == MDB_TABLE; }

std::vector<MdbCatalogEntry*> Entries(GPtrArray* catalog) {
  std::vector<MdbCatalogEntry*> out;
  for (guint i = 0; i < catalog->len; ++i)
    out.push_back(static_cast<MdbCatalogEntry*>(g_ptr_array_index(catalog, i)));
  return out;
}

// The file behind a database path, or the engine's error for it.
std::string HostFile(const std::string& path, ErrorList& errors) {
  std::string host;
  try {
    host = platform::LibraryPath(path);
    if (platform::GetAttributes(path) & platform::kAttrDirectory) errors.Fail(FileNotFound(path));
  } catch (const platform::RuntimeError& e) {
    if (!errors.Empty()) throw;
    if (e.number() == platform::kErrFileNotFound) errors.Fail(FileNotFound(path));
    errors.Fail({kErrDbInvalidPath, Quoted(path) + " no es una ruta válida."});
  }
  return host;
}

// The engine must be able to take part in the database's lock file. A folder in its place, a
// lock file it cannot read, or one that does not hold whole user entries (32 bytes of computer
// name and 32 of user name each) is what a program that stopped while holding the database
// leaves behind: the open fails until it is gone, and the recovery removes a stale lock file.
void CheckLockFile(const std::string& path, ErrorList& errors) {
  const std::string lock = LockFilePath(path);
  bool usable = true;
  try {
    int attributes = platform::GetAttributes(lock);
    usable = !(attributes & platform::kAttrDirectory) && platform::ReadFileBytes(lock).size() % 64 == 0;
  } catch (const platform::RuntimeError& e) {
    usable = e.number() == platform::kErrFileNotFound;  // no lock file: nobody holds it
  }
  if (!usable) errors.Fail({kErrDbLocked, "No se pudo bloquear el archivo " + Quoted(lock) + "."});
}

// Opens the file and checks its header page; raises the engine's error when it cannot.
MdbHandle* OpenFile(const std::string& host, const std::string& path, ErrorList& errors) {
  MdbHandle* mdb;
  {
    LibraryOutput quiet;
    mdb = mdb_open(host.c_str(), MDB_NOFLAGS);
  }
  if (!mdb) errors.Fail({kErrDbFormat, "Formato de base de datos " + Quoted(path) + " no reconocido."});
  return mdb;
}

// Reads the catalogue; null when it is damaged.
GPtrArray* ReadCatalogue(MdbHandle* mdb, int type, LibraryOutput& output) {
  GPtrArray* catalog = mdb_read_catalog(mdb, type);
  if (!catalog || catalog->len == 0 || output.Any()) return nullptr;
  return catalog;
}

// ---- Statements ----

enum class Truth { False, True, Unknown };

Truth Not(Truth t) { return t == Truth::Unknown ? t : t == Truth::True ? Truth::False : Truth::True; }

// One row being tested: its fields as libmdb cracked them.
struct CurrentRow {
  MdbHandle* mdb;
  MdbTableDef* table;
  std::vector<MdbField> fields;

  int Index(const MdbColumn* col) const {
    for (unsigned int i = 0; i < table->num_cols; ++i)
      if (g_ptr_array_index(table->columns, i) == col) return static_cast<int>(i);
    return -1;
  }
  bool IsNull(int index) const {
    auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, index));
    return col->col_type != MDB_BOOL && fields[index].is_null;
  }
  std::string Text(int index) const {
    auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, index));
    char* s = mdb_col_to_string(mdb, mdb->pg_buf, fields[index].start, col->col_type, fields[index].siz);
    std::string out = s ? s : "";
    g_free(s);
    return out;
  }
};

std::string Literal(const MdbSargNode* node) {
  if (node->val_type == MDB_TEXT) return node->value.s;
  if (node->val_type == MDB_INT) return std::to_string(node->value.i);
  return std::to_string(node->value.d);
}

// The condition as the products' engine reads it: a comparison with a Null value is unknown
// (so the row is left out), and text compares without regard to case.
Truth Evaluate(const MdbSargNode* node, const CurrentRow& row) {
  if (!node) return Truth::True;
  switch (node->op) {
    case MDB_AND: {
      Truth a = Evaluate(node->left, row), b = Evaluate(node->right, row);
      if (a == Truth::False || b == Truth::False) return Truth::False;
      return a == Truth::True && b == Truth::True ? Truth::True : Truth::Unknown;
    }
    case MDB_OR: {
      Truth a = Evaluate(node->left, row), b = Evaluate(node->right, row);
      if (a == Truth::True || b == Truth::True) return Truth::True;
      return a == Truth::False && b == Truth::False ? Truth::False : Truth::Unknown;
    }
    case MDB_NOT:
      return Not(Evaluate(node->left, row));
    default:
      break;
  }
  if (!node->col) return node->value.i ? Truth::True : Truth::False;  // literal against literal
  int index = row.Index(node->col);
  if (index < 0) return Truth::Unknown;
  bool null = row.IsNull(index);
  if (node->op == MDB_ISNULL) return null ? Truth::True : Truth::False;
  if (node->op == MDB_NOTNULL) return null ? Truth::False : Truth::True;
  if (null) return Truth::Unknown;
  int type = node->col->col_type;
  if (type != MDB_TEXT && type != MDB_MEMO) {
    auto& field = const_cast<MdbField&>(row.fields[index]);
    return mdb_test_sarg(row.mdb, node->col, const_cast<MdbSargNode*>(node), &field) ? Truth::True
                                                                                      : Truth::False;
  }
  std::string value = platform::UpperCase(row.Text(index));
  std::string literal = platform::UpperCase(Literal(node));
  int c = value.compare(literal);
  bool result = false;
  switch (node->op) {
    case MDB_EQUAL: result = c == 0; break;
    case MDB_NEQ: result = c != 0; break;
    case MDB_LT: result = c < 0; break;
    case MDB_GT: result = c > 0; break;
    case MDB_LTEQ: result = c <= 0; break;
    case MDB_GTEQ: result = c >= 0; break;
    case MDB_LIKE:
    case MDB_ILIKE: result = mdb_like_cmp(value.data(), literal.data()) != 0; break;
    default: result = false;
  }
  return result ? Truth::True : Truth::False;
}

int CountUnknownNames(MdbSargNode* node) {
  if (!node) return 0;
  int n = CountUnknownNames(node->left) + CountUnknownNames(node->right);
  if (mdb_is_relational_op(node->op) && node->parent && !node->col) ++n;
  return n;
}

bool StartsWithSelect(const std::string& sql) {
  std::size_t i = sql.find_first_not_of(" \t\r\n");
  return i != std::string::npos && platform::UpperCase(sql.substr(i, 6)) == "SELECT" &&
         (i + 6 >= sql.size() || std::string(" \t\r\n*").find(sql[i + 6]) != std::string::npos);
}

// The rows a statement returned, read in full when it ran.
class MaterialRecordset : public Recordset {
 public:
  struct ColumnInfo {
    std::string name;
    int type;
  };
  MaterialRecordset(ErrorList& errors, std::vector<ColumnInfo> columns,
                    std::vector<std::vector<std::optional<std::string>>> rows)
      : errors_(errors), columns_(std::move(columns)), rows_(std::move(rows)) {}

  long RecordCount() const override { return static_cast<long>(rows_.size()); }
  std::optional<std::string> FieldValue(const std::string& field) const override {
    std::size_t i = Find(field);
    if (rows_.empty()) errors_.Fail({kErrNoCurrentRecord, "No hay ningún registro activo."});
    return rows_.front()[i];
  }
  int FieldType(const std::string& field) const override { return columns_[Find(field)].type; }

 private:
  std::size_t Find(const std::string& field) const {
    for (std::size_t i = 0; i < columns_.size(); ++i)
      if (platform::EqualNoCase(columns_[i].name, field)) return i;
    errors_.Fail({kErrItemNotFound, "Elemento no encontrado en esta colección."});
  }

  ErrorList& errors_;
  std::vector<ColumnInfo> columns_;
  std::vector<std::vector<std::optional<std::string>>> rows_;
};

// A statement's working state in libmdbsql, released in every case. The statement borrows the
// database's handle and gives it back.
struct Statement {
  MdbSQL* sql;
  MdbSargNode* where = nullptr;
  explicit Statement(MdbHandle* mdb) : sql(mdb_sql_init()) { sql->mdb = mdb; }
  ~Statement() {
    if (where) mdb_sql_free_tree(where);
    sql->mdb = nullptr;
    mdb_sql_exit(sql);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
};

class MdbDatabase : public Database {
 public:
  MdbDatabase(ErrorList& errors, MdbHandle* mdb, std::string path)
      : errors_(errors), handle_(mdb), path_(std::move(path)) {}

  void Close() override { handle_.Reset(); }

  std::unique_ptr<Recordset> OpenRecordset(const std::string& text, int /*type*/) override {
    errors_.Clear();
    MdbHandle* mdb = Open();
    // Only SELECT: the library's other commands would open or drop databases of their own.
    if (!StartsWithSelect(text)) errors_.Fail({kErrBadStatement, "Instrucción SQL no válida o no admitida."});
    LibraryOutput output;
    Statement st(mdb);
    if (!mdb_sql_run_query(st.sql, text.c_str())) FailStatement(output.Text());
    MdbTableDef* table = st.sql->cur_table;
    st.where = table->sarg_tree;  // the engine evaluates the condition itself
    table->sarg_tree = nullptr;
    if (int unknown = CountUnknownNames(st.where))
      errors_.Fail({kErrTooFewParameters, "Pocos parámetros. Se esperaba " + std::to_string(unknown) + "."});

    std::vector<MaterialRecordset::ColumnInfo> columns;
    std::vector<int> index;
    for (unsigned int i = 0; i < st.sql->num_columns; ++i) {
      auto* sc = static_cast<MdbSQLColumn*>(g_ptr_array_index(st.sql->columns, i));
      for (unsigned int k = 0; k < table->num_cols; ++k) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, k));
        if (!g_ascii_strcasecmp(col->name, sc->name)) {
          columns.push_back({col->name, col->col_type});
          index.push_back(static_cast<int>(k));
          break;
        }
      }
    }
    if (columns.size() != st.sql->num_columns) errors_.Fail(DamagedDefinition(table->name));

    std::vector<std::vector<std::optional<std::string>>> rows;
    CurrentRow row{mdb, table, std::vector<MdbField>(table->num_cols)};
    while ((st.sql->limit < 0 || static_cast<long>(rows.size()) < st.sql->limit) && mdb_fetch_row(table)) {
      int start = 0;
      std::size_t size = 0;
      if (mdb_find_row(mdb, static_cast<int>(table->cur_row) - 1, &start, &size) != 0) continue;
      if (mdb_crack_row(table, start & 0x1FFF, size, row.fields.data()) < 0) continue;
      if (Evaluate(st.where, row) != Truth::True) continue;
      std::vector<std::optional<std::string>> values;
      for (std::size_t i = 0; i < columns.size(); ++i) {
        if (row.IsNull(index[i])) values.emplace_back(std::nullopt);
        else values.emplace_back(static_cast<const char*>(g_ptr_array_index(st.sql->bound_values, i)));
      }
      rows.push_back(std::move(values));
    }
    if (output.Any()) errors_.Fail(DamagedData(table->name));
    return std::make_unique<MaterialRecordset>(errors_, std::move(columns), std::move(rows));
  }

  std::string TableDefFieldName(const std::string& table_name, const std::string& field) override {
    errors_.Clear();
    MdbHandle* mdb = Open();
    LibraryOutput output;
    GPtrArray* catalog = ReadCatalogue(mdb, MDB_TABLE, output);
    if (!catalog) errors_.Fail(Damaged(path_));
    for (MdbCatalogEntry* entry : Entries(catalog)) {
      if (!IsTable(entry) || !platform::EqualNoCase(entry->object_name, table_name)) continue;
      TableDef table;
      if (!ReadDefinition(entry, table, output)) errors_.Fail(DamagedDefinition(entry->object_name));
      for (unsigned int k = 0; k < table.def->num_cols; ++k) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table.def->columns, k));
        if (platform::EqualNoCase(col->name, field)) return col->name;
      }
      break;
    }
    errors_.Fail({kErrItemNotFound, "Elemento no encontrado en esta colección."});
  }

 private:
  MdbHandle* Open() {
    if (!handle_.mdb) errors_.Fail({kErrObjectClosed, "El objeto no es válido o ya no está definido."});
    return handle_.mdb;
  }

  // A statement the library could not run: name the reason from what it wrote.
  [[noreturn]] void FailStatement(const std::string& said) {
    const std::string not_table = " is not a table in this database";
    std::size_t at = said.find(not_table);
    if (at != std::string::npos) {
      std::size_t from = said.rfind('\n', at);
      from = from == std::string::npos ? 0 : from + 1;
      errors_.Fail({kErrNoSuchTable, "No se encuentra la tabla o consulta de entrada " +
                                         Quoted(said.substr(from, at - from)) + "."});
    }
    if (said.find("Column ") != std::string::npos && said.find(" not found") != std::string::npos)
      errors_.Fail({kErrTooFewParameters, "Pocos parámetros. Se esperaba 1."});
    if (said.find("Could not read columns") != std::string::npos) errors_.Fail(Damaged(path_));
    errors_.Fail({kErrBadStatement, "Instrucción SQL no válida o no admitida."});
  }

  ErrorList& errors_;
  Handle handle_;
  std::string path_;
};

class MdbEngine : public Engine {
 public:
  // The catalogue and the definitions of the user's tables are read at once, so that a damaged
  // database fails here, where the recovery can act, rather than half-way through a script.
  std::unique_ptr<Database> OpenDatabase(const std::string& path, bool /*exclusive*/, bool /*read_only*/,
                                         const std::string& /*connect*/) override {
    errors_.Clear();
    std::string host = HostFile(path, errors_);
    CheckLockFile(path, errors_);
    Handle handle(OpenFile(host, path, errors_));
    LibraryOutput output;
    GPtrArray* catalog = ReadCatalogue(handle.mdb, MDB_ANY, output);
    if (!catalog) errors_.Fail(Damaged(path));
    for (MdbCatalogEntry* entry : Entries(catalog)) {
      if (!IsTable(entry) || !mdb_is_user_table(entry)) continue;
      TableDef table;
      if (!ReadDefinition(entry, table, output)) errors_.Fail(Damaged(path));
    }
    auto db = std::make_unique<MdbDatabase>(errors_, handle.mdb, path);
    handle.mdb = nullptr;
    return db;
  }

  // The library cannot rewrite a file, so the repair is a full read: catalogue, every table's
  // definition and every row. Each fault met becomes an error of the list (the read goes on
  // with the next table); a file that reads through counts as repaired and is left as it was.
  void RepairDatabase(const std::string& path) override {
    errors_.Clear();
    Handle handle(OpenFile(HostFile(path, errors_), path, errors_));
    GPtrArray* catalog;
    {
      LibraryOutput output;
      catalog = ReadCatalogue(handle.mdb, MDB_ANY, output);
      if (!catalog) errors_.Fail(Damaged(path));
    }
    for (MdbCatalogEntry* entry : Entries(catalog)) {
      if (!IsTable(entry)) continue;
      LibraryOutput output;
      TableDef table;
      if (!ReadDefinition(entry, table, output)) {
        errors_.Add(DamagedDefinition(entry->object_name));
        continue;
      }
      if (!ReadAllRows(handle.mdb, table.def, output)) errors_.Add(DamagedData(entry->object_name));
    }
    if (!errors_.Empty()) errors_.Raise();
  }

  const std::vector<EngineError>& Errors() const override { return errors_.All(); }

 private:
  ErrorList errors_;
};

Engine* installed_engine = nullptr;

}  // namespace

Engine& DBEngine() {
  if (installed_engine) return *installed_engine;
  static MdbEngine engine;
  return engine;
}

Engine* SetDBEngine(Engine* engine) {
  Engine* previous = installed_engine;
  installed_engine = engine;
  return previous;
}

}  // namespace db
