// Product databases for the tests, written on a test machine.
#pragma once

#include <string>
#include <vector>

#include "db/mdb_writer.h"
#include "kit/test_machine.h"

namespace testdb {

// The general database's company list: ID_EMPRESA and a name.
inline Table Empresas(const std::vector<Value>& ids) {
  Table t{"EMPRESAS", {{"ID_EMPRESA", ColType::Text, 40}, {"NOMBRE", ColType::Text, 40}}, {}};
  for (const auto& id : ids) t.rows.push_back({id, "Empresa " + id.value_or("sin código")});
  return t;
}

// A company's article table: CODIGO, DESCRIPCION (memo or text), and ID_TIPOARTICULO if asked.
inline Table Articulos(bool memo_description, bool with_type, std::vector<Row> rows = {}) {
  Table t{"ARTICULOS",
          {{"CODIGO", ColType::Text, 20},
           {"DESCRIPCION", memo_description ? ColType::Memo : ColType::Text, 100}},
          std::move(rows)};
  if (with_type) {
    t.columns.push_back({"ID_TIPOARTICULO", ColType::Long});
    for (auto& r : t.rows) r.push_back("1");
  }
  return t;
}

// Writes a database at a Windows path of the machine (folders made as needed).
inline Layout PutDatabase(testkit::TestMachine& machine, const std::string& windows_path,
                          const std::vector<Table>& tables) {
  Layout layout;
  machine.WriteFile(windows_path, BuildJet3(tables, &layout));
  return layout;
}

// Overwrites the first byte of a page, so that it is no longer the kind of page it was.
inline void SpoilPage(testkit::TestMachine& machine, const std::string& windows_path, std::uint32_t page) {
  std::string bytes = machine.ReadFile(windows_path);
  bytes.at(page * kPageSize) = '\x07';
  machine.WriteFile(windows_path, bytes);
}

}  // namespace testdb
