// The real installer binary, delivered beside its package archive and Setup.lst and run against a
// test machine, driven through its console and its graphical front end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <set>
#include <thread>

#include "child.h"
#include "kit/fake_wine.h"
#include "kit/loopback.h"
#include "kit/package_archive.h"
#include "kit/test_machine.h"
#include "package_name.h"
#include "shell/catalogue.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string kPackage = kBuildPackageName;

// The three files of a delivery side by side in a fresh folder: the installer, the package
// archive and the update descriptor.
class Delivery {
 public:
  // `leave_out`: entries missing from the archive.
  explicit Delivery(bool with_archive = true, const std::set<std::string>& leave_out = {}) {
    std::string pattern = (fs::temp_directory_path() / "instalar-entrega-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    exe_ = folder_ + "/instalar";
    fs::copy_file(INSTALAR_BINARY, exe_);
    fs::permissions(exe_, fs::perms::owner_all);
    if (with_archive) {
      const auto* row = shell::LookUpPackage(kPackage);
      if (!row) throw std::runtime_error("the build's package has no catalogue row");
      testkit::WritePackageArchive(kPackage, folder_ + "/" + std::string(row->archive), leave_out);
    }
    // Windows-1252 text with Windows line ends, as the maker writes it.
    WriteBytes(folder_ + "/Setup.lst",
               "[PROGRAMA]\r\nVIMO \xD3ptica\r\n[VERSION]\r\n252\r\n[REVISION]\r\n3\r\n[FECHA VERSION]\r\n19/01/2025\r\n");
  }
  ~Delivery() { fs::remove_all(folder_); }

  const std::string& exe() const { return exe_; }
  const std::string& folder() const { return folder_; }

 private:
  static void WriteBytes(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

  std::string folder_;
  std::string exe_;
};

const std::string kUpdateTitle = "INSTALACION VIMO Óptica v2.5.2 (3) del 19/01/2025";
const std::string kSupport = "soporte@example.test";
// What the maker's web server answers for this machine, line break included.
const std::string kAddress = "203.0.113.9\r\n";
const std::string kFolder = "C:\\Programas\\Instalar\\Corvena_Dlls\\";

class InstallerRun : public ::testing::Test {
 protected:
  InstallerRun() {
    machine.SetSetting("LUNDRA", "BDD", "RUTABDDEMPRESA", "C:\\Programas\\Vimo\\BDD");
    machine.SetSetting("LUNDRA", "VERSION", "VERSION", "251");
    machine.SetSetting("LUNDRA", "VERSION", "NUM_REVISION", "2");
    machine.SetSetting("LUNDRA", "VERSION", "FECHA_VERSION", "02/12/2024");
    machine.MakeFolders("C:\\Programas\\Vimo");
  }

  // The maker's web server, answering with the machine's address, and its mail server.
  void StartServers() {
    web.emplace(200, kAddress);
    mail.emplace(std::vector<std::string>{"smtp"});
  }

  std::map<std::string, std::string> Env(const std::string& interface, const std::string& display = "") {
    // Without the servers, a loopback port where nobody listens: nothing leaves this machine.
    return {{"WINEPREFIX", machine.prefix()},
            {"INSTALAR_INTERFAZ", interface},
            {"DISPLAY", display},
            {"INSTALAR_ESCALA_TIEMPO", "0.05"},
            {"WINE", wine.LoaderPath()},
            {"INSTALAR_SERVIDOR_WEB", web ? web->Setting() : "127.0.0.1:1"},
            {"INSTALAR_SERVIDOR_SMTP", mail ? mail->Setting() : "127.0.0.1:1"},
            {"INSTALAR_BUZON_SOPORTE", kSupport},
            {"INSTALAR_BUZON_REMITENTE", "instalaciones@example.test"},
            {"http_proxy", ""},
            {"HTTP_PROXY", ""},
            {"all_proxy", ""},
            {"ALL_PROXY", ""}};
  }

  // Today's date as the report writes it on a machine without regional settings.
  static std::string Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%d/%m/%Y", &local);
    return text;
  }

  // The one report of a complete run, as the mail server received it; `dates` are the days the
  // run may have fallen on.
  void ExpectOneReport(const std::set<std::string>& dates) {
    ASSERT_TRUE(mail);
    const auto mails = mail->Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].Field("rcpt_tos"), kSupport);
    EXPECT_EQ(mails[0].Field("header.Subject"), "Actualización Programa");
    const std::string body = mails[0].Field("body");
    const std::regex stamp("Fecha: {13}(\\d\\d/\\d\\d/\\d{4})\r\nHora: {14}\\d{1,2}:\\d\\d:\\d\\d\r\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(body, m, stamp, std::regex_constants::match_continuous)) << body;
    EXPECT_EQ(dates.count(m[1].str()), 1u) << m[1].str();
    EXPECT_EQ(body.substr(m.length(0)), "IP:                " + kAddress + "\r\nPrograma: VIMO\r\nActualización: " +
                                            kUpdateTitle +
                                            "\r\nVersión actual: v251 (2) del 02/12/2024\r\nPrograma:          VIMO\r\n");
    EXPECT_EQ(web->Requests(), "/VovavuIP.asp\n");
  }

