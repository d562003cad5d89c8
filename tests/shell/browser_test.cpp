/*
 * Tests the folder browser opened from the installer's folder screen, driven through the
 * installer's own event handlers. Each test opens the dialog through Browse, which registers a
 * hook that the front end calls while the dialog is modal. The hook checks and clicks inside the
 * dialog and must end with a button or the close box. Browse then checks that the installer did
 * not end and that the dialog is hidden. Results are read from the main form's folder field, the
 * installer state and the browser's chosen folder.
 */
#include "shell_fixture.h"

namespace shelltest {
namespace {

// The installer folder holds two subfolders and a file. The file never appears in the folder list,
// and alfa is listed before Zeta, so the list is not in plain byte order, where 'Z' comes before
// 'a'.
class Browser : public ShellTest {
 protected:
  void SetUp() override {
    machine.MakeFolders("C:\\Instalador\\Zeta");
    machine.MakeFolders("C:\\Instalador\\alfa");
    machine.WriteFile("C:\\Instalador\\fichero.txt", "x");
    AtFolderScreen();
  }

  // Opens the browser; `inside` drives the dialog while it is shown.
  void Browse(std::function<void(ui::frm_BuscarCarpeta&)> inside) {
    // Reset on each call, so shown tells whether this opening reached the dialog.
    shown = false;
    // inside is captured by value because the hook stays registered after Browse returns, when the
    // parameter no longer exists.
    t.front.on_modal = [&, inside](ui::frm_BuscarCarpeta& dialog) {
      shown = true;
      EXPECT_TRUE(dialog.Visible());
      inside(dialog);
    };
    // No exit status: the installer is still running after the dialog closes.
    EXPECT_EQ(Run([&] { installer->cmdExaminar_Click(); }), std::nullopt);
    EXPECT_FALSE(t.ui.browser.Visible());
  }

  // An item that is not listed fails the test and gives items.size(), one past the last index.
  int IndexOf(const std::vector<std::string>& items, const std::string& item) {
    auto it = std::find(items.begin(), items.end(), item);
    EXPECT_NE(it, items.end()) << item;
    return static_cast<int>(it - items.begin());
  }

