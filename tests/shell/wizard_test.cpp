/*
 * Drives the installer's wizard screens through the shell fixture: the texts and buttons of each
 * screen, the checks made on the typed install folder, the question before creating a new folder,
 * the cancel question on each screen, the finish screen and the window's close box. Each test
 * reaches a screen with AtFolderScreen or Start, answers message boxes in advance with
 * t.front.Answer, and presses buttons with Press, where 0 is the forward button and 1 the exit or
 * cancel button. Press returns the program's exit status, or nullopt while the program is still
 * running. WizardStep holds the step as text "1" to "4", shown in sspanPantallas at index step
 * minus one.
 */
#include "shell_fixture.h"

namespace shelltest {
namespace {

// The one refusal text every case of RefusedFolder must show, compared whole, so each CRLF pair
// has to match.
const std::string kFullPath = "La ruta de instalación deber ser completa e incluir la especificación de unidad " +
                              CRLF + CRLF + "y la ruta de acceso al directorio a partir del directorio raíz." + CRLF +
                              CRLF + "Ejemplo: C:\\PROGRAMAS\\MIPROGRAMA";
const std::string kCreate = "El directorio especificado no existe. ¿Desea crearlo?";
const std::string kCancel = "¿Desea cancelar la actualización del programa?";

using ui::MsgResult;

// Adds the two steps most folder-screen tests share: trying a folder, and checking that a refusal
// left the screen usable.
class Wizard : public ShellTest {
 protected:
  // Continue on the folder screen with this folder; true when the install started.
  bool ContinueWith(const std::string& folder) {
    installer->txtDirectorioUbi_Change(folder);
    StopWhenInstallStarts();
    try {
      EXPECT_EQ(Press(0), std::nullopt);
    } catch (const InstallStarted&) {
      return true;
    }
    // No install started, so the pump hook is cleared; otherwise it could fire in a later step of
    // the same test.
    t.front.on_pump = nullptr;
    return false;
  }