  // The batch files the fake loader was asked to start, in order (Windows paths).
  void ExpectStarted(const std::vector<std::string>& batches) {
    EXPECT_TRUE(wine.WaitForInvocations(batches.size()));
    std::vector<std::string> started;
    for (const auto& run : wine.Invocations()) {
      std::string line;
      for (const auto& arg : run.args) line += (line.empty() ? "" : " ") + arg;
      started.push_back(line);
    }
    std::vector<std::string> expected;
    for (const auto& batch : batches) expected.push_back("cmd /c " + batch);
    EXPECT_EQ(started, expected);
  }

  testkit::TestMachine machine;
  testkit::FakeWine wine;
  std::optional<testkit::LoopbackServer> web, mail;
};

struct Exchange {
  std::string expect;                // text the installer shows next
  std::optional<std::string> send;  // the line typed then, if any
};

struct ConsoleCase {
  const char* name;
  bool archive;
  bool drive_over_delivery;  // the machine has a drive (Z:) over the delivery's folder
  std::vector<Exchange> exchanges;
  int status;  // after the input has ended
  std::vector<std::string> placed = {};  // files on the machine afterwards
  bool servers = false;                  // the maker's servers run on loopback
  std::set<std::string> leave_out = {};  // entries missing from the archive
  std::vector<std::string> started = {};  // batch files started, when the servers run
  bool report = false;                    // one report mail received
};

void PrintTo(const ConsoleCase& c, std::ostream* os) { *os << c.name; }

class ConsoleSession : public InstallerRun, public ::testing::WithParamInterface<ConsoleCase> {};

const std::string kWelcome = "Bienvenido al asistente para la instalación de " + kPackage +
                             ", que instalará los archivos necesarios en el sistema.";
const std::string kTitle = "== " + kUpdateTitle + " ==";
const std::string kFolderScreen = "Seleccione la carpeta de la aplicación";
const std::string kCancel = "¿Desea cancelar la actualización del programa?\n[S] Sí   [N] No";

