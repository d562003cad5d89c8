/*
 * Checks how an installed product is found from per-application settings written to a test
 * machine. FindInstalledFolder takes an app code and returns whether the product was found and
 * which folder to propose. ReadCurrentVersion fills CurrentVersionText of an InstallState from
 * version settings. Each case lists settings as application, section, key and value, which are
 * written before the call, and then the results expected.
 */
#include "shell/discovery.h"

#include <gtest/gtest.h>

#include <vector>

#include "kit/test_machine.h"

namespace {

// One stored setting, written through SetSetting before the function under test runs.
struct Setting {
  std::string app, section, key, value;
};

struct DiscoveryCase {
  const char* name;
  std::string app_code;
  std::vector<Setting> settings;
  // found and folder vary apart: some codes propose a fixed folder even when not found, and an
  // unknown code gives false with an empty folder.
  bool found;
  std::string folder;
};

class FindInstalledFolder : public ::testing::TestWithParam<DiscoveryCase> {};

TEST_P(FindInstalledFolder, FoundAndProposedFolder) {
  const DiscoveryCase& c = GetParam();
  testkit::TestMachine machine;
  for (const auto& s : c.settings) machine.SetSetting(s.app, s.section, s.key, s.value);
  const shell::InstalledProduct product = shell::FindInstalledFolder(c.app_code);
  EXPECT_EQ(product.found, c.found);
  EXPECT_EQ(product.folder, c.folder);
}

// The settings read can belong to another application than the code (VIMO reads LUNDRA, ZANTO
// reads VESKO), so settings under the code itself may count for nothing. A derived folder cuts the
// last four characters unchecked and puts the path on drive C: D:\Datos\Albira\BDD gives
// C:\Datos\Albira, and C:\Gravo\Base gives C:\Gravo\. A three-character value gives an empty
// folder yet counts as found. Codes are compared exactly, so "vimo" matches nothing.
INSTANTIATE_TEST_SUITE_P(
    Codes, FindInstalledFolder,
    ::testing::Values(
        DiscoveryCase{"VimoThroughLundra", "VIMO", {{"LUNDRA", "BDD", "RUTABDDEMPRESA", "E:\\Optica\\BDD"}}, true,
                      "C:\\Programas\\Vimo"},
        DiscoveryCase{"VimoAbsentStillGivesFixedFolder", "VIMO", {{"VIMO", "BDD", "RUTABDDEMPRESA", "C:\\X\\BDD"}}, false,
                      "C:\\Programas\\Vimo"},
        DiscoveryCase{"AlbiraOnDriveDKeepsFixedFolder", "ALBIRA", {{"ALBIRA", "BDD", "RUTABDDCOMERCIAL", "D:\\Albira\\BDD"}},
                      true, "C:\\Programas\\Albira"},
        DiscoveryCase{"AlbiraPsDerivedAndMovedToC", "ALBIRA_PS",
                      {{"ALBIRA_PS", "BDD", "RUTABDDCOMERCIAL", "D:\\Datos\\Albira\\BDD"}}, true, "C:\\Datos\\Albira"},
        DiscoveryCase{"GravoDerivedSuffixNotChecked", "GRAVO", {{"GRAVO", "BDD", "RUTABDDEMPRESA", "C:\\Gravo\\Base"}}, true,
                      "C:\\Gravo\\"},
        DiscoveryCase{"TorquelEmpty", "TORQUEL", {}, false, ""},
        DiscoveryCase{"TorquelTooShortForTheSuffix", "TORQUEL", {{"TORQUEL", "BDD", "RUTABDDEMPRESA", "BDD"}}, true, ""},
        DiscoveryCase{"ZantoExecutableFolderOnC", "ZANTO", {{"VESKO", "BDD", "RUTAEXE", "F:\\Zanto\\Exe"}}, true,
                      "C:\\Zanto\\Exe"},
        DiscoveryCase{"ZantoSettingsUnderOwnCodeNotRead", "ZANTO", {{"ZANTO", "BDD", "RUTAEXE", "C:\\Zanto"}}, false, ""},
        DiscoveryCase{"TreskaThroughMorvek", "TRESKA", {{"MORVEK", "BDD", "RUTABDDEMPRESA", "C:\\M\\BDD"}}, true,
                      "C:\\PROGRAMAS\\TRESKA"},
        DiscoveryCase{"SulvanThroughSulvan2", "SULVAN", {{"SULVAN2", "BDD", "RUTABDDCOMERCIAL", "x"}}, true,
                      "C:\\Programas\\Sulvan"},
        DiscoveryCase{"RodelaGeneralKey", "RODELA", {{"RODELA", "BDD", "RUTABDDCOMERCIAL", "x"}}, false,
                      "C:\\Programas\\Rodela"},
        DiscoveryCase{"MeltarUnderDovris", "DOVRIS", {{"DOVRIS", "BDD", "RUTABDDEMPRESA", "x"}}, true,
                      "C:\\Programas\\Meltar"},
        DiscoveryCase{"PreInstallCodeNeverFound", "ADO", {{"ADO", "BDD", "RUTABDDEMPRESA", "x"}}, false, ""},
        DiscoveryCase{"UnknownCode", "NADA", {{"NADA", "BDD", "RUTABDDEMPRESA", "x"}}, false, ""},
        DiscoveryCase{"CodeComparedExactly", "vimo", {{"LUNDRA", "BDD", "RUTABDDEMPRESA", "x"}}, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Settings to store for one app code, and the CurrentVersionText expected after the read.
struct VersionCase {
  const char* name;
  std::string app_code;
  std::vector<Setting> settings;
  std::string text;
};

class ReadCurrentVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(ReadCurrentVersion, TextFromVersionSettings) {
  const VersionCase& c = GetParam();
  testkit::TestMachine machine;
  for (const auto& s : c.settings) machine.SetSetting(s.app, s.section, s.key, s.value);
  InstallState state;
  state.AppCode = c.app_code;
  shell::ReadCurrentVersion(state);
  EXPECT_EQ(state.CurrentVersionText, c.text);
}

// The text is "v" + VERSION + " (" + NUM_REVISION + ") del " + FECHA_VERSION, all from the VERSION
// section. VIMO reads LUNDRA, so 251 wins over VIMO's own 999, while TRESKA reads its own code and
// ignores MORVEK. With nothing stored, only the fixed pieces remain: "v () del ".
INSTANTIATE_TEST_SUITE_P(
    Codes, ReadCurrentVersion,
    ::testing::Values(
        VersionCase{"VimoFromLundra",
                    "VIMO",
                    {{"LUNDRA", "VERSION", "VERSION", "251"},
                     {"LUNDRA", "VERSION", "NUM_REVISION", "4"},
                     {"LUNDRA", "VERSION", "FECHA_VERSION", "01/12/2024"},
                     {"VIMO", "VERSION", "VERSION", "999"}},
                    "v251 (4) del 01/12/2024"},
        VersionCase{"TreskaFromItsOwnCode",
                    "TRESKA",
                    {{"TRESKA", "VERSION", "VERSION", "216"}, {"MORVEK", "VERSION", "VERSION", "999"}},
                    "v216 () del "},
        VersionCase{"NothingStoredKeepsFixedPieces", "ALBIRA", {}, "v () del "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
