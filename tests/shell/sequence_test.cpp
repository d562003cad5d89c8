// The install and finish sequence inside the Continue press of the folder screen, against the
// package's real archive, the fake Wine loader and real web and mail servers on loopback.
#include <chrono>
#include <set>
#include <thread>

#include "kit/fake_wine.h"
#include "kit/loopback.h"
#include "kit/other_program.h"
#include "kit/package_archive.h"
#include "platform/errors.h"
#include "shell/install_sequence.h"
#include "shell_fixture.h"

namespace shelltest {
namespace {

constexpr const char* kPackage = " Corvena_DllsBriolux";
constexpr const char* kSupport = "soporte@example.test";

// The maker's web and mail servers on loopback, and the report's mailboxes, for one test.
struct MakerServers {
  MakerServers(const std::string& address_page, const std::string& mail_mode)
      : web(200, address_page), mail({mail_mode}) {}
  testkit::LoopbackServer web;
  testkit::LoopbackServer mail;
  testkit::ScopedSetting web_at{"INSTALAR_SERVIDOR_WEB", web.Setting()};
  testkit::ScopedSetting mail_at{"INSTALAR_SERVIDOR_SMTP", mail.Setting()};
  testkit::ScopedSetting support{"INSTALAR_BUZON_SOPORTE", std::string(kSupport)};
  testkit::ScopedSetting sender{"INSTALAR_BUZON_REMITENTE", std::string("instalaciones@example.test")};
};

// Watches the main window while the press runs and writes down, in order, every change of what
// the sequence is about: the progress screen, the exit button, the address, the bar, the finish
// panel and its text. A change that leaves what is seen as it was is not written down again.
class Timeline : public ui::FormObserver {
 public:
  Timeline(testkit::TestUi& t, shell::Installer& installer, const testkit::LoopbackServer& mail)
      : t_(t), installer_(installer), mail_(mail) {
    t.ui.main.SetObserver(this);
  }
  ~Timeline() override { t_.ui.main.SetObserver(&t_.front); }

  void OnChange(const ui::Control& control, ui::Prop prop) override {
    t_.front.OnChange(control, prop);
    auto& w = t_.ui.main;
    const std::string mails = " (mails " + std::to_string(mail_.Mails().size()) + ")";
    if (&control == &w.Label1[2] && prop == ui::Prop::Caption) {
      Note("progress text", control.Caption().empty() ? "empty" : "set");
    } else if (&control == &w.SSCommand1[1] && (prop == ui::Prop::Caption || prop == ui::Prop::Enabled)) {
      Note("exit", control.Caption() + (control.Enabled() ? " enabled" : " disabled"));
    } else if (&control == &w.LbIPPublica && prop == ui::Prop::Caption) {
      Note("address", "'" + control.Caption() + "'", mails);
    } else if (&control == &w.BarraProgreso && prop == ui::Prop::Value) {
      Note("bar", std::to_string(static_cast<int>(w.BarraProgreso.Value())));
    } else if (&control == &w.BarraProgreso && prop == ui::Prop::Visible && !control.Visible()) {
      Note("bar", "hidden");
    } else if (&control == &w.sspanPantallas[3] && prop == ui::Prop::Visible) {
      if (control.Visible()) {
        Note("finish panel", "shown",
             " (step " + installer_.State().WizardStep + ", text '" + w.Label1[3].Caption() + "', buttons " +
                 (w.SSCommand1[0].Enabled() || w.SSCommand1[1].Enabled() ? "enabled" : "disabled") + mails + ")");
      }
    } else if (&control == &w.Label1[3] && prop == ui::Prop::Caption) {
      Note("finish text", control.Caption().empty() ? "empty" : "set", mails);
    }
  }

  const std::vector<std::string>& events() const { return events_; }

 private:
  void Note(const std::string& what, const std::string& value, const std::string& detail = "") {
    if (last_[what] == value) return;
    last_[what] = value;
    events_.push_back(what + ": " + value + detail);
  }