  // Step "2" is shown in panel index 1. The field must keep the text exactly as typed, blanks
  // included, and both buttons must be enabled again after the refusal.
  void ExpectStillOnFolderScreen(const std::string& folder) {
    EXPECT_EQ(installer->State().WizardStep, "2");
    EXPECT_TRUE(t.ui.main.sspanPantallas[1].Visible());
    EXPECT_EQ(t.ui.main.txtDirectorioUbi.Text(), folder);
    EXPECT_TRUE(t.ui.main.SSCommand1[0].Enabled());
    EXPECT_TRUE(t.ui.main.SSCommand1[1].Enabled());
  }
};

TEST_F(Wizard, FolderScreenTextsAndButtons) {
  AtFolderScreen();
  auto& w = t.ui.main;
  EXPECT_EQ(w.Label1[1].Caption(),
            CRLF + "Seleccione la carpeta de la aplicación" + CRLF + CRLF +
                "Utilice el campo siguiente para especificar la carpeta donde desea copiar los archivos de la "
                "aplicación." +
                CRLF + CRLF +
                "Para especificar una carpeta distinta, escriba un nuevo nombre o utilice el botón Examinar para "
                "seleccionar una carpeta existente.");
  EXPECT_EQ(w.SSCommand1[0].Caption(), "&Siguiente");
  EXPECT_EQ(w.SSCommand1[1].Caption(), "S&alir");
  // Of the four panels, only index 1, the folder screen, is shown.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(w.sspanPantallas[i].Visible(), i == 1);
}

// Each pump runs on_pump. While the step is still "1" the hook checks that both buttons are
// disabled and tries a second forward press. Exactly one pump comes before the step changes, and
// the step ends at "2", not "3", so the nested press did nothing. The pointer goes to hourglass
// and back to default, and the buttons come back enabled.
TEST_F(Wizard, ContinueOnWelcomeShowsHourglassAndYieldsWithButtonsDisabled) {
  VimoInstalled();
  Package(" Corvena_DllsBriolux", "Fic_Corvena_DllsBriolux.ZIP");
  ASSERT_EQ(Start(), std::nullopt);
  t.front.ClearRecords();
  int nested_presses = 0;
  t.front.on_pump = [&] {
    if (installer->State().WizardStep != "1") return;
    // A second press while the first is handled finds both buttons disabled.
    EXPECT_FALSE(t.ui.main.SSCommand1[0].Enabled());
    EXPECT_FALSE(t.ui.main.SSCommand1[1].Enabled());
    ++nested_presses;
    installer->SSCommand1_Click(0);
  };
  EXPECT_EQ(Press(0), std::nullopt);
  EXPECT_EQ(nested_presses, 1);
  EXPECT_EQ(installer->State().WizardStep, "2");
  EXPECT_EQ(t.front.pumps(), 2);
  EXPECT_EQ(t.front.pointers(), (std::vector<ui::MousePointer>{ui::MousePointer::Hourglass, ui::MousePointer::Default}));
  EXPECT_TRUE(t.ui.main.SSCommand1[0].Enabled());
  EXPECT_TRUE(t.ui.main.SSCommand1[1].Enabled());
}

TEST_F(Wizard, BlankFieldAsksForTheFolderAndFocusesIt) {
  AtFolderScreen();
  // A field of three blanks counts as empty: the message has no icon and focus goes back to the
  // field.
  EXPECT_FALSE(ContinueWith("   "));
  ASSERT_EQ(t.front.boxes().size(), 1u);
  EXPECT_EQ(t.front.boxes()[0].text, "Es necesaria la ubicación del programa.");
  EXPECT_EQ(t.front.boxes()[0].icon, ui::MsgIcon::None);
  EXPECT_EQ(t.ui.main.Focused(), &t.ui.main.txtDirectorioUbi);
  ExpectStillOnFolderScreen("   ");
}

struct RefusedCase {
  const char* name;
  std::string folder;
};

// Each case is one folder text that must be refused with the full-path message.
class RefusedFolder : public Wizard, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedFolder, ShowsFullPathAndCreatesNothing) {
  AtFolderScreen();
  machine.MakeFolders("C:\\Existe");
  EXPECT_FALSE(ContinueWith(GetParam().folder));
  ASSERT_EQ(t.front.boxes().size(), 1u);
  EXPECT_EQ(t.front.boxes()[0].text, kFullPath);
  EXPECT_EQ(t.front.boxes()[0].icon, ui::MsgIcon::Critical);
  ExpectStillOnFolderScreen(GetParam().folder);
  EXPECT_FALSE(machine.Exists("C:\\Programas\\Destino"));
  EXPECT_FALSE(machine.Exists("C:\\NoHay"));
}

// The lambda names each instantiated test after the case's name field, so a failure reads as
// Folders/RefusedFolder.ShowsFullPathAndCreatesNothing/PercentSign and so on.
INSTANTIATE_TEST_SUITE_P(Folders, RefusedFolder,
                         ::testing::Values(RefusedCase{"NoColon", "Programas\\Destino"},
                                           RefusedCase{"ParentMissing", "C:\\NoHay\\Destino"},
                                           RefusedCase{"DriveMissing", "Q:\\Destino"},
                                           RefusedCase{"ForbiddenCharacter", "C:\\Existe\\a|b"},
                                           RefusedCase{"FileStandsInTheWay", "C:\\Instalador\\Setup.lst\\Sub"},
                                           // the command interpreter would expand it in a batch file's path
                                           RefusedCase{"PercentSign", "C:\\Existe\\100%windir%"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The parent exists, so the installer asks a Yes/No question before creating the folder; answering
// No leaves nothing behind and stays on the folder screen.
TEST_F(Wizard, NewFolderUnderExistingParentAnsweredNo) {
  AtFolderScreen();
  machine.MakeFolders("C:\\Programas");
  t.front.Answer(MsgResult::No);
  EXPECT_FALSE(ContinueWith("C:\\Programas\\Nueva"));
  ASSERT_EQ(t.front.boxes().size(), 1u);
  EXPECT_EQ(t.front.boxes()[0].text, kCreate);
  EXPECT_EQ(t.front.boxes()[0].icon, ui::MsgIcon::Question);
  EXPECT_EQ(t.front.boxes()[0].buttons, ui::MsgButtons::YesNo);
  EXPECT_FALSE(machine.Exists("C:\\Programas\\Nueva"));
  ExpectStillOnFolderScreen("C:\\Programas\\Nueva");
}

TEST_F(Wizard, NewFolderUnderExistingParentAnsweredYesStartsInstall) {
  AtFolderScreen();
  machine.MakeFolders("C:\\Programas");
  // Only the VERSION setting is present, so the other parts of CurrentVersionText come out empty:
  // "v251 () del ".
  machine.SetSetting("LUNDRA", "VERSION", "VERSION", "251");
  t.front.Answer(MsgResult::Yes);
  EXPECT_TRUE(ContinueWith("C:\\Programas\\Nueva"));
  // ASSERT_GE because the started install may show more boxes; only the first must be the create
  // question.
  ASSERT_GE(t.front.boxes().size(), 1u);
  EXPECT_EQ(t.front.boxes()[0].text, kCreate);
  EXPECT_TRUE(machine.IsFolder("C:\\Programas\\Nueva"));
  EXPECT_EQ(installer->State().InstallFolder, "C:\\Programas\\Nueva");
  EXPECT_EQ(installer->State().CurrentVersionText, "v251 () del ");
}

TEST_F(Wizard, ExistingFolderStartsInstallWithoutQuestion) {
  AtFolderScreen();
  machine.MakeFolders("C:\\Programas\\Vimo");
  // The folder is typed in other letter case, so the existing-folder check ignores case and no
  // create question appears.
  EXPECT_TRUE(ContinueWith("c:\\programas\\VIMO"));
  for (const auto& box : t.front.boxes()) EXPECT_NE(box.text, kCreate);
  EXPECT_EQ(t.ui.main.Label1[2].Caption(),
            CRLF + "Realizando la actualización..." + CRLF + CRLF +
                "Espere unos momentos mientras el programa actualiza los ficheros necesarios." + CRLF + CRLF);
  // While installing, the forward button is hidden and the cancel button is shown but disabled.
  EXPECT_FALSE(t.ui.main.SSCommand1[0].Visible());
  EXPECT_EQ(t.ui.main.SSCommand1[1].Caption(), "&Cancelar");
  EXPECT_FALSE(t.ui.main.SSCommand1[1].Enabled());
}

struct CancelCase {
  const char* name;
  bool welcome;
  MsgResult answer;
};

// Runs the cancel question on the welcome screen and on the folder screen, answered each way.
class CancelQuestion : public Wizard, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelQuestion, YesEndsNoStays) {
  const CancelCase& c = GetParam();
  if (c.welcome) {
    VimoInstalled();
    Package(" Corvena_DllsBriolux", "Fic_Corvena_DllsBriolux.ZIP");
    ASSERT_EQ(Start(), std::nullopt);
  } else {
    AtFolderScreen();
  }
  // Kept so that a No answer can be checked to return to this same step.
  const std::string step = installer->State().WizardStep;
  t.front.Answer(c.answer);
  const auto end = Press(1);
  EXPECT_EQ(t.front.box_texts(), std::vector<std::string>{kCancel});
  EXPECT_EQ(t.front.boxes()[0].icon, ui::MsgIcon::Question);
  EXPECT_EQ(t.front.boxes()[0].buttons, ui::MsgButtons::YesNo);
  if (c.answer == MsgResult::Yes) {
    EXPECT_EQ(end, ui::kExitCancelled);
  } else {
    EXPECT_EQ(end, std::nullopt);
    EXPECT_EQ(installer->State().WizardStep, step);
    EXPECT_TRUE(t.ui.main.SSCommand1[0].Enabled());
    EXPECT_TRUE(t.ui.main.SSCommand1[1].Enabled());
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, CancelQuestion,
                         ::testing::Values(CancelCase{"WelcomeNo", true, MsgResult::No},
                                           CancelCase{"WelcomeYes", true, MsgResult::Yes},
                                           CancelCase{"FolderScreenNo", false, MsgResult::No},
                                           CancelCase{"FolderScreenYes", false, MsgResult::Yes}),
                         [](const auto& info) { return std::string(info.param.name); });

// Answers are used in order: No for the first cancel question, Yes for the second. The No must
// leave the welcome screen working, so the forward press still moves to step "2".
TEST_F(Wizard, CancelOnWelcomeNoThenContinueStillWorks) {
  VimoInstalled();
  Package(" Corvena_DllsBriolux", "Fic_Corvena_DllsBriolux.ZIP");
  ASSERT_EQ(Start(), std::nullopt);
  t.front.Answer({MsgResult::No, MsgResult::Yes});
  EXPECT_EQ(Press(1), std::nullopt);
  EXPECT_EQ(installer->State().WizardStep, "1");
  EXPECT_EQ(Press(0), std::nullopt);
  EXPECT_EQ(installer->State().WizardStep, "2");
  EXPECT_EQ(Press(1), ui::kExitCancelled);
  EXPECT_EQ(t.front.box_texts(), (std::vector<std::string>{kCancel, kCancel}));
}

TEST_F(Wizard, FinishScreenAndCloseEndsWithoutQuestion) {
  AtFolderScreen();
  // The step is set by hand and shown directly, without running an install.
  installer->State().WizardStep = "4";
  installer->ShowStep(4);
  auto& w = t.ui.main;
  EXPECT_TRUE(w.sspanPantallas[3].Visible());
  EXPECT_EQ(w.Label1[3].Caption(), CRLF + "Instalación realizada satisfactoriamente" + CRLF + CRLF +
                                       "La instalación ha terminado y se ha instalado correctamente la aplicación." +
                                       CRLF + CRLF + "Elija Cerrar para salir de la instalación.");
  EXPECT_FALSE(w.SSCommand1[0].Visible());
  EXPECT_EQ(w.SSCommand1[1].Caption(), "&Cerrar");
  EXPECT_TRUE(w.SSCommand1[1].Enabled());
  // Closing from the finish screen ends with status 0 and asks nothing.
  EXPECT_EQ(Press(1), 0);
  EXPECT_TRUE(t.front.boxes().empty());
}

TEST_F(Wizard, StepOutsideOneToFourOnlyHidesScreens) {
  AtFolderScreen();
  // A step outside 1 to 4 shows none of the four panels.
  installer->ShowStep(5);
  for (auto& panel : t.ui.main.sspanPantallas) EXPECT_FALSE(panel.Visible());
}

// During the install, a close request must return without ending the program. The hook then throws
// InstallStarted to leave Press. Once the hook is cleared and no install runs, the same request
// ends the program with the cancelled status.
TEST_F(Wizard, CloseBoxEndsOutsideInstallAndIsIgnoredDuringIt) {
  AtFolderScreen();
  machine.MakeFolders("C:\\Programas\\Vimo");
  int ignored = 0;
  t.front.on_pump = [&] {
    if (!installer->Installing()) return;
    installer->Form_CloseRequest();  // must come back
    ++ignored;
    // Leaves the running install so the test can go on to the close request outside it.
    throw InstallStarted{};
  };
  installer->txtDirectorioUbi_Change("C:\\Programas\\Vimo");
  try {
    Press(0);
  } catch (const InstallStarted&) {
  }
  EXPECT_EQ(ignored, 1);
  t.front.on_pump = nullptr;
  // Run returns the status the program ends with inside the given call.
  EXPECT_EQ(Run([&] { installer->Form_CloseRequest(); }), ui::kExitCancelled);
}

}  // namespace
}  // namespace shelltest
