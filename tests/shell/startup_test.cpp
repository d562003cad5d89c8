/*
 * Drives installer start-up through the ShellTest fixture: which messages appear and in what
 * order, when the program ends with status 1, which folder is proposed and whether it can be
 * changed. It also covers the command-line folder, running through the front end's interface,
 * window layout and title, and refusal of a second copy. Each test lays out the package's files
 * with Package; Start then loads the form and fires the timer once. Start and Press return the
 * exit status when the program ended, or nullopt when it goes on.
 */
#include <functional>
#include <vector>

#include "shell_fixture.h"

namespace shelltest {
namespace {

// Shown when the product the package updates is absent; start-up goes on after it.
const std::string kVimoMissing = "No se ha encontrado ninguna versión anterior del programa VIMO" + CRLF + CRLF +
                                 "Este fichero es una actualización." + CRLF + CRLF +
                                 "Ejecute el programa completo de Instalación.";

// The path is the one the installer computed, so it is empty for a package with no catalogue row.
std::string ArchiveMissing(const std::string& path) {
  return "No se ha encontrado el fichero " + CRLF + CRLF + path + CRLF + CRLF + "necesario para la Instalación.";
}

// The descriptor path is fixed because the fixture always sets C:\Instalador as the installer
// folder.
const std::string kDescriptorMissing = "No se ha encontrado el fichero: " + CRLF + CRLF + "C:\\Instalador\\Setup.lst" +
                                       CRLF + CRLF + "La instalación no puede continuar.";

struct StartCase {
  const char* name;
  std::string package;
  std::string archive;  // written beside the installer; empty for none
  bool descriptor;
  // When true, VimoInstalled stores the product's setting before start-up.
  bool product_installed;
  std::vector<std::string> boxes;
  // Status Start should return; nullopt when the program is still running.
  std::optional<int> end;
  // Whether the main window is visible once start-up is over.
  bool window_shown;
};

class StartUpOrder : public ShellTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartUpOrder, MessagesInOrderAndHowItEnds) {
  const StartCase& c = GetParam();
  if (c.product_installed) VimoInstalled();
  Package(c.package, c.archive, c.descriptor);
  EXPECT_EQ(Start(), c.end);
  EXPECT_EQ(t.front.box_texts(), c.boxes);
  // Every start-up message is a critical box with only an OK button.
  for (const auto& box : t.front.boxes()) {
    EXPECT_EQ(box.icon, ui::MsgIcon::Critical);
    EXPECT_EQ(box.buttons, ui::MsgButtons::OK);
  }
  EXPECT_EQ(t.ui.main.Visible(), c.window_shown);
}

// The product check comes first and never ends the run. A missing archive then ends with status 1
// before the window shows, so a missing descriptor is not reported alongside it. A missing
// descriptor alone ends the run after the window is shown. The archive name matches in any letter
// case. " Corvena_Dllsbriolux" differs only in case, finds no catalogue row and reports an empty
// path.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartUpOrder,
    ::testing::Values(
        StartCase{"ProductMissingGoesOn", " Corvena_DllsBriolux", "Fic_Corvena_DllsBriolux.ZIP", true, false,
                  {kVimoMissing}, std::nullopt, true},
        StartCase{"ProductThenArchiveMissing", " Corvena_DllsBriolux", "", true, false,
                  {kVimoMissing, ArchiveMissing("C:\\Instalador\\Fic_Corvena_DllsBriolux.ZIP")}, 1, false},
        StartCase{"ArchiveAndDescriptorMissing", " Corvena_DllsBriolux", "", false, true,
                  {ArchiveMissing("C:\\Instalador\\Fic_Corvena_DllsBriolux.ZIP")}, 1, false},
        StartCase{"DescriptorMissingAfterWindowShown", " Corvena_DllsBriolux", "Fic_Corvena_DllsBriolux.ZIP", false,
                  true, {kDescriptorMissing}, 1, true},
        StartCase{"ArchiveFoundWhateverItsLetterCase", " Corvena_DllsBriolux", "FIC_CORVENA_DLLSBRIOLUX.ZIP",
                  true, true, {}, std::nullopt, true},
        StartCase{"OmanSharesTheDllArchive", " DRIVER OMAN", "FIC_PREINSTALACIONDLL.ZIP", true, false, {},
                  std::nullopt, true},
        StartCase{"PackageWithoutCatalogueRow", " Corvena_Dllsbriolux", "Fic_Corvena_DllsBriolux.ZIP", true, true,
                  {ArchiveMissing("")}, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct FolderRuleCase {
  const char* name;
  std::string package;
  std::string archive;
  std::string folder;
  // locked: the folder text field refuses typing; browse_enabled: the browse button can be
  // pressed.
  bool locked;
  bool browse_enabled;
};

class DefaultFolder : public ShellTest, public ::testing::WithParamInterface<FolderRuleCase> {};

TEST_P(DefaultFolder, ProposedFolderAndFieldState) {
  const FolderRuleCase& c = GetParam();
  // No product is installed: only the product rule may complain about it.
  Package(c.package, c.archive);
  ASSERT_EQ(Start(), std::nullopt);
  // The proposed folder must reach the state, the text field and the install folder alike.
  EXPECT_EQ(installer->State().DefaultFolder, c.folder);
  EXPECT_EQ(t.ui.main.txtDirectorioUbi.Text(), c.folder);
  EXPECT_EQ(installer->State().InstallFolder, c.folder);
  EXPECT_EQ(t.ui.main.txtDirectorioUbi.Locked(), c.locked);
  EXPECT_EQ(t.ui.main.cmdExaminar.Enabled(), c.browse_enabled);
  const bool product = c.package == " Corvena_DllsBriolux";
  EXPECT_EQ(t.front.box_texts(), product ? std::vector<std::string>{kVimoMissing} : std::vector<std::string>{});
}

// Utilities has a fixed folder, so its field is locked and browsing is off; preinstall packages
// propose C:\Programas and let the user change it.
INSTANTIATE_TEST_SUITE_P(
    Rules, DefaultFolder,
    ::testing::Values(FolderRuleCase{"Utilities", " Corvena_Utilidades", "Fic_Corvena_Utilidades.ZIP",
                                     "C:\\Programas\\Utilidades", true, false},
                      FolderRuleCase{"PreInstall", " PREINSTALACION CRW10", "FIC_PREINSTALACIONCRW10.ZIP",
                                     "C:\\Programas", false, true},
                      FolderRuleCase{"ProductAbsentStillProposesItsFolder", " Corvena_DllsBriolux",
                                     "Fic_Corvena_DllsBriolux.ZIP", "C:\\Programas\\Vimo", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The folder the command line names takes the proposed folder's place in the field; a package
// whose folder is fixed takes no other (its own, in any letter case, is no other).
TEST_F(ShellTest, FolderFromTheCommandLine) {
  const struct {
    const char* label;
    std::string package, archive, asked;
    std::optional<int> end;
    std::string field;
  } cases[] = {
      {"product", " Corvena_DllsBriolux", "Fic_Corvena_DllsBriolux.ZIP", "D:\\Otra carpeta", std::nullopt,
       "D:\\Otra carpeta"},
      {"fixed folder, another", " Corvena_Utilidades", "Fic_Corvena_Utilidades.ZIP", "C:\\Programas\\Otra", 1, ""},
      {"fixed folder, its own", " Corvena_Utilidades", "Fic_Corvena_Utilidades.ZIP", "c:\\programas\\utilidades",
       std::nullopt, "c:\\programas\\utilidades"},
  };
  // The fixture's machine and front end stay alive across cases, so each case drops the old
  // installer and clears the recorded messages before building its own.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    installer.reset();
    t.front.ClearRecords();
    VimoInstalled();
    Package(c.package, c.archive);
    // Set before Start, as a command line would be, so start-up already sees the asked folder.
    installer->AskForFolder(c.asked);
    EXPECT_EQ(Start(), c.end);
    // A refused folder ends start-up with status 1 and one message naming the fixed folder; the
    // field is not checked then.
    if (c.end) {
      EXPECT_EQ(t.front.box_texts(),
                std::vector<std::string>{"La carpeta de esta actualización es C:\\Programas\\Utilidades y no se puede cambiar."});
      continue;
    }
    EXPECT_EQ(t.ui.main.txtDirectorioUbi.Text(), c.field);
    EXPECT_EQ(installer->State().InstallFolder, c.field);
  }
}

// The program runs the installer through the front end's interface alone: attached to the
// installer's events, the front end loads the window, lets the timer run and hands on the user's
// actions; the status is the one the installer ends with.
TEST_F(ShellTest, FrontEndRunsTheInstallerThroughItsInterface) {
  const struct {
    const char* label;
    std::string archive;  // empty: none beside the installer
    // Actions the scripted front end performs while it runs; nullptr for none.
    std::function<void(ui::WindowEvents&)> user;
    int end;
    std::string step;      // the wizard's screen when the program ended
    std::size_t messages;  // message boxes shown
  } cases[] = {
      {"archive missing: start-up ends it", "", nullptr, 1, "1", 1},
      {"closed on the welcome screen", "Fic_Corvena_DllsBriolux.ZIP", nullptr, ui::kExitCancelled, "1", 0},
      {"closed on the folder screen", "Fic_Corvena_DllsBriolux.ZIP",
       [](ui::WindowEvents& events) { events.SSCommand1_Click(0); }, ui::kExitCancelled, "2", 0},
  };
  // Files written to the fixture's machine outlast each case, so the case without an archive only
  // works because it runs first.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case builds its own scripted front end and Ui instead of the fixture's, so the
    // installer is reached only through the interface.
    testkit::ScriptedFrontEnd scripted;
    ui::FrontEnd& front_end = scripted;
    ui::Ui ui(front_end);
    ui.screen.Move(0, 0, 15360, 11520);
    VimoInstalled();
    if (!c.archive.empty()) machine.WriteFile(std::string(kInstallerFolder) + "\\" + c.archive, "PK");
    machine.WriteFile(std::string(kInstallerFolder) + "\\Setup.lst", kDescriptor);
    shell::Installer installer(ui, clock, desktop, " Corvena_DllsBriolux");
    scripted.on_run = c.user;
    // Attach comes before Run; the status checked is the one Run ends with.
    front_end.Attach(ui, installer);
    EXPECT_EQ(Run([&] { front_end.Run(); }), c.end);
    EXPECT_EQ(installer.State().WizardStep, c.step);
    EXPECT_EQ(scripted.boxes().size(), c.messages);
  }
}

// ALBIRA's folder is fixed: the stored path on drive D still proposes C:\Programas\Albira, and
// finding the setting means no product-missing message.
TEST_F(ShellTest, ProductFolderComesFromItsSettingsWithoutMessage) {
  Package(" ALBIRA v212", "FIC_ALBIRA_V212.ZIP");
  machine.SetSetting("ALBIRA", "BDD", "RUTABDDCOMERCIAL", "D:\\Albira\\BDD");
  ASSERT_EQ(Start(), std::nullopt);
  EXPECT_TRUE(t.front.boxes().empty());
  EXPECT_EQ(t.ui.main.txtDirectorioUbi.Text(), "C:\\Programas\\Albira");
}

TEST_F(ShellTest, WindowLaidOutTitledAndOnWelcomeScreen) {
  VimoInstalled();
  Package(" Corvena_DllsBriolux", "Fic_Corvena_DllsBriolux.ZIP");
  auto& w = t.ui.main;
  // The design's places and colours are spoilt first: what is checked below is the installer's
  // own laying out of the window.
  for (auto& panel : w.sspanPantallas) panel.Move(7, 7, 70, 70);
  for (auto& label : w.Label1) {
    label.Move(7, 7, 70, 70);
    label.SetForeColor(ui::kGrey);
    label.SetBorderStyle(1);
  }
  const std::initializer_list<ui::Control*> placed = {&w.txtDirectorioUbi, &w.cmdExaminar, &w.LbCopiando,
                                                       &w.BarraProgreso};
  for (ui::Control* c : placed) c->Move(7, 7);
  w.LbCopiando.SetForeColor(ui::kGrey);
  ASSERT_EQ(Start(), std::nullopt);
  const auto& s = installer->State();
  EXPECT_EQ(s.PackageName, " Corvena_DllsBriolux");
  EXPECT_EQ(s.AppCode, "VIMO");
  EXPECT_EQ(s.ArchivePath, "C:\\Instalador\\Fic_Corvena_DllsBriolux.ZIP");
  EXPECT_EQ(s.WizardStep, "1");
  EXPECT_EQ(s.UpdateTitle, "INSTALACION VIMO v2.5.2 (3) del 19/01/2025");
  EXPECT_EQ(w.LbTituloSuperior.Caption(), s.UpdateTitle);

  // Centred on a 15360 x 11520 screen, 500 twips above the middle.
  EXPECT_EQ(w.Place(), (ui::Rect{3397, 2860, 8565, 4800}));
  // All four wizard panels share one place and style; only the first, the welcome screen, is
  // visible.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(w.sspanPantallas[i].Place(), (ui::Rect{0, 0, 6105, 3390}));
    EXPECT_EQ(w.Label1[i].Place(), (ui::Rect{100, 100, 5905, 3390}));
    EXPECT_EQ(w.Label1[i].ForeColor(), ui::kWhite);
    EXPECT_EQ(w.Label1[i].BorderStyle(), 0);
    EXPECT_EQ(w.sspanPantallas[i].Visible(), i == 0);
  }
  EXPECT_EQ(w.txtDirectorioUbi.Place(), (ui::Rect{100, 2500, 3675, 315}));
  EXPECT_EQ(w.cmdExaminar.Place(), (ui::Rect{4000, 2500, 1425, 360}));
  EXPECT_EQ(w.LbCopiando.Place().left, 100);
  EXPECT_EQ(w.LbCopiando.Place().top, 2000);
  EXPECT_EQ(w.LbCopiando.ForeColor(), ui::kWhite);
  EXPECT_EQ(w.BarraProgreso.Place(), (ui::Rect{400, 2500, 2550, 285}));
  EXPECT_FALSE(w.BarraProgreso.Visible());
  EXPECT_FALSE(w.LbIPPublica.Visible());

  // The package name is inserted as it stands, leading blank included, so two blanks follow "de".
  EXPECT_EQ(w.Label1[0].Caption(), CRLF + "Bienvenido" + CRLF + CRLF +
                                       "Bienvenido al asistente para la instalación de  Corvena_DllsBriolux, que "
                                       "instalará los archivos necesarios en el sistema." +
                                       CRLF + CRLF + "Presione continuar para empezar");
  EXPECT_EQ(w.SSCommand1[0].Caption(), "&Continuar");
  EXPECT_EQ(w.SSCommand1[1].Caption(), "S&alir");
}

// With no descriptor, start-up ends with status 1, and the title keeps its provisional form built
// from the package name, because the descriptor's title never replaces it.
TEST_F(ShellTest, ProvisionalTitleStandsUntilTheDescriptorIsRead) {
  VimoInstalled();
  Package(" Corvena_DllsBriolux", "Fic_Corvena_DllsBriolux.ZIP", false);
  EXPECT_EQ(Start(), 1);
  EXPECT_EQ(t.ui.main.LbTituloSuperior.Caption(), "INSTALACION VERSION  Corvena_DllsBriolux");
}

// A second Installer on its own TestUi is refused while the first runs. It ends with status 1,
// shows one critical message and never shows its window, and the first copy still moves on to the
// folder screen.
TEST_F(ShellTest, SecondCopyIsRefusedAndFirstGoesOn) {
  VimoInstalled();
  Package(" Corvena_DllsBriolux", "Fic_Corvena_DllsBriolux.ZIP");
  ASSERT_EQ(Start(), std::nullopt);

  testkit::TestUi other;
  shell::Installer second(other.ui, clock, desktop, " Corvena_DllsBriolux");
  // Called directly rather than through Run, so ProgramEnded reaches this catch and its status can
  // be checked.
  try {
    second.Form_Load();
    second.Timer1_Timer();
    ADD_FAILURE() << "the second copy went on";
  } catch (const testkit::ProgramEnded& end) {
    EXPECT_EQ(end.status, 1);
  }
  ASSERT_EQ(other.front.boxes().size(), 1u);
  EXPECT_EQ(other.front.boxes()[0].text, "Ya existe una versión ejecutándose.");
  EXPECT_EQ(other.front.boxes()[0].icon, ui::MsgIcon::Critical);
  EXPECT_FALSE(other.ui.main.Visible());

  EXPECT_EQ(Press(0), std::nullopt);
  EXPECT_EQ(installer->State().WizardStep, "2");
}

}  // namespace
}  // namespace shelltest
