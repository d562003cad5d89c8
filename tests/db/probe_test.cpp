/*
 * Builds a test machine per case (program file, route file, registry setting, general and company
 * databases), runs db::ProbeArticleLayout against it and checks either the layout number returned
 * or the single OK box the program ends with. The cases show the number follows the shape of the
 * company's ARTICULOS: 0 for a text description without ID_TIPOARTICULO, 1 for a memo without it,
 * and 2 whenever it is present. A route file is read only when ALBIRA.EXE exists, and then it
 * overrides the setting. The company is the first EMPRESAS row other than DEM, and its database is
 * CMC<id>00.MDB in the folder.
 */
#include "db/probe.h"

#include <gtest/gtest.h>

#include "db/fixtures.h"
#include "kit/scripted_front_end.h"
#include "kit/test_machine.h"
#include "platform/text.h"

namespace {

using testdb::Articulos;
using testdb::Empresas;
using testdb::Value;
using ui::MsgIcon;

const std::string kProgram = "C:\\PROGRAMAS\\ALBIRA\\ALBIRA.EXE";
const std::string kRoute = "C:\\PROGRAMAS\\ALBIRA\\ALBIRA_RUTA.txt";
const std::string kFolder = "D:\\Datos\\Albira";
// The message a run ends with when no folder is found: a route file without an exact marker at the
// start of a line, or no route file and no setting.
const std::string kNoRoute = "Error: No se ha encontrado la ruta a la base de datos de ALBIRA";

// A layout of 0 or more means the probe is expected to return it; -1 means the run ends with the
// message and icon instead.
struct Outcome {
  int layout = -1;  // or the program ends with this message
  std::string message;
  MsgIcon icon = MsgIcon::None;
};
Outcome Layout(int n) { return {n, {}, MsgIcon::None}; }
Outcome Ends(std::string message, MsgIcon icon = MsgIcon::None) { return {-1, std::move(message), icon}; }

struct ProbeCase {
  const char* name;
  std::optional<std::string> route;        // the route file's text, if there is one
  bool program;                            // ALBIRA.EXE is there
  std::string setting;                     // ALBIRA / BDD / RUTABDDCOMERCIAL
  std::string folder;                      // where the databases are
  std::string general;                     // file name of the general database, or none
  // ID_EMPRESA values of the EMPRESAS rows, in table order; DEM alone leaves no company
  // (OnlyTheDemoCompany).
  std::vector<Value> companies;
  // Written as CMC<company>00.MDB, so "001" gives CMC00100.MDB.
  std::string company;                     // the company whose database exists, or none
  bool memo;                               // DESCRIPCION is a memo
  bool type_column;                        // ARTICULOS has ID_TIPOARTICULO
  Outcome expected;
  std::string bait = {};                   // a company database outside the folder
};

// Lets gtest show the case's name in failure output instead of the struct's bytes.
void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

const std::vector<Value> kCompanies = {"DEM", "001"};
// Expected messages join this identifier unchanged after "CMC", so the file looked for stays
// inside the folder's name.
const std::string kHostile = "\\..\\..\\Otra\\CMC001";

class Probe : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(Probe, FindsTheArticleLayout) {
  const ProbeCase& c = GetParam();
  testkit::TestMachine machine;
  machine.AddDrive('D');
  machine.MakeFolders("C:\\PROGRAMAS\\ALBIRA");
  // The file's presence decides whether the route file is read (compare RouteFileWithoutProgram);
  // its content is just two bytes.
  if (c.program) machine.WriteFile(kProgram, "MZ");
  // Stored in Windows-1252, so "Compañía" in RouteFileLastMarkerWins is on disk as a file on the
  // machine would be.
  if (c.route) machine.WriteFile(kRoute, platform::Utf8ToCp1252(*c.route));
  if (!c.setting.empty()) machine.SetSetting("ALBIRA", "BDD", "RUTABDDCOMERCIAL", c.setting);
  machine.MakeFolders(c.folder);
  if (!c.general.empty()) testdb::PutDatabase(machine, c.folder + "\\" + c.general, {Empresas(c.companies)});
  if (!c.company.empty())
    testdb::PutDatabase(machine, c.folder + "\\CMC" + c.company + "00.MDB", {Articulos(c.memo, c.type_column)});
  if (!c.bait.empty()) testdb::PutDatabase(machine, c.bait, {Articulos(true, true)});

