// The conditions that decide what a script does: files already present, the kind of system,
// running programs, the descriptor's version, the article layout, and the dispatcher itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <regex>

#include "deploy/commands.h"
#include "kit/other_program.h"
#include "kit/raised.h"
#include "platform/errors.h"
#include "platform/journal.h"
#include "platform/own_folders.h"
#include "platform/system_folders.h"
#include "script_run.h"

namespace scriptstest {
namespace {

using Bits = testkit::TestMachine::Bits;

const std::string kDlls = "C:\\Programas\\Instalar\\Corvena_Dlls";
const std::string kUtilidades = "C:\\Programas\\Utilidades";
const std::string kInstalar = "@\\Bin\\AEAT\\Instalar";

// Linear search; the lists here hold only a few entries.
bool Contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

TEST(Dispatcher, NameWithoutScriptEndsTheProgramAfterItsMessage) {
  // Every name differs from a known package only in case or spacing, or is empty. Lookup is
  // therefore exact, leading space included.
  for (const std::string name : {" vimo v252", "VIMO v252", " Corvena_dllsbriolux", " VIMO v252 ", ""}) {
    ScriptRun run(name);
    // Run must not return: the program ends by throwing ProgramEnded with status 1 after the
    // information box.
    try {
      run.Run();
      ADD_FAILURE() << "the program went on for «" << name << "»";
    } catch (const testkit::ProgramEnded& ended) {
      EXPECT_EQ(ended.status, 1);
    }
    ASSERT_EQ(run.ui.front.boxes().size(), 1u);
    EXPECT_EQ(run.ui.front.boxes()[0].text, "No se ha encontrado información para la instalación.");
    EXPECT_EQ(run.ui.front.boxes()[0].icon, ui::MsgIcon::Information);
    EXPECT_TRUE(run.clock.pauses.empty());
    // The bar is shown and set to 0 once; no pause is taken and no file changes before the program
    // ends.
    EXPECT_EQ(run.ui.front.progress_values(), std::vector<float>{0});
    EXPECT_TRUE(run.ui.ui.main.BarraProgreso.Visible());
    EXPECT_TRUE(run.Changed().empty());
  }
}

TEST(Dispatcher, BatchWhoseExtractionFailedAbandonsTheScriptWithoutItsTail) {
  ScriptRun run(" Corvena_DllsBriolux");
  // The list given to BuildArchive makes the extraction report a failure in this run.
  run.BuildArchive({"x64_REGISTRA_FILEVW70_OCX.bat"});
  try {
    run.Run();
    ADD_FAILURE() << "the script went on";
  } catch (const platform::RuntimeError& error) {
    // The failed start leaves Run as a RuntimeError. The script does not go on past it.
    EXPECT_EQ(error.number(), platform::kErrFileNotFound);
  }
  // The failed extraction was reported and counted; the start raised; nothing after it ran.
  EXPECT_EQ(run.BoxTexts(), (std::vector<std::string>{"An error occured while extracting the specified files.",
                                                       "Error al descomprimir el fichero: " + run.ctx.archive_path}));
  EXPECT_EQ(run.clock.pauses, (std::vector<int>{1000, 1000, 1000}));
  // The bar moves in sixths of the steps, truncated: 100*1/6 = 16 and 100*2/6 = 33. So two steps
  // completed, each with its 1000 ms pause, before the start raised.
  EXPECT_EQ(run.ui.front.progress_values(), (std::vector<float>{0, 0, 16, 33}));
  EXPECT_TRUE(run.ui.ui.main.BarraProgreso.Visible());
  EXPECT_FALSE(run.Exists("%SYS%\\MSCOMCT2.OCX"));
  EXPECT_TRUE(run.Started(0).empty());
}

// A control an administrator put there: the folder is one only administrators change.
TEST(ComponentScripts, PresentControlIsKeptAndStillCounted) {
  ScriptRun run(" Corvena_DllsBriolux");
  run.BuildArchive();
  run.Seed(kDlls + "\\filevw70.ocx", "propio");
  for (const std::string folder : {"C:\\Programas\\Instalar", kDlls.c_str()}) platform::MakeAdministratorsOnly(folder);
  // Where the host keeps no access list (Wine on a file system without extended attributes) the
  // folder stays open to others, and the control is then made the archive's at the start.
  const bool others = platform::OthersMayChange(kDlls);
  run.Run();
  EXPECT_EQ(run.ui.front.progress_values(), (std::vector<float>{0, 0, 16, 33, 50, 66, 83, 100}));
  // Seven one-second pauses: the kept control still counts as a placed step.
  EXPECT_EQ(run.SecondPauses(), 7);
  EXPECT_EQ(run.Read(kDlls + "\\filevw70.ocx"), others ? run.Content("filevw70.ocx") : "propio");
  EXPECT_EQ(run.Read("%SYS%\\filevw70.ocx"), run.Content("filevw70.ocx"));
}

// A control that a user put beside the registering batch file before the install, in the
// installer's own folder that any user could change: the folder and its parent get the
// installer's own access list first, and the control the batch file finds beside itself when it
// starts is the archive's (logged), though the script keeps an existing one.
TEST(ComponentScripts, ControlPlantedBesideTheRegisteringBatchIsNotWhatIsRegistered) {
  ScriptRun run(" Corvena_DllsBriolux");
  run.BuildArchive();
  run.Seed(kDlls + "\\filevw70.ocx", "plantado");
  // LetEveryoneChange opens both folders, so the planted control sits where any user could have
  // written it.
  for (const std::string folder : {"C:\\Programas\\Instalar", kDlls.c_str()}) run.machine.LetEveryoneChange(folder);
  run.Run();
  EXPECT_EQ(run.Read(kDlls + "\\filevw70.ocx"), run.Content("filevw70.ocx"));
  // Each batch is started through cmd with its full path, and the control beside it at that moment
  // is the archive's.
  EXPECT_EQ(run.Started(2), (std::vector<std::string>{"cmd /d /c " + kDlls + "\\x64_REGISTRA_FILEVW70_OCX.bat",
                                                      "cmd /d /c " + kDlls + "\\x64_REGISTRA_MSCOMCT2_OCX.bat"}));
}

// A product folder whose name holds characters the command interpreter reads ('&' ends a command
// where it is not quoted): its registering batch files are started whole, none of them cut short
// into another path.
TEST(ComponentScripts, ProductFolderWithAnAmpersandRegistersItsBatchFilesWhole) {
  ScriptRun run(" Corvena_DLLVerifactuVB");
  // The '&' in the folder must stay inside each started path; a cut path would show here as a
  // shorter command.
  run.update.folder = "C:\\Programas\\R&H";
  run.machine.MakeFolders(run.update.folder);
  run.BuildArchive();
  run.Run();
  const std::string v = run.update.folder + "\\Bin\\AEAT\\Instalar\\Corvena_DLLVerifactuVB\\v100\\";
  // The variant chosen follows the system's kind, read at run time.
  const std::string kind = deploy::IsX64System() ? "x64" : "x86";
  EXPECT_EQ(run.Started(2), (std::vector<std::string>{"cmd /d /c " + v + "CAPICOM_Registra_" + kind + ".bat",
                                                      "cmd /d /c " + v + "CHILKAT_Registra_" + kind + ".bat"}));
}

TEST(ComponentScripts, RegistrationBatchFollowsTheSystem) {
  const std::string v = "@\\Bin\\AEAT\\Instalar\\Corvena_DLLVerifactuVB\\v100";
  for (Bits bits : {Bits::k64, Bits::k32}) {
    // CanBe skips the kinds this host cannot play, so on Windows only one iteration runs.
    if (!testkit::TestMachine::CanBe(bits)) continue;  // Windows: only the machine's own kind
    ScriptRun run(" Corvena_DLLVerifactuVB", bits);
    run.BuildArchive();
    run.Run();
    const std::string chosen = bits == Bits::k64 ? "x64" : "x86";
    std::vector<std::string> expected = {"cmd /d /c " + run.Expand(v + "\\CAPICOM_Registra_" + chosen + ".bat"),
                                         "cmd /d /c " + run.Expand(v + "\\CHILKAT_Registra_" + chosen + ".bat")};
    EXPECT_EQ(run.Started(2), expected);
    // Every variant is placed whatever the system.
    for (const char* variant : {"_Registra_x86.bat", "_Desregistra_x86.bat", "_Registra_x64.bat", "_Desregistra_x64.bat"}) {
      EXPECT_TRUE(run.Exists(v + "\\CAPICOM" + variant)) << variant;
      EXPECT_TRUE(run.Exists(v + "\\CHILKAT" + variant)) << variant;
    }
  }
}

TEST(ComponentScripts, SigningFolderIsCreatedAfterTheThreeLibraries) {
  ScriptRun run(" Corvena_XMLFirmarNetDll");
  run.BuildArchive();
  // At each label shown, whether the registration folder exists already.
  std::vector<std::pair<std::string, bool>> seen;
  // on_pump records each new label together with whether the registration folder exists yet.
  // Repeats of the same label are dropped, so each copy step appears once.
  run.ui.front.on_pump = [&] {
    const std::string label = run.ui.ui.main.LbCopiando.Caption();
    if (seen.empty() || seen.back().first != label) seen.emplace_back(label, run.Exists(kInstalar));
  };
  run.Run();
  // The folder appears only after the third library and before the first batch file is copied.
  const std::vector<std::pair<std::string, bool>> expected = {
      {"Copiando fichero Microsoft.Xades.dll", false}, {"Copiando fichero FirmaXadesNet.dll", false},
      {"Copiando fichero XMLFirmar.dll", false},       {"Copiando fichero XMLFirmar_Registra.bat", true},
      {"Copiando fichero XMLFirmar_Desregistra.bat", true}};
  EXPECT_EQ(seen, expected);
}

TEST(ComponentScripts, UtilitiesRemoveObsoleteFilesOnlyWhenPresent) {
  const std::vector<std::string> obsolete = {"Utilidades_Corvena_06-11-17.zip", "Utilidades_Corvena_08-09-20.zip",
                                             "Utilidades_Corvena_30-01-23.zip", "conversor.exe",
                                             "Util_AbreEjercicio.exe", "UtilidadesBDD_SQLSERVER.exe"};
  for (bool present : {true, false}) {
    ScriptRun run(" Corvena_Utilidades");
    run.BuildArchive();
    if (present) {
      // Every obsolete file is seeded, and one is made read-only; removal must still take it.
      for (const std::string& file : obsolete) run.Seed(kUtilidades + "\\" + file, "viejo");
      run.machine.SetReadOnly(kUtilidades + "\\conversor.exe", true);
    }
    run.Run();
    // When the files are absent, the script must skip the removal silently; when present,
    // read-only included, it must remove them without a box. Both ways end with 13 pauses.
    EXPECT_EQ(run.BoxTexts(), std::vector<std::string>{}) << present;
    for (const std::string& file : obsolete) EXPECT_FALSE(run.Exists(kUtilidades + "\\" + file)) << file;
    EXPECT_EQ(run.SecondPauses(), 13);
  }
}

TEST(OpticsScripts, ControlGroupFollowsTheSystemFolder) {
  struct Case {
    Bits bits;
    bool control_present;
    std::string started_batch;  // empty: none
  };
  const std::string folder = "C:\\_ACT_VIMO_v252";
  // A present control skips the whole group: no folder and no batch. A missing one places both
  // batches and starts only the one matching the system.
  for (const Case& c : {Case{Bits::k64, true, ""}, Case{Bits::k32, true, ""},
                        Case{Bits::k64, false, "x64_REGISTRA_MSCOMCT2_OCX.bat"},
                        Case{Bits::k32, false, "x86_REGISTRA_MSCOMCT2_OCX.bat"}}) {
    if (!testkit::TestMachine::CanBe(c.bits)) continue;  // Windows: only the machine's own kind
    ScriptRun run(" VIMO v252", c.bits);
    run.BuildArchive();
    if (c.control_present) run.Seed("%SYS%\\MSCOMCT2.OCX", "propio");
    run.Run();
    const std::vector<std::string> started = run.Started(c.control_present ? 5 : 6);
    // Only commands started through "cmd /d /c " count as batches; other started programs are
    // ignored.
    const int batches = static_cast<int>(std::count_if(started.begin(), started.end(), [](const std::string& s) {
      return s.rfind("cmd /d /c ", 0) == 0;
    }));
    EXPECT_EQ(run.ui.front.progress_values().back(), 100);
    if (c.control_present) {
      EXPECT_EQ(run.Read("%SYS%\\MSCOMCT2.OCX"), "propio");
      EXPECT_FALSE(run.machine.IsFolder(folder));
      EXPECT_EQ(batches, 0);
      EXPECT_EQ(run.SecondPauses(), 70 - 3 - 1 + 1);  // the utilities folder is missing too
    } else {
      EXPECT_EQ(run.Read("%SYS%\\MSCOMCT2.OCX"), run.Content("MSCOMCT2.OCX"));
      EXPECT_TRUE(run.Exists(folder + "\\x64_REGISTRA_MSCOMCT2_OCX.bat"));
      EXPECT_TRUE(run.Exists(folder + "\\x86_REGISTRA_MSCOMCT2_OCX.bat"));
      EXPECT_EQ(batches, 1);
      EXPECT_TRUE(Contains(started, "cmd /d /c " + folder + "\\" + c.started_batch));
      EXPECT_EQ(run.SecondPauses(), 70 - 1 + 1);
    }
  }
}

TEST(ProductScripts, RunningUpdaterIsNotReplaced) {
  struct Case {
    std::string package;
    bool visible;
  };
  for (const Case& c : {Case{" VIMO v252", true}, Case{" ALBIRA v212", true}, Case{" VIMO v252", false}}) {
    ScriptRun run(c.package);
    run.BuildArchive();
    run.machine.MakeFolders(kUtilidades);
    // Only the visible window titled as the updater keeps it from being replaced; a hidden one
    // lets the swap go on. A kept updater costs one pause, as the count below shows.
    run.desktop.windows = {{7, "Sin título", true}, {9, "CORVENA UPDATE - descargando", c.visible}};
    run.Seed("@\\Corvena_Update.exe", "en marcha");
    run.Run();
    const bool replaced = run.Read("@\\Corvena_Update.exe") == run.Content("Corvena_Update.exe");
    EXPECT_EQ(replaced, !c.visible) << c.package;
    EXPECT_EQ(run.ui.front.progress_values().back(), 100);
    const int total = c.package == " VIMO v252" ? 70 : 46;
    EXPECT_EQ(run.SecondPauses(), total - (c.visible ? 1 : 0) + 1);
  }
}

TEST(ProductScripts, InstalledComponentsAreNeitherExtractedNorRunAgain) {
  for (const std::string package : {" VIMO v252", " ALBIRA v212"}) {
    ScriptRun run(package);
    run.BuildArchive();
    const std::vector<std::string> installers = {
        "Instalar_Corvena_XMLFirmarNetC_v100.exe", "Instalar_Corvena_XMLFirmarNetDll_v100.exe",
        "Instalar_Corvena_XMLFirmarNetVB_v100.exe", "Instalar_Corvena_DLLVerifactuVB_v100.exe"};
    // A seeded installer marks its component as installed: it is neither extracted again nor run,
    // and the utilities folder is not created.
    for (const std::string& installer : installers) run.Seed(kInstalar + "\\" + installer, "instalado");
    run.Seed("%SYS%\\MSCOMCT2.OCX", "propio");
    run.Run();
    for (const std::string& installer : installers) EXPECT_EQ(run.Read(kInstalar + "\\" + installer), "instalado");
    EXPECT_FALSE(run.machine.IsFolder(kUtilidades));
    // Only the resources program is started; none of the seeded installers runs again.
    EXPECT_EQ(run.Started(1), std::vector<std::string>{run.Expand("%PROG%\\AEAT_verifactu_Resources.exe")});
    EXPECT_EQ(run.ui.front.progress_values().back(), 100);
    const int placed = package == " VIMO v252" ? 70 - 5 - 3 : 46 - 5;
    EXPECT_EQ(run.SecondPauses(), placed + 1);
  }
}

TEST(ProductScripts, NumberedCopiesStartAfreshWhereTheScriptRefreshesThem) {
  struct Case {
    std::string package;
    std::string placed;                 // the database the copies follow
    std::vector<std::string> refreshed;
    std::vector<std::string> untouched;
  };
  const std::vector<Case> cases = {
      {" VIMO v252", "Temp.mdb", {"Temp_T1.mdb", "Temp_T99.mdb"}, {"Temp_T100.mdb", "BDDAux_T1.mdb", "Temp_T.mdb"}},
      {" ALBIRA v212", "BDDAux.mdb", {"BDDAux_T1.mdb", "BDDAux_T5.mdb"}, {"BDDAux_T100.mdb", "Temp_T1.mdb"}},
      {" MELTAR v110", "BDDAux.mdb", {"BDDAux_T2.mdb", "BDDAux_T3.mdb"}, {}},
      {" FERNIX v124", "BDDAux.mdb", {"BDDAux_T1.mdb", "BDDAux_T7.mdb"}, {}},
      {" CAJORA v118", "BDDAux.mdb", {}, {"BDDAux_T2.mdb", "BDDAux_T3.mdb"}},
      {" SULVAN v216", "BDDAux.mdb", {}, {"BDDAux_T1.mdb", "BDDAux_T7.mdb"}},
      {" ALBIRA v201", "BDDAux.mdb", {}, {"BDDAux_T1.mdb"}},
  };
  for (const Case& c : cases) {
    ScriptRun run(c.package);
    run.BuildArchive();
    for (const auto* list : {&c.refreshed, &c.untouched}) {
      for (const std::string& copy : *list) run.Seed("@\\Temp\\" + copy, "copia vieja");
    }
    run.Run();
    for (const std::string& copy : c.refreshed) EXPECT_EQ(run.Read("@\\Temp\\" + copy), run.Content(c.placed)) << c.package << copy;
    for (const std::string& copy : c.untouched) EXPECT_EQ(run.Read("@\\Temp\\" + copy), "copia vieja") << c.package << copy;
    // No numbered copy appears where there was none.
    const std::regex numbered(R"(.*_T[0-9]+\.mdb)", std::regex::icase);
    for (const auto& [path, content] : run.Changed()) {
      if (std::regex_match(path, numbered)) {
        EXPECT_TRUE(Contains(c.refreshed, path.substr(path.rfind('\\') + 1))) << path;
      }
    }
  }
}

TEST(ProductScripts, CopyThatCannotBeRefreshedAbandonsTheScript) {
  ScriptRun run(" BELDO v116");
  run.BuildArchive();
  run.Seed("@\\Temp\\BDDAux_T4.mdb", "abierta");
  // A read-only numbered copy stops the run with kErrPermissionDenied, after the base database was
  // placed and 12 pauses were taken.
  run.machine.SetReadOnly(run.Expand("@\\Temp\\BDDAux_T4.mdb"), true);
  EXPECT_EQ(testkit::ErrorOf([&] { run.Run(); }), platform::kErrPermissionDenied);
  EXPECT_EQ(run.Read("@\\Temp\\BDDAux.mdb"), run.Content("BDDAux.mdb"));
  EXPECT_EQ(run.SecondPauses(), 12);
  EXPECT_TRUE(run.ui.ui.main.BarraProgreso.Visible());
}

// An error that ends the program in the middle of a script: the journal's undo puts back every
// file of the previous release; only shared controls placed into the system and common-files
// folders stay.
TEST(ProductScripts, AFatalErrorRestoresThePreviousRelease) {
  enum class Fault { RunningProgramAtTheSwap, CopyHeldOpen, LoaderThatCannotStart };
  struct Case {
    const char* label;
    std::string package;
    Fault fault;
    int error;  // what ends the script
  };
  const Case cases[] = {
      {"the program runs at its swap", " VIMO v252", Fault::RunningProgramAtTheSwap, platform::kErrPermissionDenied},
      {"a numbered copy is held open", " BELDO v116", Fault::CopyHeldOpen, platform::kErrPermissionDenied},
      {"the loader cannot start a registering batch", " VIMO v252", Fault::LoaderThatCannotStart,
       platform::kErrFileNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
#ifdef _WIN32
    if (c.fault == Fault::LoaderThatCannotStart) continue;  // Windows starts its programs itself
#endif
    ScriptRun run(c.package);
    run.BuildArchive();
    // The previous release.
    for (const char* file : {"@\\Configurar.Exe", "@\\Licencia_Corvena.txt", "@\\Temp\\Temp.mdb",
                             "@\\Temp\\BDDAux.mdb", "@\\Temp\\BDDAux_T2.mdb", "@\\Ayuda\\FORMATO_TICKET_EJEMPLO.pdf"})
      run.Seed(file, std::string("versión anterior de ") + file);
    // The program file holds real loadable bytes, so it can be started and held running.
    run.Seed("@\\TELMIRA.exe", run.wine.ProgramBytes());
    std::optional<testkit::OtherProgram> holder;
    std::optional<testkit::ScopedEnv> loader;
    switch (c.fault) {
      case Fault::RunningProgramAtTheSwap:
#ifndef _WIN32
        // A real program of the host, as the loader would run it.
        std::filesystem::copy_file("/bin/sleep", run.machine.HostPath(run.Expand("@\\TELMIRA.exe")),
                                   std::filesystem::copy_options::overwrite_existing);
#endif
        holder.emplace(run.machine.HostPath(run.Expand("@\\TELMIRA.exe")), testkit::OtherProgram::Hold::Run);
        break;
      case Fault::CopyHeldOpen:
        run.Seed("@\\Temp\\BDDAux_T4.mdb", "abierta");
        // Held open by another process, the numbered copy cannot be refreshed.
        holder.emplace(run.machine.HostPath(run.Expand("@\\Temp\\BDDAux_T4.mdb")), testkit::OtherProgram::Hold::Open);
        break;
      case Fault::LoaderThatCannotStart:
        // WINE points at a file that does not exist, so starting a registering batch fails with
        // kErrFileNotFound.
        loader.emplace("WINE", run.machine.prefix() + "/no-hay-wine");
        break;
    }

    // The journal must begin before Run so that each change made by the script is recorded and can
    // be undone.
    platform::BeginJournal(kInstallFolder);
    EXPECT_EQ(testkit::ErrorOf([&] { run.Run(); }), c.error);
    EXPECT_FALSE(run.Changed().empty());
    // The undo must restore every file and start no program.
    const platform::UndoResult undone = platform::UndoJournal();
    EXPECT_TRUE(undone.not_restored.empty());
    EXPECT_TRUE(undone.programs_run.empty());

    // Windows paths ignore case, so both prefixes and each changed path are compared in upper
    // case.
    const std::string system = Upper(platform::SystemDirectory()) + "\\";
    const std::string common = Upper(kCommonFiles) + "\\";
    for (const auto& [path, content] : run.Changed()) {
      const std::string upper = Upper(path);
      EXPECT_TRUE(upper.rfind(system, 0) == 0 || upper.rfind(common, 0) == 0) << "not restored: " << path;
    }
  }
}

TEST(InvoicingScripts, CustomersAccountingLinkSurvivesEveryRelease) {
  for (const std::string package : {" ALBIRA v120", " ALBIRA v201", " ALBIRA v202", " ALBIRA v212"}) {
    ScriptRun run(package);
    run.BuildArchive();
    // The length is given because the content holds a NUL, which the char* constructor would stop
    // at; the NUL and 0xFF check that the file is kept byte for byte.
    const std::string own("definición propia\r\n\x00\xff", 22);
    run.Seed("@\\Envios\\ENLACE_CONTA.DEF", own);
    // The model file beside it is replaced, while the customer's own definition is kept.
    run.Seed("@\\Envios\\ENLACE_CONTA_Mod1.DEF", "modelo viejo");
    run.Run();
    EXPECT_EQ(run.Read("@\\Envios\\ENLACE_CONTA.DEF"), own) << package;
    EXPECT_EQ(run.Read("@\\Envios\\ENLACE_CONTA_Mod1.DEF"), run.Content("ENLACE_CONTA_Mod1.DEF")) << package;
  }
}

TEST(InvoicingScripts, ExistingAgendaIsKeptAndStillCounted) {
  ScriptRun run(" ALBIRA v120");
  run.BuildArchive();
  run.Seed("@\\BDD\\Agenda.mdb", "agenda del cliente");
  run.Run();
  EXPECT_EQ(run.Read("@\\BDD\\Agenda.mdb"), "agenda del cliente");
  // The kept agenda still counts: 15 placed steps plus 1.
  EXPECT_EQ(run.SecondPauses(), 15 + 1);
  EXPECT_EQ(run.ui.front.progress_values().back(), 100);
}

TEST(InvoicingScripts, LayoutChoosesTheCompanyTemplate) {
  struct Case {
    std::string package;
    std::string release;
    bool form_b;  // the three variants are placed and stay
  };
  const std::vector<std::string> variants = {"MTR_ST_xMCxxxaa_v", "MTR_ML_xMCxxxaa_v", "MTR_TP_xMCxxxaa_v"};
  for (const Case& c : {Case{" ALBIRA v120", "120", false}, Case{" ALBIRA v201", "201", false},
                        Case{" ALBIRA v202", "202", true}, Case{" ALBIRA v212", "212", true}}) {
    for (int layout : {0, 1, 2}) {
      ScriptRun run(c.package);
      run.BuildArchive();
      // The layout code picks one of the three templates. It is probed once per run, and the
      // chosen variant's content becomes the company template.
      run.layout = layout;
      run.Seed("@\\ALBIRA.exe", "programa instalado");
      run.Run();
      EXPECT_EQ(run.probe_calls, 1);
      EXPECT_EQ(run.Read("@\\MtrBDD\\MTR_xMCxxxaa_v" + c.release + ".mdb"),
                run.Content(variants[layout] + c.release + ".mdb"))
          << c.package << " layout " << layout;
      for (const std::string& variant : variants) {
        // Only the releases with form_b keep the three variants beside the template; the earlier
        // releases leave none.
        EXPECT_EQ(run.Exists("@\\MtrBDD\\" + variant + c.release + ".mdb"), c.form_b) << c.package << variant;
      }
      EXPECT_EQ(run.BoxTexts(), std::vector<std::string>{});
    }
  }
}

TEST(InvoicingScripts, LayoutOutsideTheKnownCodesStopsTheScript) {
  ScriptRun run(" ALBIRA v201");
  run.BuildArchive();
  // Codes 0 to 2 are the known layouts; 3 raises kErrInvalidProcedureCall before the template is
  // placed.
  run.layout = 3;
  try {
    run.Run();
    ADD_FAILURE() << "the script went on";
  } catch (const platform::RuntimeError& error) {
    EXPECT_EQ(error.number(), platform::kErrInvalidProcedureCall);
  }
  EXPECT_FALSE(run.Exists("@\\MtrBDD\\MTR_xMCxxxaa_v201.mdb"));
}

TEST(PointOfSaleScripts, AgendaIsCreatedOnlyWhenMissing) {
  for (bool existing : {true, false}) {
    ScriptRun run(" MELTAR v110");
    run.BuildArchive();
    if (existing) run.Seed("@\\BDD\\Agenda.mdb", "agenda del cliente");
    run.Run();
    if (existing) {
      EXPECT_EQ(run.Read("@\\BDD\\Agenda.mdb"), "agenda del cliente");
    } else {
      // Created under an upper-case name taken from its own upper-case source; the seeded agenda
      // is checked under its mixed-case name.
      EXPECT_EQ(run.Read("@\\BDD\\AGENDA.MDB"), run.Content("MTR_AGENDA_v110.MDB"));
    }
    EXPECT_EQ(run.SecondPauses(), 29 + 1);
  }
}

TEST(PreinstallationScripts, DriverVersionChoosesTheFileSet) {
  for (const auto& [version, files] : std::vector<std::pair<std::string, int>>{
           {"399", 4}, {"420", 4}, {"4250", 4}, {"421", 7}, {"42", 7}, {"", 7}, {" 420", 7}}) {
    ScriptRun run(" DRIVER OMAN");
    run.BuildArchive();
    run.update.version = version;
    run.Run();
    EXPECT_EQ(run.SecondPauses(), files + 2 + 1) << version;
    EXPECT_EQ(run.ui.front.progress_values().back(), 100) << version;
    EXPECT_EQ(run.Exists("%SYS%\\oman.tlb"), files == 7) << version;
    EXPECT_TRUE(run.Exists("%SYS%\\oman.ocx")) << version;
    // Both the unregistering and the registering batch run.
    EXPECT_EQ(run.Started(2), (std::vector<std::string>{"cmd /d /c " + run.Expand("%INST%\\DESREG_OMAN.bat"),
                                                        "cmd /d /c " + run.Expand("%INST%\\REG_OMAN.bat")}));
  }
}

TEST(PreinstallationScripts, RegisteringBatchesRunOnlyForMissingMarkers) {
  const std::string ole_db = "C:\\Archivos de programa\\Archivos comunes\\System\\Ole DB";
  struct Case {
    bool bind_present;
    bool jtor_present;
  };
  for (const Case& c : {Case{true, false}, Case{true, true}, Case{false, true}}) {
    ScriptRun run(" PREINSTALACION ADO");
    run.BuildArchive();
    if (c.bind_present) run.Seed("%SYS%\\MSBIND.DLL", "propia");
    if (c.jtor_present) run.Seed(ole_db + "\\MSJTOR35.DLL", "propia");
    run.Run();
    std::vector<std::string> expected;
    // A registering batch starts only when its marker library is missing; both batches are placed
    // and present libraries are left unchanged.
    if (!c.bind_present) expected.push_back("cmd /d /c " + run.Expand("%INST%\\Registrar_MSBIND.bat"));
    if (!c.jtor_present) expected.push_back("cmd /d /c " + run.Expand("%INST%\\Registrar_MSJTOR35.bat"));
    EXPECT_EQ(run.Started(expected.size()), expected);
    // Both batches are placed in any case; present components are kept.
    EXPECT_TRUE(run.Exists("%INST%\\Registrar_MSBIND.bat"));
    EXPECT_TRUE(run.Exists("%INST%\\Registrar_MSJTOR35.bat"));
    if (c.bind_present) {
      EXPECT_EQ(run.Read("%SYS%\\MSBIND.DLL"), "propia");
    }
    if (c.jtor_present) {
      EXPECT_EQ(run.Read(ole_db + "\\MSJTOR35.DLL"), "propia");
    }
    EXPECT_EQ(run.SecondPauses(), 18 + 1);
  }
}

TEST(PreinstallationScripts, ReportViewerGoesBelowTheCurrentDriveWithoutCommonFiles) {
  ScriptRun run(" PREINSTALACION CRW10");
  run.BuildArchive();
  // An empty common-files folder sends the viewer below the current drive.
  testkit::ScopedCommonFiles empty{std::string()};
  // The installer runs from its own folder, on drive C:; Windows takes the current drive from it.
  const std::filesystem::path before = std::filesystem::current_path();
  const std::string installer = run.machine.HostPath(kInstallerFolder);
  // The path is handed over as UTF-8 so that its non-ASCII bytes name the right folder.
  std::filesystem::current_path(std::u8string(installer.begin(), installer.end()));
  // Restores the working directory when the test leaves, even after a failed assertion.
  struct Back {
    std::filesystem::path folder;
    ~Back() { std::filesystem::current_path(folder); }
  } back{before};
  run.Seed("%SYS%\\objectfactory.dll", "propia");
  run.Run();
  EXPECT_EQ(run.Read("C:\\Crystal Decisions\\2.5\\bin\\crviewer.dll"), run.Content("crviewer.dll"));
  int below = 0;
  for (const auto& [path, content] : run.Changed()) below += Upper(path).rfind("C:\\CRYSTAL DECISIONS\\2.5\\BIN\\", 0) == 0;
  // Exactly 29 changed files land under the viewer's folder on C:.
  EXPECT_EQ(below, 29);
  EXPECT_EQ(run.Read("%SYS%\\objectfactory.dll"), "propia");
  // The viewer was missing, the object factory was not.
  EXPECT_EQ(run.Started(1),
            std::vector<std::string>{"cmd /d /c " + run.Expand("%INST%\\Ejecuta_REGISTRO_CRW10_CarpetaComunes.bat")});
}

}  // namespace
}  // namespace scriptstest