  testkit::TestUi& t_;
  shell::Installer& installer_;
  const testkit::LoopbackServer& mail_;
  std::map<std::string, std::string> last_;
  std::vector<std::string> events_;
};

struct RunCase {
  const char* name;
  std::string address_page;         // what the web server answers
  std::set<std::string> leave_out;  // archive entries missing
  int error;                        // run-time error that abandons the press; 0 for none
  std::size_t batches;              // batch files started
  std::size_t mails;
  std::vector<std::string> after_address;  // the timeline after the address was fetched
};
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

const std::vector<std::string> kBar = {"bar: 0", "bar: 16", "bar: 33", "bar: 50", "bar: 66", "bar: 83"};

std::vector<std::string> Joined(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

class Sequence : public ShellTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(Sequence, RunsInsideTheContinuePressInOrder) {
  const RunCase& c = GetParam();
  MakerServers servers(c.address_page, "smtp");
  testkit::LoopbackServer& web = servers.web;
  testkit::LoopbackServer& mail = servers.mail;
  testkit::FakeWine wine;
  // The archive is the one beside the installer when it starts: it is held from then on.
  testkit::WritePackageArchive(kPackage, machine.HostPath(std::string(kInstallerFolder) + "\\Fic_Corvena_DllsBriolux.ZIP"),
                               c.leave_out);
  AtFolderScreen();
  machine.MakeFolders("C:\\Programas\\Vimo");
  t.ui.main.LbIPPublica.SetCaption("previous");  // an address of no run: replaced, even by nothing

  int error = 0;
  {
    Timeline timeline(t, *installer, mail);
    try {
      EXPECT_EQ(Press(0), std::nullopt);
    } catch (const platform::RuntimeError& e) {
      error = e.number();
    }
    const std::vector<std::string> expected =
        Joined({"exit: S&alir disabled", "progress text: set", "exit: &Cancelar disabled",
                "address: '" + c.address_page + "' (mails 0)"},
               c.after_address);
    EXPECT_EQ(timeline.events(), expected);
  }
  EXPECT_EQ(error, c.error);
  EXPECT_EQ(t.ui.main.LbIPPublica.Caption(), c.address_page);
  EXPECT_TRUE(wine.WaitForInvocations(c.batches));
  EXPECT_EQ(wine.Invocations().size(), c.batches);
  EXPECT_EQ(web.Requests(), "/VovavuIP.asp\n");
  ASSERT_EQ(mail.Mails().size(), c.mails);
  if (c.mails) {
    EXPECT_EQ(mail.Mails()[0].Field("rcpt_tos"), kSupport);
    EXPECT_NE(mail.Mails()[0].Field("body").find("IP:                " + c.address_page + "\r\nPrograma: VIMO\r\n"),
              std::string::npos)
        << mail.Mails()[0].Field("body");
  }
  if (!c.error) {
    EXPECT_EQ(installer->State().WizardStep, "4");
    EXPECT_TRUE(t.ui.main.SSCommand1[1].Enabled());
    EXPECT_EQ(Press(1), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Sequence,
    ::testing::Values(
        RunCase{"Complete",
                "198.51.100.23\r\n",
                {},
                0,
                2,
                1,
                Joined(kBar, {"bar: 100", "bar: hidden",
                              "finish panel: shown (step 4, text '', buttons disabled (mails 0))",
                              "finish text: set (mails 1)", "exit: &Cancelar enabled", "exit: &Cerrar enabled"})},
        RunCase{"NoAddressNoReport",
                "",
                {},
                0,
                2,
                0,
                Joined(kBar, {"bar: 100", "bar: hidden",
                              "finish panel: shown (step 4, text '', buttons disabled (mails 0))",
                              "finish text: set (mails 0)", "exit: &Cancelar enabled", "exit: &Cerrar enabled"})},
        // The second batch file cannot be started: the press is abandoned where it fails.
        RunCase{"ScriptErrorEndsWithoutReport",
                "198.51.100.23",
                {"x64_REGISTRA_MSCOMCT2_OCX.bat"},
                platform::kErrFileNotFound,
                1,
                0,
                kBar}),
    [](const auto& info) { return std::string(info.param.name); });

// While the mail server keeps the report waiting, the window is let work again and again; in
// all that time the finish panel shows without its text, both buttons stay disabled and neither
// a press nor the close box starts anything. Once the server answers, the flow goes on as before.
TEST_F(ShellTest, WindowIsLetWorkWhileTheReportWaitsForTheMailServer) {
  MakerServers servers("198.51.100.23", "smtp-held");
  testkit::LoopbackServer& mail = servers.mail;
  testkit::FakeWine wine;
  testkit::WritePackageArchive(kPackage, machine.HostPath(std::string(kInstallerFolder) + "\\Fic_Corvena_DllsBriolux.ZIP"));
  AtFolderScreen();
  machine.MakeFolders("C:\\Programas\\Vimo");

  auto& w = t.ui.main;
  int pumps_while_held = 0;
  std::vector<std::string> seen;  // what the window showed at those pumps, each state once
  t.front.on_pump = [&] {
    if (mail.Requests().empty() || !mail.Mails().empty()) return;
    const std::string state = std::string("finish panel ") + (w.sspanPantallas[3].Visible() ? "shown" : "hidden") +
                              ", text '" + w.Label1[3].Caption() + "', buttons " +
                              (w.SSCommand1[0].Enabled() || w.SSCommand1[1].Enabled() ? "enabled" : "disabled");
    if (seen.empty() || seen.back() != state) seen.push_back(state);
    // The user presses both buttons and the close box: nothing starts, nothing ends.
    EXPECT_EQ(Press(0), std::nullopt);
    EXPECT_EQ(Press(1), std::nullopt);
    EXPECT_EQ(Run([&] { installer->Form_CloseRequest(); }), std::nullopt);
    if (++pumps_while_held == 5) mail.Release();
  };

  EXPECT_EQ(Press(0), std::nullopt);

  EXPECT_GE(pumps_while_held, 5);
  EXPECT_EQ(seen, std::vector<std::string>{"finish panel shown, text '', buttons disabled"});
  EXPECT_TRUE(t.front.boxes().empty());
  ASSERT_EQ(mail.Mails().size(), 1u);
  EXPECT_EQ(installer->State().WizardStep, "4");
  EXPECT_FALSE(w.Label1[3].Caption().empty());
  EXPECT_TRUE(w.SSCommand1[1].Enabled());
  EXPECT_TRUE(wine.WaitForInvocations(2));
  EXPECT_EQ(Press(1), 0);
}

// A product file that another program holds open is left as it was: one message before the
// finish screen names it and says what to do, the finish screen does not call the install a
// success, and the program ends with the status of an install with files left.
class FilesInUse : public ShellTest {};

TEST_F(FilesInUse, AFileInUseIsLeftNamedAndNotCalledASuccess) {
  MakerServers servers("203.0.113.9", "smtp");
  testkit::LoopbackServer& mail = servers.mail;
  const std::string utilities = " Corvena_Utilidades";
  const std::string held = "C:\\Programas\\Utilidades\\UtilBDD.exe";
  VimoInstalled();
  Package(utilities, "");
  testkit::WritePackageArchive(utilities, machine.HostPath(std::string(kInstallerFolder) + "\\Fic_Corvena_Utilidades.ZIP"));
  machine.WriteFile(held, "versión anterior");
  testkit::OtherProgram holder(machine.HostPath(held), testkit::OtherProgram::Hold::Open);
  ASSERT_EQ(Start(), std::nullopt);
  ASSERT_EQ(Press(0), std::nullopt);
  t.front.ClearRecords();

  EXPECT_EQ(Press(0), std::nullopt);
  EXPECT_EQ(installer->State().WizardStep, "4");
  const auto texts = t.front.box_texts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(), "No se ha podido borrar el fichero\r\n\r\n" + held);
  // The program that holds it is named where the system can tell (on Linux: the other program).
  ASSERT_EQ(t.ui.FilesLeft().size(), 1u);
  EXPECT_EQ(texts.back(), "No se ha podido reemplazar este fichero porque está en uso:\r\n" + held +
                              ui::ProgramsText(t.ui.FilesLeft()[0].programs) +
                              "\r\n\r\nCierre los programas que lo usan y vuelva a instalar la actualización.");
  EXPECT_EQ(std::count(texts.begin(), texts.end(), texts.back()), 1);
  EXPECT_EQ(t.front.boxes().back().icon, ui::MsgIcon::Exclamation);
  const std::string finish = t.ui.main.Label1[3].Caption();
  EXPECT_EQ(finish.find("satisfactoriamente"), std::string::npos) << finish;
  EXPECT_NE(finish.find("vuelva a instalar la actualización"), std::string::npos) << finish;
  EXPECT_EQ(machine.ReadFile(held), "versión anterior");
  EXPECT_EQ(mail.Mails().size(), 1u);
  EXPECT_EQ(Press(1), ui::kExitFilesLeft);
}

// The closing message names each file left and, where they are known, the programs that hold it.
TEST(FilesLeftText, NamesEachFileAndTheProgramsThatHoldIt) {
  const std::string end_one = "\r\n\r\nCierre los programas que lo usan y vuelva a instalar la actualización.";
  const std::string end_many = "\r\n\r\nCierre los programas que los usan y vuelva a instalar la actualización.";
  struct Case {
    std::vector<ui::FileLeft> files;
    std::string text;
  } cases[] = {
      {{{"C:\\P\\a.exe"}}, "No se ha podido reemplazar este fichero porque está en uso:\r\nC:\\P\\a.exe" + end_one},
      {{{"C:\\P\\a.exe", {"TELMIRA.exe"}}},
       "No se ha podido reemplazar este fichero porque está en uso:\r\nC:\\P\\a.exe (lo usa TELMIRA.exe)" + end_one},
      {{{"C:\\P\\a.exe", {"TELMIRA.exe", "Visor.exe", "Corvena_Update.exe"}}, {"C:\\P\\b.dll", {"Visor.exe", "x.exe"}}, {"C:\\P\\c.ocx"}},
       "No se han podido reemplazar estos ficheros porque están en uso:\r\nC:\\P\\a.exe (lo usa TELMIRA.exe, Visor.exe y "
       "Corvena_Update.exe)\r\nC:\\P\\b.dll (lo usa Visor.exe y x.exe)\r\nC:\\P\\c.ocx" + end_many},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::FilesLeftText(c.files), c.text);
}

// The optics package swaps its program file, which the customer had deleted: the deletion's
// message is shown, the new program file and every other file are placed, and the install is
// complete: the normal finish and status 0.
TEST_F(FilesInUse, AMissingProgramFileIsNoFileLeft) {
  MakerServers servers("203.0.113.9", "smtp");
  testkit::FakeWine wine;
  const std::string optics = " VIMO v252";
  const std::string program = "C:\\Programas\\Vimo\\TELMIRA.exe";
  VimoInstalled();
  machine.MakeFolders("C:\\Programas\\Vimo");
  Package(optics, "");
  testkit::WritePackageArchive(optics, machine.HostPath(std::string(kInstallerFolder) + "\\FIC_VIMO_V252.ZIP"));
  ASSERT_EQ(Start(), std::nullopt);
  ASSERT_EQ(Press(0), std::nullopt);
  t.front.ClearRecords();
  // The programs the package starts end at once; real time passes while the install waits.
  t.front.on_pump = [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); };

  EXPECT_EQ(Press(0), std::nullopt);
  EXPECT_EQ(installer->State().WizardStep, "4");
  EXPECT_EQ(t.front.box_texts(), std::vector<std::string>{"No se ha podido borrar el fichero\r\n\r\n" + program});
  EXPECT_TRUE(machine.Exists(program));
  EXPECT_TRUE(t.ui.FilesLeft().empty());
  const std::string finish = t.ui.main.Label1[3].Caption();
  EXPECT_NE(finish.find("Instalación realizada satisfactoriamente"), std::string::npos) << finish;
  EXPECT_EQ(Press(1), ui::kExitInstalled);
}

}  // namespace
}  // namespace shelltest
