// Every package's script, run end to end on a machine that has the product installed: where each
// file lands and with what content, the progress the bar shows, the pauses, what is started and
// what is kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "script_run.h"

namespace scriptstest {
namespace {

// A file written to the machine before the run, with the content "anterior: " followed by its own
// path, so a plain comparison afterwards tells whether the run replaced it.
struct Seed {
  std::string path;
  bool kept;  // overwrite off: the old content stays; otherwise the run replaces it
};

// One row per package. The folder counts are before subtracting files the machine owned before the
// test. The folder keys also bound where an existing machine file may change. The copies keys are
// unexpanded paths and their values are archive entry names.
struct PackageCase {
  std::string package;
  int total;                                  // files the script announces and places
  std::map<std::string, int> folders;         // folder -> files the run leaves new or changed there
  std::vector<std::string> started;           // what the fake loader is asked to run
  std::vector<Seed> seeds = {};               // files on the machine before the run
  std::map<std::string, std::string> copies = {};  // file -> the entry it is a copy of
  // Created on the machine, after expansion, before any seed is written.
  std::vector<std::string> folders_before = {};
  // Copied into run.update.version; only the DRIVER OMAN row sets it.
  std::string version = "";
  // Assigned to run.layout before the run; the ALBIRA v120, v201, v202 and v212 rows pair 0, 1, 2
  // and 0 with the ST, ML, TP and ST template copies.
  int layout = 0;
  // Expected value of run.probe_calls; only those four ALBIRA rows expect 1, and every other row
  // keeps 0.
  int probes = 0;
};

// Shown by the test framework in place of the row's bytes.
void PrintTo(const PackageCase& c, std::ostream* os) { *os << "«" << c.package << "»"; }

// Rows hold paths as written, with @ and %NAME% tokens, and every comparison below passes them
// through run.Expand first.
const std::string kDlls = "C:\\Programas\\Instalar\\Corvena_Dlls";
const std::string kVerifactu = "@\\Bin\\AEAT\\Instalar\\Corvena_DLLVerifactuVB\\v100";
const std::string kCrystal = std::string(kCommonFiles) + "\\Crystal Decisions\\2.5\\bin";
const std::string kUtilidades = "C:\\Programas\\Utilidades";

// The registering batch files follow the kind of system the scripts run on.
std::string SystemKind() {
  // Picks "x86" when the test machine can be 32-bit and "x64" otherwise; the result is spliced
  // into batch file names of the DLLVerifactuVB and VIMO rows.
  return testkit::TestMachine::CanBe(testkit::TestMachine::Bits::k32) ? "x86" : "x64";
}

// The chained installers of the latest releases, on a machine without any of them.
std::vector<std::string> ChainedInstallers() {
  // Each starts from the archive's own copy in the installer's own folder.
  return {"%PROG%\\Instalar_Corvena_XMLFirmarNetC_v100.exe", "%PROG%\\Instalar_Corvena_XMLFirmarNetDll_v100.exe",
          "%PROG%\\Instalar_Corvena_XMLFirmarNetVB_v100.exe", "%PROG%\\Instalar_Corvena_DLLVerifactuVB_v100.exe",
          "%PROG%\\AEAT_verifactu_Resources.exe", "%PROG%\\Instalar_Corvena_Utilidades_v100.exe"};
}

// Takes a by value and returns it with b appended, so neither caller vector changes. The VIMO row
// uses it to put its own batch ahead of the chained installers, and the test sorts expected starts
// anyway.
std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The table is a function-local static built on the first call, so the parameterized suite and the
// coverage test read one table. SystemKind and ChainedInstallers are evaluated only at that first
// call.
const std::vector<PackageCase>& Cases() {
  // Rows appear in the same order as the coverage test's expected list, though that test compares
  // the two sets sorted.
  static const std::vector<PackageCase> cases = {
      {.package = " Corvena_Utilidades", .total = 12, .folders = {{kUtilidades, 12}}, .started = {},
       .seeds = {{kUtilidades + "\\UtilBDD.exe", false}}},
      {.package = " Corvena_DllsBriolux", .total = 6, .folders = {{"%SYS%", 1}, {kDlls, 4}},
       .started = {"cmd /d /c " + kDlls + "\\x64_REGISTRA_FILEVW70_OCX.bat",
                   "cmd /d /c " + kDlls + "\\x64_REGISTRA_MSCOMCT2_OCX.bat"},
       .seeds = {{"%SYS%\\MSCOMCT2.OCX", true}}},
      {.package = " Corvena_DLLVerifactuVB", .total = 12, .folders = {{"%SYS%", 1}, {kVerifactu, 10}},
       .started = {"cmd /d /c " + kVerifactu + "\\CAPICOM_Registra_" + SystemKind() + ".bat",
                   "cmd /d /c " + kVerifactu + "\\CHILKAT_Registra_" + SystemKind() + ".bat"},
       .seeds = {{"%SYS%\\capicom.dll", true}, {kVerifactu + "\\capicom.dll", false}}},
      {.package = " Corvena_XMLFirmarNetDll", .total = 5, .folders = {{"@", 3}, {"@\\Bin\\AEAT\\Instalar", 2}},
       .started = {"cmd /d /c @\\Bin\\AEAT\\Instalar\\XMLFirmar_Registra.bat"},
       .seeds = {{"@\\XMLFirmar.dll", false}}},
      {.package = " Corvena_XMLFirmarNetVB", .total = 3, .folders = {{"@\\Bin\\AEAT\\Prg_Corvena_XMLFirmarNetVB", 3}},
       .started = {}},
      {.package = " Corvena_XMLFirmarNetC", .total = 4, .folders = {{"@\\Bin\\AEAT\\Prg_Corvena_XMLFirmarNetC", 4}},
       .started = {}},
      {.package = " PREINSTALACION ADO", .total = 18,
       .folders = {{"%SYS%", 14}, {"C:\\Archivos de programa\\Archivos comunes\\System\\Ole DB", 1}, {"%INST%", 2}},
       .started = {"cmd /d /c %INST%\\Registrar_MSBIND.bat", "cmd /d /c %INST%\\Registrar_MSJTOR35.bat"},
       .seeds = {{"%SYS%\\msadox.dll", true}}},
      {.package = " PREINSTALACION CRW10", .total = 49, .folders = {{kCrystal, 28}, {"%SYS%", 17}, {"%INST%", 3}},
       .started = {"cmd /d /c %INST%\\Ejecuta_REGISTRO_CRW10_CarpetaComunes.bat", "cmd /d /c %INST%\\REGISTRO_CRW10.bat"},
       .seeds = {{kCrystal + "\\crtslv.dll", true}}},
      {.package = " PREINSTALACION DLL", .total = 1, .folders = {{"%SYS%", 1}}, .started = {}},
      {.package = " DRIVER OMAN", .total = 9, .folders = {{"%SYS%", 7}, {"%INST%", 2}},
       .started = {"cmd /d /c %INST%\\DESREG_OMAN.bat", "cmd /d /c %INST%\\REG_OMAN.bat"},
       .seeds = {{"%SYS%\\oman.ocx", false}}, .version = "421"},
      {.package = " MERIDO v103", .total = 4, .folders = {{"@", 1}, {"@\\MTRBDD", 1}, {"@\\IDIOMA", 1}, {"@\\TEMP", 1}},
       .started = {}, .seeds = {{"@\\MERIDO.exe", false}, {"@\\MtrBDD\\MTR_xMCxxxaa_v103.MDB", false}}},
      {.package = " FORTEZ v101", .total = 6, .folders = {{"@", 5}, {"@\\MTRBDD", 1}}, .started = {},
       .seeds = {{"@\\FORTEZ.EXE", false}}},
      {.package = " TORQUEL v105", .total = 2, .folders = {{"@", 1}, {"@\\MTRBDD", 1}}, .started = {}},
      {.package = " RODELA v104", .total = 4, .folders = {{"@", 1}, {"@\\BDD", 2}}, .started = {},
       .seeds = {{"%SYS%\\COMDLG32.OCX", true}, {"@\\BDD\\MTR_RODELA_v104.MDB", false}}},
      {.package = " MELTAR v110", .total = 29,
       .folders = {{"@", 6}, {"@\\Triven", 1}, {"@\\MTRBDD", 10}, {"@\\Idioma", 1}, {"@\\BDD", 1}, {"@\\Temp", 1},
                   {"@\\Ayuda", 5}, {"%SYS%", 4}},
       .started = {},
       .seeds = {{"@\\MELTAR.exe", false}, {"@\\DOVRIS.exe", false}, {"@\\Triven\\Triven.exe", false},
                 {"%SYS%\\tdbg6.ocx", true}},
       .copies = {{"@\\BDD\\AGENDA.MDB", "MTR_AGENDA_v110.MDB"}}},
      {.package = " CAJORA v118", .total = 22,
       .folders = {{"@", 5}, {"@\\MTRBDD", 10}, {"@\\Idioma", 1}, {"@\\TEMP", 1}, {"%SYS%", 5}}, .started = {},
       .seeds = {{"@\\CAJORA.EXE", false}}},
      {.package = " PRELMO v118", .total = 22,
       .folders = {{"@", 5}, {"@\\MTRBDD", 10}, {"@\\Idioma", 1}, {"@\\TEMP", 1}, {"%SYS%", 4}}, .started = {},
       .seeds = {{"@\\PRELMO.EXE", false}, {"%SYS%\\TeeChart.ocx", true}}},
      {.package = " SULVAN v216", .total = 22,
       .folders = {{"@", 5}, {"@\\MtrBDD", 10}, {"@\\Idioma", 1}, {"@\\Temp", 1}, {"%SYS%", 5}}, .started = {},
       .seeds = {{"@\\SULVAN.exe", false}}},
      {.package = " ALBIRA v120", .total = 16,
       .folders = {{"@", 4}, {"@\\Ayuda", 1}, {"@\\MtrBDD", 6}, {"@\\BDD", 1}, {"@\\Idioma", 1}, {"@\\Temp", 1},
                   {"@\\Envios", 3}},
       .started = {}, .seeds = {{"@\\ALBIRA.exe", false}},
       .copies = {{"@\\MtrBDD\\MTR_xMCxxxaa_v120.mdb", "MTR_ST_xMCxxxaa_v120.mdb"},
                  {"@\\Envios\\ENLACE_CONTA.DEF", "ENLACE_CONTA_Mod1.DEF"}},
       .layout = 0, .probes = 1},
      {.package = " ALBIRA v201", .total = 22,
       .folders = {{"@", 4}, {"@\\Ayuda", 1}, {"@\\MtrBDD", 6}, {"@\\Idioma", 1}, {"@\\Temp", 1},
                   {"@\\bin\\Imagenes", 2}, {"@\\Envios", 3}, {"%SYS%", 5}},
       .started = {}, .seeds = {{"@\\ALBIRA.exe", false}},
       .copies = {{"@\\MtrBDD\\MTR_xMCxxxaa_v201.mdb", "MTR_ML_xMCxxxaa_v201.mdb"},
                  {"@\\Envios\\ENLACE_CONTA.DEF", "ENLACE_CONTA_Mod1.DEF"}},
       .layout = 1, .probes = 1},
      {.package = " ALBIRA v202", .total = 27,
       .folders = {{"@", 5}, {"@\\Ayuda", 1}, {"@\\MtrBDD", 11}, {"@\\Idioma", 1}, {"@\\Temp", 1},
                   {"@\\bin\\Imagenes", 2}, {"@\\Envios", 3}, {"%SYS%", 5}},
       .started = {}, .seeds = {{"@\\ALBIRA.exe", false}},
       .copies = {{"@\\MtrBDD\\MTR_xMCxxxaa_v202.mdb", "MTR_TP_xMCxxxaa_v202.mdb"},
                  {"@\\Envios\\ENLACE_CONTA.DEF", "ENLACE_CONTA_Mod1.DEF"}},
       .layout = 2, .probes = 1},
      {.package = " ALBIRA v212", .total = 46,
       .folders = {{"@", 6}, {"@\\Ayuda", 3}, {"@\\Bin\\QR", 1}, {"@\\MtrBDD", 15}, {"@\\Idioma", 1}, {"@\\Temp", 1},
                   {"@\\BDD", 1}, {"@\\bin\\Imagenes", 2}, {"@\\Envios", 3}, {"%SYS%", 9},
                   {"@\\Bin\\AEAT\\Instalar", 4}, {"@\\Bin\\AEAT\\verifactu", 1}, {kUtilidades, 1}},
       .started = ChainedInstallers(), .seeds = {{"@\\ALBIRA.exe", false}},
       .copies = {{"@\\MtrBDD\\MTR_xMCxxxaa_v212.mdb", "MTR_ST_xMCxxxaa_v212.mdb"},
                  {"@\\Envios\\ENLACE_CONTA.DEF", "ENLACE_CONTA_Mod1.DEF"}},
       .folders_before = {kUtilidades}, .layout = 0, .probes = 1},
      {.package = " FERNIX v124", .total = 25,
       .folders = {{"@", 5}, {"@\\Ayuda", 1}, {"@\\MtrBDD", 9}, {"@\\Idioma", 1}, {"@\\Temp", 1},
                   {"@\\Documentos", 3}, {"%SYS%", 5}},
       .started = {}, .seeds = {{"@\\FERNIX.exe", false}, {"@\\Documentos\\Carta_1.doc", false}}},
      {.package = " TRESKA v216", .total = 2, .folders = {{"@", 1}, {"@\\MtrBDD", 1}}, .started = {}},
      {.package = " ZANTO v204", .total = 2, .folders = {{"@", 2}}, .started = {}},
      {.package = " BELDO v116", .total = 17,
       .folders = {{"@", 5}, {"@\\MtrBDD", 5}, {"@\\Idioma", 1}, {"@\\Temp", 1}, {"%SYS%", 5}}, .started = {},
       .seeds = {{"@\\BELDO.exe", false}}},
      {.package = " Gravo v104_11-02-02", .total = 3, .folders = {{"@", 1}, {"@\\LISTADOS", 2}}, .started = {}},
      {.package = " Gravo v106", .total = 17,
       .folders = {{"@", 5}, {"@\\MtrBDD", 5}, {"@\\Idioma", 1}, {"@\\Temp", 1}, {"%SYS%", 5}}, .started = {},
       .seeds = {{"@\\Gravo.exe", false}}},
      {.package = " VIMO v252", .total = 70,
       .folders = {{"@", 6}, {"@\\Ayuda", 3}, {"@\\Bin\\QR", 1}, {"@\\MtrBDD", 32}, {"@\\Temp", 5}, {"@\\Idioma", 1},
                   {"@\\BDD", 1}, {"@\\Documentos", 3}, {"%SYS%", 9}, {"C:\\_ACT_VIMO_v252", 2},
                   {"@\\Bin\\AEAT\\Instalar", 4}, {"@\\Bin\\AEAT\\verifactu", 1}, {kUtilidades, 1}},
       .started = With({"cmd /d /c C:\\_ACT_VIMO_v252\\" + SystemKind() + "_REGISTRA_MSCOMCT2_OCX.bat"}, ChainedInstallers()),
       .seeds = {{"@\\TELMIRA.exe", false}, {"%SYS%\\pdf.ocx", true}, {"@\\MtrBDD\\MTR_CATALOGO_v252.mdb", false}},
       .folders_before = {kUtilidades}},
      {.package = " ALBIRA_PS v103", .total = 16,
       .folders = {{"@", 2}, {"@\\MtrBDD", 2}, {"@\\LISTADOS", 11}, {"@\\Ayuda", 1}}, .started = {}},
      {.package = " ALBIRA_PS_Brevil v104", .total = 3,
       .folders = {{"@", 1}, {"@\\MtrBDD", 1}, {"C:\\Windows\\System", 1}}, .started = {}},
      {.package = " ALBIRA_PS_Tormal v104", .total = 34,
       .folders = {{"@", 1}, {"@\\MtrBDD", 1}, {"@\\BDD", 7}, {"@\\LISTADOS", 21}, {"@\\Temp", 1},
                   {"C:\\Programas\\Albira\\Comunicacion", 1}, {"C:\\Programas\\Albira\\Utilidades", 2}},
       .started = {}, .seeds = {{"@\\BDD\\CMC_GENERAL.mdb", false}}},
      {.package = " VIMO_FONT v228 16-10-01", .total = 5,
       .folders = {{"@", 1}, {"@\\BDD", 1}, {"@\\Listados", 2}, {"@\\Temp", 1}}, .started = {}},
  };
  // The returned reference stays valid for the whole process because the vector is static.
  return cases;
}

// Keeps everything before the last backslash, so "@\\BDD\\X.MDB" gives "@\\BDD". With no
// backslash, rfind returns npos and substr(0, npos) returns the whole path.
std::string Folder(const std::string& path) { return path.substr(0, path.rfind('\\')); }
// Keeps everything after the last backslash, so "@\\BDD\\X.MDB" gives "X.MDB". With none, npos + 1
// wraps to 0 and the whole path comes back.
std::string Name(const std::string& path) { return path.substr(path.rfind('\\') + 1); }

// No setup of its own; each test instance reads its row through GetParam.
class PackageScript : public ::testing::TestWithParam<PackageCase> {};

TEST_P(PackageScript, PlacesEveryFileWithItsProgressPausesAndStarts) {
  const PackageCase& c = GetParam();
  ScriptRun run(c.package);
  // An empty manifest would leave no entries to match changed files or names against, so the row
  // stops here instead of reporting misleading mismatches.
  ASSERT_FALSE(run.manifest.empty());
  run.BuildArchive();
  // Layout and version are set after the archive is built and before the run starts.
  run.layout = c.layout;
  run.update.version = c.version;
  for (const std::string& folder : c.folders_before) run.machine.MakeFolders(run.Expand(folder));
  // Seeds go in after the folders_before folders exist.
  for (const Seed& seed : c.seeds) run.Seed(seed.path, "anterior: " + seed.path);

  run.Run();

  EXPECT_EQ(run.BoxTexts(), std::vector<std::string>{});
  EXPECT_EQ(run.probe_calls, c.probes);

  // One second per placement, then the tail's second; polls of waited-for programs are half
  // seconds.
  EXPECT_EQ(run.SecondPauses(), c.total + 1);
  // The row stops here because back() on an empty vector is undefined.
  ASSERT_FALSE(run.clock.pauses.empty());
  // The last pause is the tail's full second.
  EXPECT_EQ(run.clock.pauses.back(), 1000);
  for (int pause : run.clock.pauses) EXPECT_TRUE(pause == 1000 || pause == 500) << pause;
  // Every one of them lets the window work while it lasts.
  EXPECT_EQ(run.clock.responsive, run.clock.pauses);

  // The bar: reset to 0, the value of the files before each placement, 100 at the end.
  std::vector<float> expected_progress{0};
  // Before placement k the expected value is k * 100 / total in integer division, then converted
  // to float. For total 12 the values are 0, 8, 16, 25, 33 and so on up to 91, since 11 * 100 / 12
  // truncates. The leading reset means the first two expected values are both 0.
  for (int k = 0; k < c.total; ++k) expected_progress.push_back(static_cast<float>(k * 100 / c.total));
  expected_progress.push_back(100);
  EXPECT_EQ(run.ui.front.progress_values(), expected_progress);
  // The bar must be hidden once the run ends.
  EXPECT_FALSE(run.ui.ui.main.BarraProgreso.Visible());

  // Every new or changed file is an archive entry under its own name (a swapped executable
  // under the program's name with its header restored), or one of the copies the script makes.
  std::map<std::string, std::string> copies;
  // Keys are upper-cased after expansion, so matching against changed paths ignores case.
  for (const auto& [path, entry] : c.copies) copies[Upper(run.Expand(path))] = entry;
  std::map<std::string, int> folders;
  // Each changed file is counted under its folder first, so copies and unexpected files count as
  // well. It must then be a known copy or match some manifest entry by content.
  for (const auto& [path, content] : run.Changed()) {
    ++folders[Upper(Folder(path))];
    if (auto copy = copies.find(Upper(path)); copy != copies.end()) {
      EXPECT_EQ(content, run.Content(copy->second)) << path;
      continue;
    }
    // find_if takes the first entry whose expected content matches. An entry equal to its source
    // is compared as is; otherwise AfterSwap of the entry's content is expected.
    const auto entry = std::find_if(run.manifest.begin(), run.manifest.end(), [&](const scripts::ManifestEntry& e) {
      return content == (e.entry == e.source ? run.Content(e.entry) : AfterSwap(run.Content(e.entry)));
    });
    if (entry == run.manifest.end()) {
      ADD_FAILURE() << "unexpected file " << path;
      continue;
    }
    // A file matched by content must also carry that entry's source name, ignoring case.
    EXPECT_EQ(Upper(Name(path)), Upper(entry->source)) << path;
  }
  // A file the machine already had changes only where the package places one of that name.
  std::set<std::string> package_folders;
  for (const auto& [folder, count] : c.folders) package_folders.insert(Upper(run.Expand(folder)));
  // A pre-existing file passes only if its folder is one of the row's folders and its name equals
  // some manifest source, ignoring case.
  for (const std::string& path : run.MachineFilesChanged()) {
    const bool placed = package_folders.count(Upper(Folder(path))) &&
                        std::any_of(run.manifest.begin(), run.manifest.end(), [&](const scripts::ManifestEntry& e) {
                          return Upper(Name(path)) == Upper(e.source);
                        });
    EXPECT_TRUE(placed) << "a file of the machine changed: " << path;
  }
  // Expected per-folder counts of files the scan reports as new or changed.
  std::map<std::string, int> expected_folders;
  for (const auto& [folder, count] : c.folders) {
    // Files of the package that the machine had before the test are its own (a Windows system
    // folder holds comcat.dll, for one): the scan leaves them out.
    int own = 0;
    for (const auto& e : run.manifest) {
      // Each manifest source that already existed in this folder before the test lowers the
      // expected count. A row count of 5 with one such file expects 4.
      own += run.machine.WasThere(run.machine.HostPath(run.Expand(folder) + "\\" + e.source)) ? 1 : 0;
    }
    // A folder whose count drops to zero gets no key, matching the scan map, which only has keys
    // for folders where something changed.
    if (count > own) expected_folders[Upper(run.Expand(folder))] = count - own;
  }
  EXPECT_EQ(folders, expected_folders);

  // A seed must still hold its marker exactly when the row says it is kept.
  for (const Seed& seed : c.seeds) {
    const bool unchanged = run.Read(seed.path) == "anterior: " + seed.path;
    EXPECT_EQ(unchanged, seed.kept) << seed.path;
  }

  std::vector<std::string> started;
  for (const std::string& s : c.started) {
    // rfind with position 0 is a prefix test. For batch commands only the text after the
    // ten-character "cmd /d /c " prefix goes through Expand.
    const bool batch = s.rfind("cmd /d /c ", 0) == 0;
    started.push_back(batch ? "cmd /d /c " + run.Expand(s.substr(10)) : run.Expand(s));
  }
  // The expected list is sorted, and run.Started is asked for exactly that many entries.
  std::sort(started.begin(), started.end());
  EXPECT_EQ(run.Started(started.size()), started);
}

// Test names keep only ASCII letters and digits, so " Gravo v104_11-02-02" becomes
// "Gravov104110202". The cast to unsigned char keeps isalnum defined for non-ASCII bytes.
INSTANTIATE_TEST_SUITE_P(AllPackages, PackageScript, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<PackageCase>& info) {
                           std::string name;
                           for (char ch : info.param.package) {
                             if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                           }
                           return name;
                         });

// Checks that PackageNames lists the packages in exactly the expected order. It also checks that
// the table covers the same packages, so a missing, extra or duplicated row fails.
TEST(PackageTable, CoversEveryPackageInDispatchOrder) {
  const std::vector<std::string> expected = {
      " Corvena_Utilidades", " Corvena_DllsBriolux", " Corvena_DLLVerifactuVB", " Corvena_XMLFirmarNetDll",
      " Corvena_XMLFirmarNetVB", " Corvena_XMLFirmarNetC", " PREINSTALACION ADO", " PREINSTALACION CRW10",
      " PREINSTALACION DLL", " DRIVER OMAN", " MERIDO v103", " FORTEZ v101", " TORQUEL v105", " RODELA v104",
      " MELTAR v110", " CAJORA v118", " PRELMO v118", " SULVAN v216", " ALBIRA v120", " ALBIRA v201",
      " ALBIRA v202", " ALBIRA v212", " FERNIX v124", " TRESKA v216", " ZANTO v204", " BELDO v116",
      " Gravo v104_11-02-02", " Gravo v106", " VIMO v252", " ALBIRA_PS v103", " ALBIRA_PS_Brevil v104",
      " ALBIRA_PS_Tormal v104", " VIMO_FONT v228 16-10-01"};
  EXPECT_EQ(scripts::PackageNames(), expected);
  std::vector<std::string> tested;
  for (const PackageCase& c : Cases()) tested.push_back(c.package);
  // Both lists are sorted so the table's own row order has no effect on the second check.
  std::sort(tested.begin(), tested.end());
  std::vector<std::string> all = expected;
  std::sort(all.begin(), all.end());
  EXPECT_EQ(tested, all);
}

}  // namespace
}  // namespace scriptstest
