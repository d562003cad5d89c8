// An install that does not finish is undone: after the error that ends it, with one message
// naming what stayed and what had run, and at the next start after a kill, once the delivery
// has passed its checks.
#include <filesystem>

#include "deploy/commands.h"
#include "deploy/fs_helpers.h"
#include "kit/fake_wine.h"
#include "kit/other_program.h"
#include "kit/package_archive.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/journal.h"
#include "platform/journal_host.h"
#include "platform/system_folders.h"
#include "platform/test_hooks.h"
#include "shell/undo.h"
#include "shell_fixture.h"

namespace shelltest {
namespace {

constexpr const char* kPackage = " Corvena_DllsBriolux";
const std::string kDlls = "C:\\Programas\\Instalar\\Corvena_Dlls";

// The messages' texts as the user reads them: the opening of each, then the paragraph before each
// list of paths, one path a line.
const std::string kUndoneAfterError =
    "La actualización no ha podido terminar. Se ha restaurado la versión anterior del programa.";
const std::string kUndoneAtStart =  // after the product folder
    " se interrumpió antes de terminar. Se ha restaurado la versión anterior del programa.";
const std::string kNotRestored =
    "\r\n\r\nNo se han podido restaurar todavía estos ficheros (es posible que estén en uso); se guarda su "
    "copia y se restaurarán la próxima vez que se inicie el instalador, después de cerrar los programas que los "
    "usen:";
const std::string kProgramsRun =
    "\r\n\r\nEstos programas ya se habían ejecutado y lo que hicieron no se puede deshacer:";
const std::string kSetAside =
    "El registro de una actualización anterior no se puede leer y no se ha deshecho nada de él. Se ha apartado "
    "como:\r\n";
const std::string kFolderSetAside = "La carpeta de los registros de las actualizaciones no era segura:\r\n";
const std::string kFolderSetAsideMiddle =
    "\r\n\r\nNo se ha deshecho nada de lo que contenía. Se ha apartado como:\r\n";
const std::string kFolderSetAsideEnd = "\r\n\r\nLa instalación sigue con una carpeta nueva.";

class Undo : public ShellTest {
 protected:
  testkit::FakeWine wine;
};

TEST_F(Undo, AnErrorThatEndsTheInstallUndoesItAndNamesAFileInUseAndTheProgramsThatRan) {
  // The second registering batch is missing: its start raises in the middle of the script.
  testkit::WritePackageArchive(kPackage, machine.HostPath(std::string(kInstallerFolder) + "\\Fic_Corvena_DllsBriolux.ZIP"),
                               {"x64_REGISTRA_MSCOMCT2_OCX.bat"});
  AtFolderScreen();
  machine.MakeFolders("C:\\Programas\\Vimo");
  int error = 0;
  try {
    Press(0);
  } catch (const platform::RuntimeError& e) {
    error = e.number();  // what main() reports before the program ends
  }
  ASSERT_EQ(error, platform::kErrFileNotFound);
  ASSERT_TRUE(wine.WaitForInvocations(1));
  const std::string in_use = kDlls + "\\filevw70.ocx";
  testkit::OtherProgram holder(machine.HostPath(in_use), testkit::OtherProgram::Hold::Open);
  t.front.ClearRecords();

  EXPECT_EQ(Run([&] { t.ui.End(ui::kExitRuntimeError); }), ui::kExitRuntimeError);
  EXPECT_EQ(t.front.box_texts(), std::vector<std::string>{kUndoneAfterError + kNotRestored + "\r\n" + in_use +
                                                          kProgramsRun + "\r\n" + kDlls +
                                                          "\\x64_REGISTRA_FILEVW70_OCX.bat"});
  // What could be undone is; the folder the install made stays only around the file in use.
  EXPECT_FALSE(machine.Exists(kDlls + "\\x64_REGISTRA_FILEVW70_OCX.bat"));
  EXPECT_TRUE(machine.Exists(in_use));
  EXPECT_TRUE(machine.Exists(platform::SystemDirectory() + "\\MSCOMCT2.OCX")) << "a shared control stays";
  EXPECT_FALSE(platform::JournalPending());
}

TEST_F(Undo, AnEndWithNothingChangedShowsNothingMore) {
  AtFolderScreen();
  EXPECT_EQ(Run([&] { t.ui.End(ui::kExitRuntimeError); }), ui::kExitRuntimeError);
  EXPECT_TRUE(t.front.box_texts().empty());
}

// The status says whether the machine was changed: a message that ends the program is status 1
// only while nothing has changed; once the undo ran it is the undone status.
class UndoStatus : public Undo, public ::testing::WithParamInterface<bool> {};

TEST_P(UndoStatus, AMessageThatEndsTheProgramSaysWhetherTheUndoRan) {
  const bool changed = GetParam();
  AtFolderScreen();
  machine.MakeFolders("C:\\Programas\\Vimo");
  machine.WriteFile("C:\\Programas\\Vimo\\DATOS.DAT", "anterior");
  shell::ArmInstallJournal(t.ui, "C:\\Programas\\Vimo");
  if (changed)
    platform::CopyFileReplacing(std::string(kInstallerFolder) + "\\Setup.lst", "C:\\Programas\\Vimo\\DATOS.DAT");
  EXPECT_EQ(Run([&] { t.ui.End(ui::kExitAfterMessage); }), changed ? ui::kExitUndone : ui::kExitAfterMessage);
  EXPECT_EQ(machine.ReadFile("C:\\Programas\\Vimo\\DATOS.DAT"), "anterior");
  EXPECT_EQ(t.front.box_texts().size(), changed ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(BeforeAndAfterAChange, UndoStatus, ::testing::Bool());

TEST_F(Undo, AKilledInstallIsUndoneAtTheNextStartThenTheWizardStarts) {
  // What a killed run left: a replaced file, a new folder with a new file, a started batch.
  machine.WriteFile("C:\\Programas\\Vimo\\DATOS.MDB", "anterior");
  machine.WriteFile(std::string(kInstallerFolder) + "\\NUEVO.DAT", "nuevo");
  machine.WriteFile(std::string(kInstallerFolder) + "\\Registra.bat", "@echo off\r\n");
  platform::BeginJournal("C:\\Programas\\Vimo");
  platform::CopyFileReplacing(std::string(kInstallerFolder) + "\\NUEVO.DAT", "C:\\Programas\\Vimo\\DATOS.MDB");
  ASSERT_TRUE(deploy::CreaDirectorio(t.ui, "C:\\Programas\\Vimo\\Nueva"));
  platform::CopyFileReplacing(std::string(kInstallerFolder) + "\\NUEVO.DAT", "C:\\Programas\\Vimo\\Nueva\\NUEVO.DAT");
  deploy::RunShell(std::string(kInstallerFolder) + "\\Registra.bat");
  platform::journal::Abandon();

  VimoInstalled();
  Package(kPackage, "Fic_Corvena_DllsBriolux.ZIP");
  ASSERT_EQ(Start(), std::nullopt);
  EXPECT_EQ(t.front.box_texts(),
            std::vector<std::string>{"La actualización anterior de C:\\Programas\\Vimo" + kUndoneAtStart + kProgramsRun +
                                     "\r\n" + kInstallerFolder + "\\Registra.bat"});
  EXPECT_EQ(machine.ReadFile("C:\\Programas\\Vimo\\DATOS.MDB"), "anterior");
  EXPECT_FALSE(machine.Exists("C:\\Programas\\Vimo\\Nueva"));
  EXPECT_EQ(installer->State().WizardStep, "1");
  EXPECT_TRUE(t.ui.main.Visible());

  // Done once: the next start has nothing to say.
  t.front.ClearRecords();
  installer.reset();
  Package(kPackage, "Fic_Corvena_DllsBriolux.ZIP");
  ASSERT_EQ(Start(), std::nullopt);
  EXPECT_TRUE(t.front.box_texts().empty());
}

TEST_F(Undo, AJournalThatCannotBeReadIsSetAsideWithOneMessageAndTheWizardStarts) {
  const std::string journal = platform::JournalFolder() + "\\0123456789abcdef.diario";
  platform::journal_host::JournalFolderNative();  // made as the installer makes it
  machine.WriteFile(journal, "INSTALAR-DIARIO 1\t\t\tC:\\Programas\\Vimo\nU\t99999999999999999999\t\t\n");
  VimoInstalled();
  Package(kPackage, "Fic_Corvena_DllsBriolux.ZIP");
  ASSERT_EQ(Start(), std::nullopt);
  EXPECT_EQ(t.front.box_texts(), std::vector<std::string>{kSetAside + journal + ".ilegible"});
  EXPECT_TRUE(machine.Exists(journal + ".ilegible"));
  EXPECT_EQ(installer->State().WizardStep, "1");
  EXPECT_TRUE(t.ui.main.Visible());
}

#ifndef _WIN32
TEST_F(Undo, AJournalsFolderThatLeadsElsewhereIsSetAsideWithNothingUndoneAndTheInstallGoesOn) {
  machine.WriteFile("C:\\Otros\\Instalar\\0123456789abcdef.diario",
                    "INSTALAR-DIARIO 1\t\t\tC:\\Programas\\Vimo\nN\t\t\tC:\\Programas\\Vimo\\DATOS.MDB\n");
  machine.WriteFile("C:\\Programas\\Vimo\\DATOS.MDB", "datos");
  const std::filesystem::path folder = machine.HostPath(platform::JournalFolder());
  std::filesystem::create_directories(folder.parent_path());
  std::filesystem::create_directory_symlink(machine.HostPath("C:\\Otros\\Instalar"), folder);
  VimoInstalled();
  Package(kPackage, "Fic_Corvena_DllsBriolux.ZIP");
  EXPECT_EQ(Start(), std::nullopt);
  ASSERT_EQ(t.front.box_texts().size(), 1u);
  EXPECT_EQ(t.front.box_texts()[0], kFolderSetAside + platform::JournalFolder() +
                                        ": es un enlace o no es una carpeta" + kFolderSetAsideMiddle +
                                        platform::JournalFolder() + ".apartada" + kFolderSetAsideEnd);
  EXPECT_EQ(machine.ReadFile("C:\\Programas\\Vimo\\DATOS.MDB"), "datos");
  EXPECT_TRUE(machine.Exists("C:\\Otros\\Instalar\\0123456789abcdef.diario"));
  EXPECT_EQ(installer->State().WizardStep, "1");
  EXPECT_TRUE(platform::journal_host::JournalFolderRefusal().empty());
}
#endif

}  // namespace
}  // namespace shelltest