  testkit::TestUi t;
  int layout = -1;
  // EndStatus holds the status when the program ended and nothing otherwise; layout stays -1 if
  // the probe never returned.
  const std::optional<int> ended = testkit::EndStatus([&] { layout = db::ProbeArticleLayout(t.ui); });

  if (c.expected.layout >= 0) {
    EXPECT_EQ(layout, c.expected.layout);
    EXPECT_FALSE(ended);
    EXPECT_TRUE(t.front.boxes().empty()) << ::testing::PrintToString(t.front.box_texts());
    EXPECT_EQ(t.front.pumps(), 1);  // the company database was closed
  } else {
    // An ended run must have shown exactly one OK box and ended with the status used after a
    // message.
    EXPECT_EQ(ended, ui::kExitAfterMessage);
    ASSERT_EQ(t.front.boxes().size(), 1u) << ::testing::PrintToString(t.front.box_texts());
    EXPECT_EQ(t.front.boxes()[0].text, c.expected.message);
    EXPECT_EQ(t.front.boxes()[0].icon, c.expected.icon);
    EXPECT_EQ(t.front.boxes()[0].buttons, ui::MsgButtons::OK);
  }
}

// Each case's name becomes its test name through the last lambda, so names must be valid
// identifiers and unique.
INSTANTIATE_TEST_SUITE_P(
    Db, Probe,
    ::testing::Values(
        ProbeCase{"SettingGivesTheFolder", std::nullopt, true, kFolder, kFolder, "GENERAL.MDB", kCompanies, "001",
                  true, false, Layout(1)},
        ProbeCase{"RouteFileLastMarkerWins",
                  "[BDD COMERCIAL]=D:\\Vacia\r\nOTRA=1\r\n[BDD COMERCIAL]=D:\\Datos\\Compañía\r\n", true,
                  "D:\\Nada", "D:\\Datos\\Compañía", "GENERAL.MDB", kCompanies, "001", false, false, Layout(0)},
        ProbeCase{"RouteFileWithoutMarker", "RUTA=D:\\Datos\\Albira\r\n", true, kFolder, kFolder, "GENERAL.MDB",
                  kCompanies, "001", true, true, Ends(kNoRoute, MsgIcon::Critical)},
        ProbeCase{"MarkerInOtherCase", "[Bdd Comercial]=D:\\Datos\\Albira\r\n", true, kFolder, kFolder,
                  "GENERAL.MDB", kCompanies, "001", true, true, Ends(kNoRoute, MsgIcon::Critical)},
        ProbeCase{"MarkerAfterBlank", " [BDD COMERCIAL]=D:\\Datos\\Albira\r\n", true, kFolder, kFolder,
                  "GENERAL.MDB", kCompanies, "001", true, true, Ends(kNoRoute, MsgIcon::Critical)},
        ProbeCase{"RouteFileWithoutProgram", "[BDD COMERCIAL]=D:\\Vacia\r\n", false, kFolder, kFolder,
                  "GENERAL.MDB", kCompanies, "001", true, true, Layout(2)},
        ProbeCase{"NoFolderAnywhere", std::nullopt, true, "", kFolder, "GENERAL.MDB", kCompanies, "001", true, true,
                  Ends(kNoRoute, MsgIcon::Critical)},
        ProbeCase{"CmcGeneralWhenNoGeneral", std::nullopt, true, kFolder, kFolder, "CMC_GENERAL.MDB", kCompanies,
                  "001", false, true, Layout(2)},
        ProbeCase{"NoGeneralDatabase", std::nullopt, true, kFolder, kFolder, "", kCompanies, "001", true, true,
                  Ends("Falta el fichero: " + kFolder + "\\CMC_GENERAL.MDB")},
        ProbeCase{"OnlyTheDemoCompany", std::nullopt, true, kFolder, kFolder, "GENERAL.MDB", {"DEM"}, "001", true,
                  true, Ends("No hay ninguna empresa creada.")},
        ProbeCase{"FirstRealCompanyInTableOrder", std::nullopt, true, kFolder, kFolder, "GENERAL.MDB",
                  {"DEM", "002", "001"}, "002", true, false, Layout(1)},
        ProbeCase{"CompanyDatabaseMissing", std::nullopt, true, kFolder, kFolder, "GENERAL.MDB", kCompanies, "",
                  true, true, Ends("Falta el fichero: " + kFolder + "\\CMC00100.MDB")},
        ProbeCase{"TextDescription", std::nullopt, true, kFolder, kFolder, "GENERAL.MDB", kCompanies, "001", false,
                  false, Layout(0)},
        ProbeCase{"MemoDescription", std::nullopt, true, kFolder, kFolder, "GENERAL.MDB", kCompanies, "001", true,
                  false, Layout(1)},
        ProbeCase{"TypeColumnWithMemo", std::nullopt, true, kFolder, kFolder, "GENERAL.MDB", kCompanies, "001", true,
                  true, Layout(2)},
        // An identifier that would climb out of the folder names a database that is not there,
        // even when a database waits where it leads.
        ProbeCase{"HostileCompanyIdentifier", std::nullopt, true, kFolder, kFolder, "GENERAL.MDB",
                  {"DEM", kHostile}, "", true, true,
                  Ends("Falta el fichero: " + kFolder + "\\CMC" + kHostile + "00.MDB"),
                  "D:\\Datos\\Otra\\CMC00100.MDB"},
        ProbeCase{"DriveInCompanyIdentifier", std::nullopt, true, kFolder, kFolder, "GENERAL.MDB",
                  {"DEM", "C:"}, "", true, true, Ends("Falta el fichero: " + kFolder + "\\CMCC:00.MDB")}),
    [](const auto& info) { return std::string(info.param.name); });

// The route file may name the data on the server. A share the machine reaches is read like a
// drive; one it does not reach is a missing general database, not a run-time error.
TEST(ProbeOnTheNetwork, RouteToAShare) {
  // Shares are added as "servidor"/"albira", so the first folder reaches one only if share names
  // match regardless of case; OTRO is no share.
  struct Case {
    std::string folder;
    Outcome expected;
  } cases[] = {
      {"\\\\SERVIDOR\\Albira\\BDD", Layout(2)},
      {"\\\\OTRO\\Albira\\BDD", Ends("Falta el fichero: \\\\OTRO\\Albira\\BDD\\CMC_GENERAL.MDB")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    testkit::TestMachine machine;
    machine.AddNetworkShare("servidor", "albira");
    machine.WriteFile(kProgram, "MZ");
    // The route text is plain ASCII, so it is written without conversion to Windows-1252.
    machine.WriteFile(kRoute, "[BDD COMERCIAL]=" + c.folder + "\r\n");
    testdb::PutDatabase(machine, "\\\\servidor\\albira\\BDD\\GENERAL.MDB", {Empresas(kCompanies)});
    testdb::PutDatabase(machine, "\\\\servidor\\albira\\BDD\\CMC00100.MDB", {Articulos(true, true)});
    testkit::TestUi t;
    int layout = -1;
    // The program's end is caught directly here; only the boxes shown and layout's value are
    // checked.
    try {
      layout = db::ProbeArticleLayout(t.ui);
    } catch (const testkit::ProgramEnded&) {
    }
    // When the program ended, layout is still -1, which is the value Ends gives.
    EXPECT_EQ(layout, c.expected.layout);
    EXPECT_EQ(t.front.box_texts(),
              c.expected.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.expected.message});
  }
}

}  // namespace
