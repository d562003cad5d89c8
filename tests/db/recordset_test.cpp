/*
 * Puts one database on D: holding EMPRESAS (five rows, among them a lower-case dem and a Null
 * identifier), an ARTICULOS with no records and NOTAS with two, and opens a connection to it
 * before each test. The tests go through the fixture's Open and FailureOf helpers to check answers
 * about fields, record counts and filters, field types on empty results, and the numbered errors
 * failing statements raise. FailureOf also requires each failure to leave exactly one entry in the
 * engine's error collection.
 */
#include "db/recordset.h"

#include <gtest/gtest.h>

#include "db/connection.h"
#include "db/fixtures.h"
#include "kit/scripted_front_end.h"
#include "kit/test_machine.h"
#include "platform/errors.h"

namespace {

using testdb::Articulos;
using testdb::Empresas;

const std::string kDb = "D:\\Datos\\CMC00100.MDB";

class Recordsets : public ::testing::Test {
 protected:
  void SetUp() override {
    machine.AddDrive('D');
    testdb::PutDatabase(machine, kDb,
                        {Empresas({"DEM", "dem", std::nullopt, "001", "002"}), Articulos(true, true),
                         {"NOTAS", {{"N", testdb::ColType::Long}, {"TEXTO", testdb::ColType::Memo}},
                          {{"1", "Pedido urgente"}, {"2", std::nullopt}}}});
    db::OpenConnection(t.ui, connection, kDb);
    // Stops the test when the database did not open, so later tests never use a null connection.
    ASSERT_TRUE(connection.Database);
  }
  std::unique_ptr<db::Recordset> Open(const std::string& sql) {
    std::unique_ptr<db::Recordset> rs;
    db::OpenDynaset(connection, rs, sql);
    return rs;
  }
  // Returns the failure's number, or 0 when the statement opened; the engine's error list must
  // hold that one error, with the same number.
  int FailureOf(const std::string& sql) {
    try {
      Open(sql);
    } catch (const platform::RuntimeError& e) {
      EXPECT_EQ(db::DBEngine().Errors().size(), 1u);
      EXPECT_EQ(db::DBEngine().Errors().front().number, e.number());
      return e.number();
    }
    return 0;
  }
  testkit::TestMachine machine;
  testkit::TestUi t;
  db::DbConnection connection;
};

TEST_F(Recordsets, FieldExistsAnswersFromTheDefinition) {
  struct Case {
    const char* table;
    const char* field;
    bool exists;
  } cases[] = {
      {"ARTICULOS", "ID_TIPOARTICULO", true},   // the table holds no record
      {"articulos", "Id_TipoArticulo", true},   // names without regard to case
      {"ARTICULOS", "PRECIO", false},
      {"FACTURAS", "CODIGO", false},
      {"NOTAS", "TEXTO", true},
  };
  for (const auto& c : cases) EXPECT_EQ(db::FieldExists(connection, c.table, c.field), c.exists) << c.table << "." << c.field;
  db::CloseConnection(t.ui, connection);
  // After CloseConnection the question is answered false, with no error and no message box.
  EXPECT_FALSE(db::FieldExists(connection, "ARTICULOS", "CODIGO"));
  EXPECT_TRUE(t.front.boxes().empty());
}

// Comparisons ignore case and leave Null out: "<> 'DEM'" keeps 001 and 002, "= 'Dem'" matches DEM
// and dem, and "not = '001'" keeps DEM, dem and 002 for 3.
TEST_F(Recordsets, StatementsReturnTheMatchingRecords) {
  struct Case {
    const char* sql;
    long count;
    std::optional<std::string> first_id;  // ID_EMPRESA of the current record
  } cases[] = {
      {"select * from EMPRESAS", 5, "DEM"},
      {"select * from EMPRESAS where ID_EMPRESA = 'ZZZ'", 0, std::nullopt},
      // A Null identifier and any spelling of DEM are left out.
      {"select * from EMPRESAS where ID_EMPRESA <> 'DEM'", 2, "001"},
      {"select * from empresas where id_empresa = 'Dem'", 2, "DEM"},
      {"select * from EMPRESAS where ID_EMPRESA is null", 1, std::nullopt},
      {"select * from EMPRESAS where not ID_EMPRESA = '001'", 3, "DEM"},
  };
  for (const auto& c : cases) {
    auto rs = Open(c.sql);
    EXPECT_EQ(rs->RecordCount(), c.count) << c.sql;
    // FieldValue is read only when there is a current record, since an empty result raises an
    // error (shown below).
    if (c.count) {
      EXPECT_EQ(rs->FieldValue("id_empresa"), c.first_id) << c.sql;
    }
  }
}

TEST_F(Recordsets, EmptyResultStillDescribesItsFields) {
  auto rs = Open("SELECT * FROM ARTICULOS WHERE CODIGO = ''");
  EXPECT_EQ(rs->RecordCount(), 0);
  EXPECT_EQ(rs->FieldType("DESCRIPCION"), db::kTypeMemo);
  EXPECT_EQ(rs->FieldType("CODIGO"), db::kTypeText);
  EXPECT_EQ(rs->FieldType("id_tipoarticulo"), db::kTypeLong);
  // No current record, so reading a value raises an error even though the field's type is known.
  EXPECT_THROW(rs->FieldValue("CODIGO"), platform::RuntimeError);

  auto notes = Open("select * from NOTAS where N = 1");
  ASSERT_EQ(notes->RecordCount(), 1);
  EXPECT_EQ(notes->FieldValue("TEXTO"), "Pedido urgente");
  try {
    notes->FieldType("PRECIO");
    ADD_FAILURE() << "a missing field has a type";
  } catch (const platform::RuntimeError& e) {
    EXPECT_EQ(e.number(), db::kErrItemNotFound);
  }
}

// A column that is not in the table, as CIF, is taken as a parameter, so its failure is too few
// parameters; a statement that is not a select is refused as a bad statement.
TEST_F(Recordsets, FailuresReachTheCaller) {
  struct Case {
    const char* sql;
    int number;
  } cases[] = {
      {"select * from FACTURAS", db::kErrNoSuchTable},
      {"select * from EMPRESAS where CIF = 'B1'", db::kErrTooFewParameters},
      {"select CIF from EMPRESAS", db::kErrTooFewParameters},
      {"select * from", db::kErrBadStatement},
      {"delete from EMPRESAS", db::kErrBadStatement},
      {"connect to /etc/passwd", db::kErrBadStatement},
  };
  ::testing::internal::CaptureStderr();
  for (const auto& c : cases) EXPECT_EQ(FailureOf(c.sql), c.number) << c.sql;
  // Failures reach the caller as errors and write nothing to standard error.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // The connection is still good after each failure.
  EXPECT_EQ(Open("select * from NOTAS")->RecordCount(), 2);
}

}  // namespace