TEST_P(ConsoleSession, ScreensAnswersAndExitStatus) {
  const ConsoleCase& c = GetParam();
  if (c.servers) StartServers();
  Delivery delivery(c.archive, c.leave_out);
  if (!c.drive_over_delivery) fs::remove(machine.prefix() + "/dosdevices/z:");
  const std::string day_before = Today();
  e2e::Child installer({delivery.exe()}, Env("consola"));
  std::size_t from = 0;
  for (const auto& step : c.exchanges) {
    ASSERT_TRUE(installer.WaitForOutput(step.expect, 30s, from))
        << "missing: " << step.expect << "\n--- output:\n" << installer.output();
    from = installer.output().find(step.expect, from) + step.expect.size();
    if (step.send) installer.Write(*step.send + "\n");
  }
  installer.CloseInput();
  EXPECT_EQ(installer.Wait(), c.status) << installer.output();
  for (const auto& file : c.placed) EXPECT_TRUE(machine.Exists(file)) << file;
  if (!c.servers) return;
  ExpectStarted(c.started);
  if (c.report) {
    ExpectOneReport({day_before, Today()});
  } else {
    EXPECT_TRUE(mail->Mails().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, ConsoleSession,
    ::testing::Values(
        ConsoleCase{"CancelAnsweredNoThenYes",
                    true,
                    true,
                    {{kTitle + "\n\nBienvenido\n\n" + kWelcome, "c"},
                     {kFolderScreen, std::nullopt},
                     {"Carpeta: C:\\Programas\\Vimo", std::nullopt},
                     {"[X] Examinar   [S] Siguiente   [A] Salir\n> ", "a"},
                     {kCancel, "n"},
                     {kFolderScreen, std::nullopt},
                     {"[X] Examinar   [S] Siguiente   [A] Salir\n> ", "A"},
                     {kCancel, "s"}},
                    0},
        ConsoleCase{"FolderFieldTypedAndRefused",
                    true,
                    true,
                    {{"[C] Continuar   [A] Salir\n> ", "c"},
                     {"> ", "=Programas\\Destino"},
                     {"Carpeta: Programas\\Destino", std::nullopt},
                     {"> ", "s"},
                     {"Error: La ruta de instalación deber ser completa", std::nullopt},
                     {"[Intro] Aceptar\n> ", std::nullopt}},
                    0},
        ConsoleCase{.name = "CompleteInstallOfThisBuildsPackage",
                    .archive = true,
                    .drive_over_delivery = true,
                    .exchanges = {{"[C] Continuar   [A] Salir\n> ", "c"},
                                  {"[X] Examinar   [S] Siguiente   [A] Salir\n> ", "s"},
                                  {"Realizando la actualización...", std::nullopt},
                                  {"(Cancelar)\n0%\nCopiando fichero filevw70.ocx\n0%\n", std::nullopt},
                                  {"Copiando fichero filevw70.ocx\n16%\n", std::nullopt},
                                  {"Copiando fichero x64_REGISTRA_FILEVW70_OCX.bat\n33%\n", std::nullopt},
                                  {"Copiando fichero MSCOMCT2.OCX\n50%\n", std::nullopt},
                                  {"Copiando fichero MSCOMCT2.OCX\n66%\n", std::nullopt},
                                  {"Copiando fichero x64_REGISTRA_MSCOMCT2_OCX.bat\n83%\n100%\n", std::nullopt},
                                  {"Instalación realizada satisfactoriamente", std::nullopt},
                                  {"[C] Cerrar\n> ", "c"}},
                    .status = 0,
                    .placed = {kFolder + "filevw70.ocx", kFolder + "x64_REGISTRA_MSCOMCT2_OCX.bat",
                               "C:\\windows\\system32\\MSCOMCT2.OCX"},
                    .servers = true,
                    .started = {kFolder + "x64_REGISTRA_FILEVW70_OCX.bat", kFolder + "x64_REGISTRA_MSCOMCT2_OCX.bat"},
                    .report = true},
        // The second batch file is not in the archive: its start raises, and main reports it.
        ConsoleCase{.name = "ScriptAbortsWithoutReport",
                    .archive = true,
                    .drive_over_delivery = true,
                    .exchanges = {{"[C] Continuar   [A] Salir\n> ", "c"},
                                  {"[X] Examinar   [S] Siguiente   [A] Salir\n> ", "s"},
                                  {"Copiando fichero MSCOMCT2.OCX\n66%\n", std::nullopt},
                                  {"Error: An error occured while extracting the specified files.\n[Intro] Aceptar\n> ", ""},
                                  {"Error: Error al descomprimir el fichero: ", std::nullopt},
                                  {"[Intro] Aceptar\n> ", ""},
                                  {"Error: Se ha producido el error '53' en tiempo de ejecución:\n\n"
                                   "No se encontró el archivo\n",
                                   std::nullopt}},
                    .status = 2,
                    .placed = {kFolder + "x64_REGISTRA_FILEVW70_OCX.bat", "C:\\windows\\system32\\MSCOMCT2.OCX"},
                    .servers = true,
                    .leave_out = {"x64_REGISTRA_MSCOMCT2_OCX.bat"},
                    .started = {kFolder + "x64_REGISTRA_FILEVW70_OCX.bat"}},
        ConsoleCase{"FolderChosenInBrowser",
                    true,
                    true,
                    {{"[C] Continuar   [A] Salir\n> ", "c"},
                     {"[X] Examinar   [S] Siguiente   [A] Salir\n> ", "x"},
                     {"---- Buscar Carpeta ----", "c:"},
                     {"Unidades: [c:]", std::nullopt},
                     {"  2    Programas\n", "2"},
                     {"  3      Vimo\n", "a"},
                     {"Carpeta: C:\\Programas\n", std::nullopt}},
                    0},
        ConsoleCase{"ArchiveMissingEndsAfterItsMessage",
                    false,
                    true,
                    {{"Error: No se ha encontrado el fichero \n\n", std::nullopt}, {"necesario para la Instalación.", std::nullopt}},
                    1},
        ConsoleCase{"RuntimeErrorReportedByMain",
                    true,
                    false,
                    {{"Error: Se ha producido el error '68' en tiempo de ejecución:\n\nDispositivo no disponible\n", std::nullopt}},
                    2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstallerRun, SecondCopyIsRefusedWhileTheFirstRuns) {
  Delivery delivery;
  e2e::Child first({delivery.exe()}, Env("consola"));
  ASSERT_TRUE(first.WaitForOutput("[C] Continuar   [A] Salir\n> ")) << first.output();

  e2e::Child second({delivery.exe()}, Env("consola"));
  second.CloseInput();
  EXPECT_EQ(second.Wait(), 1);
  EXPECT_NE(second.output().find("Error: Ya existe una versión ejecutándose."), std::string::npos) << second.output();
  EXPECT_EQ(second.output().find("Bienvenido"), std::string::npos);

  const std::size_t before = first.output().size();
  first.Write("c\n");
  EXPECT_TRUE(first.WaitForOutput(kFolderScreen, 30s, before)) << first.output();
  first.Write("a\ns\n");
  EXPECT_EQ(first.Wait(), 0);
}

#if INSTALAR_CON_GRAFICA

bool Found(const char* program) {
  return e2e::Capture({"sh", "-c", std::string("command -v ") + program}).has_value();
}

// A private X server on a display number it picks itself.
class VirtualDisplay {
 public:
  VirtualDisplay() : server_({"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {}, false) {
    if (server_.WaitForOutput("\n", 30s)) {
      std::string number = server_.output();
      number.erase(number.find('\n'));
      name_ = ":" + number;
    }
  }
  const std::string& name() const { return name_; }

 private:
  e2e::Child server_;
  std::string name_;
};

class Graphical : public InstallerRun {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "import"}) {
      if (!Found(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    x.emplace();
    ASSERT_FALSE(x->name().empty()) << "Xvfb did not start";
    display = x->name();
  }

  std::optional<std::string> X(std::vector<std::string> argv) { return e2e::Capture(argv, {{"DISPLAY", display}}); }

  // The id of the shown window whose title matches, waiting for it to appear. The wait is long:
  // under a full parallel test run the installer may take a while to show its window.
  std::string WindowTitled(const std::string& pattern, e2e::Child& installer) {
    const auto until = std::chrono::steady_clock::now() + 90s;
    while (std::chrono::steady_clock::now() < until && installer.Running()) {
      if (auto ids = X({"xdotool", "search", "--onlyvisible", "--name", pattern}); ids && !ids->empty()) {
        return ids->substr(0, ids->find('\n'));
      }
      std::this_thread::sleep_for(100ms);
    }
    return {};
  }

  std::string Screenshot() { return X({"import", "-window", "root", "-depth", "8", "rgb:-"}).value_or(""); }

  // Waits until the screen differs from `before`; the new screen, or `before` when it never did.
  std::string ScreenAfter(const std::string& before) {
    std::string now = before;
    const auto until = std::chrono::steady_clock::now() + 30s;
    while ((now.empty() || now == before) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(100ms);
      now = Screenshot();
    }
    return now;
  }

  // A click at a point of the main window (pixels).
  bool Click(const std::string& window, int x_px, int y_px) {
    return X({"xdotool", "mousemove", "--window", window, std::to_string(x_px), std::to_string(y_px), "click", "1"})
        .has_value();
  }

  static std::size_t DistinctColours(const std::string& rgb) {
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
      colours.insert((static_cast<std::uint8_t>(rgb[i]) << 16) | (static_cast<std::uint8_t>(rgb[i + 1]) << 8) |
                     static_cast<std::uint8_t>(rgb[i + 2]));
    }
    return colours.size();
  }

  // The two wizard buttons, SSCommand1(0) at 4800,4305 twips and SSCommand1(1) at 6690,4305,
  // each 1695 x 405: their middles in pixels.
  static constexpr int kNextX = 376, kExitX = 502, kButtonsY = 300;

  std::optional<VirtualDisplay> x;
  std::string display;
};

TEST_F(Graphical, ContinueThenExitAndYes) {
  Delivery delivery;
  e2e::Child installer({delivery.exe()}, Env("grafica", display));

  const std::string window = WindowTitled("^Instalaci", installer);
  ASSERT_FALSE(window.empty()) << installer.output() << X({"xwininfo", "-root", "-tree"}).value_or("(no xwininfo)");
  std::this_thread::sleep_for(300ms);  // first paint
  const std::string welcome = Screenshot();
  ASSERT_EQ(welcome.size(), 1024u * 768u * 3u);
  EXPECT_GE(DistinctColours(welcome), 16u);

  ASSERT_TRUE(Click(window, kNextX, kButtonsY));
  EXPECT_NE(ScreenAfter(welcome), welcome) << "the screen did not change after Continue";

  // Exit, then Yes in the question.
  ASSERT_TRUE(Click(window, kExitX, kButtonsY));
  const std::string question = WindowTitled("^Instalar$", installer);
  ASSERT_FALSE(question.empty()) << installer.output();
  ASSERT_TRUE(X({"xdotool", "mousemove", "--window", question, "5", "5"}));
  ASSERT_TRUE(X({"xdotool", "key", "s"}));
  EXPECT_EQ(installer.Wait(30s), 0) << installer.output();
}

TEST_F(Graphical, CompleteInstallReportsOnceAndClosesWithZero) {
  StartServers();
  Delivery delivery;
  const std::string day_before = Today();
  e2e::Child installer({delivery.exe()}, Env("grafica", display));

  const std::string window = WindowTitled("^Instalaci", installer);
  ASSERT_FALSE(window.empty()) << installer.output() << X({"xwininfo", "-root", "-tree"}).value_or("(no xwininfo)");
  std::this_thread::sleep_for(300ms);  // first paint
  const std::string welcome = Screenshot();
  ASSERT_TRUE(Click(window, kNextX, kButtonsY));  // Continuar
  const std::string folder_screen = ScreenAfter(welcome);
  ASSERT_NE(folder_screen, welcome) << "the screen did not change after Continue";
  ASSERT_TRUE(Click(window, kNextX, kButtonsY));  // Siguiente: the install runs inside this press

  // The report is sent on the finish screen, before its text and the Close button.
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (mail->Mails().empty() && installer.Running() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_EQ(mail->Mails().size(), 1u) << installer.output();

  // Close is usable once the press has ended; a click before that is ignored.
  const auto close_until = std::chrono::steady_clock::now() + 30s;
  while (installer.Running() && std::chrono::steady_clock::now() < close_until) {
    Click(window, kExitX, kButtonsY);
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_EQ(installer.Wait(5s), 0) << installer.output();
  for (const char* file : {"filevw70.ocx", "x64_REGISTRA_FILEVW70_OCX.bat", "MSCOMCT2.OCX", "x64_REGISTRA_MSCOMCT2_OCX.bat"}) {
    EXPECT_EQ(machine.ReadFile(kFolder + file), testkit::PackageEntryContent(file)) << file;
  }
  ExpectStarted({kFolder + "x64_REGISTRA_FILEVW70_OCX.bat", kFolder + "x64_REGISTRA_MSCOMCT2_OCX.bat"});
  ExpectOneReport({day_before, Today()});
}

#endif

}  // namespace
