// The fixture writer is checked against mdbtools' own command-line readers, so the engine's
// tests stand on files that an independent reader takes for Jet 3 databases.
#include "db/mdb_writer.h"
#include "kit/host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace testdb {
namespace {

// mdbtools' readers are programs of the Linux host (under Wine, the host Wine runs on).
std::string RunTool(const std::string& command) {
  const testkit::LinuxCommandResult result = testkit::RunLinuxCommand(command);
  EXPECT_EQ(result.status, 0) << command << "\n" << result.output;
  return result.output;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct TempDir {
  std::string path;
  TempDir() {
    path = testkit::MakeTempFolder("mdbwriter");
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

std::string TypeName(const Column& c) {
  switch (c.type) {
    case ColType::Long: return "Long Integer";
    case ColType::Text: return "Text (" + std::to_string(c.size) + ")";
    case ColType::Memo: return "Memo/Hyperlink";
    default: return "?";
  }
}

TEST(MdbWriter, MdbtoolsReadsTablesColumnsAndRows) {
  Table many{"MUCHAS", {{"N", ColType::Long}, {"T", ColType::Text, 30}}, {}};
  for (int i = 0; i < 400; ++i) many.rows.push_back({std::to_string(i * 7 - 100), "fila " + std::to_string(i)});
  const std::vector<Table> tables = {
      {"EMPRESAS",
       {{"ID_EMPRESA", ColType::Text, 3}, {"NOMBRE", ColType::Text, 40}, {"ALTA", ColType::Long}},
       {{"DEM", "Demostración", "1"}, {"001", "Ñandú, S.L.", "-2147483648"}, {std::nullopt, std::nullopt, std::nullopt}}},
      {"ARTICULOS",
       {{"CODIGO", ColType::Text, 20}, {"DESCRIPCION", ColType::Memo}},
       {{"A1", "Gafas de sol con filtro €"}, {"A2", std::nullopt}}},
      {"VACIA", {{"X", ColType::Long}}, {}},
      many,
  };
  TempDir dir;
  const std::string fixture = dir.path + "/fixture.mdb";
  Layout layout = WriteJet3(fixture, tables);
  const std::string file = testkit::ServerPath(fixture);
  EXPECT_GT(layout.data_pages.at("MUCHAS").size(), 1u) << "rows should span several data pages";

  std::vector<std::string> names;
  for (const auto& t : tables) names.push_back(t.name);
  EXPECT_EQ(Lines(RunTool("mdb-tables -1 '" + file + "'")), names);

  for (const auto& t : tables) {
    std::string schema = RunTool("mdb-schema -T " + t.name + " '" + file + "' access");
    for (const auto& c : t.columns)
      EXPECT_NE(schema.find("[" + c.name + "]\t\t\t" + TypeName(c)), std::string::npos) << t.name << "." << c.name << "\n" << schema;

    std::vector<std::string> expected;
    for (const auto& row : t.rows) {
      std::string line;
      for (std::size_t i = 0; i < row.size(); ++i) line += (i ? "|" : "") + row[i].value_or("~");
      expected.push_back(line);
    }
    EXPECT_EQ(Lines(RunTool("mdb-export -H -Q -d '|' -0 '~' '" + file + "' " + t.name)), expected) << t.name;
  }
}

TEST(MdbWriter, RefusesRowsItCannotLayOut) {
  Table wide{"ANCHA", {{"T", ColType::Text, 255}}, {{std::string(255, 'x')}}};
  EXPECT_THROW(BuildJet3({wide}), std::invalid_argument);
  Table too_long{"LARGA", {{"T", ColType::Text, 3}}, {{"abcd"}}};
  EXPECT_THROW(BuildJet3({too_long}), std::invalid_argument);
}

}  // namespace
}  // namespace testdb