  bool shown = false;
};

TEST_F(Browser, OpensOnInstallerFolderWithParentsAndSubfolders) {
  Browse([&](ui::frm_BuscarCarpeta& d) {
    EXPECT_EQ(d.lstDirectorios.Path(), "C:\\Instalador");
    EXPECT_EQ(d.lstDirectorios.Items(),
              (std::vector<std::string>{"C:\\", "C:\\Instalador", "C:\\Instalador\\alfa", "C:\\Instalador\\Zeta"}));
    // The open folder is listed, but nothing is highlighted yet.
    EXPECT_EQ(d.lstDirectorios.Selected(), -1);
    const auto& drives = d.lstDiscos.Items();
    ASSERT_GE(drives.size(), 2u);
    // Drive names are lower case; c: is selected and z: is listed exactly once.
    EXPECT_EQ(drives[d.lstDiscos.Selected()], "c:");
    EXPECT_EQ(std::count(drives.begin(), drives.end(), "z:"), 1);
    // Button 1 cancels, closing the dialog as Browse requires.
    installer->Browser_SSCommand1_Click(1);
  });
  EXPECT_TRUE(shown);
}

struct AcceptCase {
  const char* name;
  std::string open;       // folder double-clicked first ("" for none)
  std::string highlight;  // folder clicked then ("" for none)
  int button;             // 0 accept, 1 cancel, -1 the close box
  // C:\Programas\Vimo, the field's value before browsing, is expected whenever nothing is
  // accepted.
  std::string field;      // the folder field afterwards
};

class BrowserChoice : public Browser, public ::testing::WithParamInterface<AcceptCase> {};

TEST_P(BrowserChoice, FieldTakesTheAcceptedFolderOnly) {
  const AcceptCase& c = GetParam();
  Browse([&](ui::frm_BuscarCarpeta& d) {
    if (!c.open.empty()) installer->lstDirectorios_DblClick(IndexOf(d.lstDirectorios.Items(), c.open));
    if (!c.highlight.empty()) installer->lstDirectorios_Click(IndexOf(d.lstDirectorios.Items(), c.highlight));
    if (c.button < 0) {
      installer->Browser_CloseRequest();
    } else {
      installer->Browser_SSCommand1_Click(c.button);
    }
  });
  // The field and the installer's install folder change together, and only on accept.
  EXPECT_EQ(t.ui.main.txtDirectorioUbi.Text(), c.field);
  EXPECT_EQ(installer->State().InstallFolder, c.field);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, BrowserChoice,
    ::testing::Values(AcceptCase{"AcceptOpenFolder", "", "", 0, "C:\\Instalador"},
                      AcceptCase{"AcceptHighlighted", "", "C:\\Instalador\\Zeta", 0, "C:\\Instalador\\Zeta"},
                      AcceptCase{"AcceptParentHighlighted", "C:\\Instalador\\alfa", "C:\\", 0, "C:\\"},
                      AcceptCase{"AcceptAfterOpening", "C:\\Instalador\\alfa", "", 0, "C:\\Instalador\\alfa"},
                      AcceptCase{"CancelKeepsField", "", "C:\\Instalador\\Zeta", 1, "C:\\Programas\\Vimo"},
                      AcceptCase{"CloseBoxKeepsField", "", "C:\\Instalador\\Zeta", -1, "C:\\Programas\\Vimo"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Browser, OpeningAFolderListsItsChainAndChildren) {
  machine.MakeFolders("C:\\Instalador\\alfa\\uno");
  Browse([&](ui::frm_BuscarCarpeta& d) {
    installer->lstDirectorios_DblClick(IndexOf(d.lstDirectorios.Items(), "C:\\Instalador\\alfa"));
    EXPECT_EQ(d.lstDirectorios.Items(),
              (std::vector<std::string>{"C:\\", "C:\\Instalador", "C:\\Instalador\\alfa", "C:\\Instalador\\alfa\\uno"}));
    // Index 0 is C:\, the head of the chain.
    installer->lstDirectorios_DblClick(0);
    EXPECT_EQ(d.lstDirectorios.Path(), "C:\\");
    const auto& items = d.lstDirectorios.Items();
    EXPECT_EQ(items[0], "C:\\");
    // Opening the root lists C:\Instalador once, as a child, and no longer lists its child alfa.
    EXPECT_EQ(std::count(items.begin(), items.end(), "C:\\Instalador"), 1);
    EXPECT_EQ(std::count(items.begin(), items.end(), "C:\\Instalador\\alfa"), 0);
    installer->Browser_SSCommand1_Click(1);
  });
}

TEST_F(Browser, AcceptOfAVanishedFolderKeepsTheDialogOpen) {
  Browse([&](ui::frm_BuscarCarpeta& d) {
    installer->lstDirectorios_Click(IndexOf(d.lstDirectorios.Items(), "C:\\Instalador\\Zeta"));
    // The highlighted folder disappears before accept, so accept keeps the dialog open with no
    // chosen folder, and cancelling then leaves the field unchanged.
    std::filesystem::remove(machine.HostPath("C:\\Instalador\\Zeta"));
    installer->Browser_SSCommand1_Click(0);
    EXPECT_TRUE(d.Visible());
    EXPECT_TRUE(installer->Browser().ChosenFolder().empty());
    installer->Browser_SSCommand1_Click(1);
  });
  EXPECT_EQ(t.ui.main.txtDirectorioUbi.Text(), "C:\\Programas\\Vimo");
}

TEST_F(Browser, DriveNotReadyReturnsToC) {
  machine.AddDrive('D');
  machine.MakeFolders("D:\\Datos");
  // Drive E: exists but is not ready.
  machine.AddDrive('E', false);
  Browse([&](ui::frm_BuscarCarpeta& d) {
    const auto& drives = d.lstDiscos.Items();
    installer->lstDiscos_Change(IndexOf(drives, "d:"));
    EXPECT_EQ(d.lstDirectorios.Path(), "D:\\");
    EXPECT_EQ(d.lstDirectorios.Items(), (std::vector<std::string>{"D:\\", "D:\\Datos"}));
    EXPECT_TRUE(t.front.boxes().empty());

    // Choosing e: shows one critical box, puts c: back in the drive list and reopens the process's
    // current folder there. The earlier visit to D: did not change that folder.
    installer->lstDiscos_Change(IndexOf(drives, "e:"));
    ASSERT_EQ(t.front.boxes().size(), 1u);
    EXPECT_EQ(t.front.boxes()[0].text, "El dispositivo no está listo,");
    EXPECT_EQ(t.front.boxes()[0].icon, ui::MsgIcon::Critical);
    EXPECT_EQ(drives[d.lstDiscos.Selected()], "c:");
    // Back on C:, in the process's current folder there.
    EXPECT_EQ(d.lstDirectorios.Path(), "C:\\Instalador");
    installer->Browser_SSCommand1_Click(0);
  });
  EXPECT_EQ(t.ui.main.txtDirectorioUbi.Text(), "C:\\Instalador");
}

TEST_F(Browser, EachOpeningStartsWithNoChosenFolder) {
  Browse([&](ui::frm_BuscarCarpeta&) { installer->Browser_SSCommand1_Click(0); });
  // The chosen folder outlives the dialog after an accept.
  EXPECT_EQ(installer->Browser().ChosenFolder(), "C:\\Instalador");
  installer->txtDirectorioUbi_Change("C:\\Otra");
  Browse([&](ui::frm_BuscarCarpeta&) {
    // A new opening clears the chosen folder, while the field keeps the typed C:\Otra through a
    // cancel.
    EXPECT_TRUE(installer->Browser().ChosenFolder().empty());
    installer->Browser_SSCommand1_Click(1);
  });
  EXPECT_EQ(t.ui.main.txtDirectorioUbi.Text(), "C:\\Otra");
}

// For the utilities package, the browse button opens nothing and typing in the field changes
// nothing, so the field keeps the package's own folder.
TEST_F(ShellTest, UtilitiesPackageCannotBrowseOrEditTheField) {
  Package(" Corvena_Utilidades", "Fic_Corvena_Utilidades.ZIP");
  ASSERT_EQ(Start(), std::nullopt);
  ASSERT_EQ(Press(0), std::nullopt);
  bool shown = false;
  t.front.on_modal = [&](ui::frm_BuscarCarpeta&) { shown = true; };
  installer->cmdExaminar_Click();
  installer->txtDirectorioUbi_Change("C:\\Otra");
  EXPECT_FALSE(shown);
  EXPECT_EQ(t.ui.main.txtDirectorioUbi.Text(), "C:\\Programas\\Utilidades");
}

}  // namespace
}  // namespace shelltest
