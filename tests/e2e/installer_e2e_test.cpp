// The real installer binary, delivered beside its package archive and Setup.lst and run against a
// test machine, driven through its console and its graphical front end.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <csignal>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "child.h"
#include "kit/eventually.h"
#include "kit/fake_wine.h"
#include "kit/folder_snapshot.h"
#include "kit/loopback.h"
#include "kit/other_program.h"
#include "kit/package_archive.h"
#include "kit/test_machine.h"
#include "kit/time_factor.h"
#include "package_name.h"
#include "scenario.h"
#include "scripts/catalogue.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string kPackage = kBuildPackageName;

// The three files of a delivery side by side in a fresh folder: the installer, the package
// archive and the update descriptor.
class Delivery {
 public:
  // `leave_out`: entries missing from the archive. `program` is built for `package`.
  explicit Delivery(bool with_archive = true, const std::set<std::string>& leave_out = {},
                    const std::string& program = INSTALAR_BINARY, const std::string& package = kPackage) {
    std::string pattern = (fs::temp_directory_path() / "instalar-entrega-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    exe_ = folder_ + "/instalar";
    fs::copy_file(program, exe_);
    fs::permissions(exe_, fs::perms::owner_all);
    if (with_archive) {
      const auto* row = scripts::LookUpPackage(package);
      if (!row) throw std::runtime_error("the program's package has no catalogue row");
      archive_ = folder_ + "/" + std::string(row->archive);
      testkit::WritePackageArchive(package, archive_, leave_out);
    }
    // The scenario's descriptor in Windows-1252 with Windows line ends, as the maker writes it;
    // here the program's title carries a letter beyond ASCII.
    std::string setup_lst;
    bool title = false;
    for (const std::string& line : e2e::TheScenario().setup_lst) {
      setup_lst += line + (title ? " \xD3ptica" : "") + "\r\n";
      title = line == "[PROGRAMA]";
    }
    WriteBytes(folder_ + "/Setup.lst", setup_lst);
  }
  ~Delivery() { fs::remove_all(folder_); }

  const std::string& exe() const { return exe_; }
  const std::string& folder() const { return folder_; }
  const std::string& archive() const { return archive_; }

  static void WriteBytes(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

 private:
  std::string folder_;
  std::string exe_;
  std::string archive_;
};

const std::string kUpdateTitle = "INSTALACION VIMO Óptica v2.5.2 (3) del 19/01/2025";
const std::string kSupport = e2e::TheScenario().support;
// What the maker's web server answers for this machine, line break included.
const std::string kAddress = e2e::TheScenario().public_address + "\r\n";
const std::string kFolder = e2e::TheScenario().package_folder + "\\";

class InstallerRun : public ::testing::Test {
 protected:
  InstallerRun() {
    for (const auto& [key, value, data] : e2e::TheScenario().settings) {
      const std::size_t slash = key.find('\\');
      machine.SetSetting(key.substr(0, slash), key.substr(slash + 1), value, data);
    }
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
    for (const auto& batch : batches) expected.push_back("cmd /d /c " + batch);
    EXPECT_EQ(started, expected);
  }

  // What a run that ended leaves: the files placed and those absent, no journal (neither a good
  // install nor an undone one leaves one behind) and, where the maker's servers ran, one report
  // mail or none.
  void ExpectAfterRun(const std::vector<std::string>& placed, const std::vector<std::string>& absent, bool report,
                      const std::string& day_before) {
    for (const auto& file : placed) EXPECT_TRUE(machine.Exists(file)) << file;
    for (const auto& file : absent) EXPECT_FALSE(machine.Exists(file)) << file;
    EXPECT_TRUE(Journals().empty());
    if (!mail) return;
    if (report) {
      ExpectOneReport({day_before, Today()});
    } else {
      EXPECT_TRUE(mail->Mails().empty());
    }
  }

  // The journal files on the machine (in the machine's application data, or a user's own where
  // the program kept them before).
  std::vector<std::string> Journals() const {
    std::vector<std::string> names;
    for (const char* place : {"/drive_c/ProgramData", "/drive_c/users"}) {
      const fs::path folder = machine.prefix() + place;
      if (!fs::exists(folder)) continue;
      for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().extension() == ".diario") names.push_back(entry.path().string());
    }
    return names;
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
  std::vector<std::string> absent = {};   // files not on the machine afterwards
};

void PrintTo(const ConsoleCase& c, std::ostream* os) { *os << c.name; }

class ConsoleSession : public InstallerRun, public ::testing::WithParamInterface<ConsoleCase> {};

// A display name no X server answers on this machine: the first number from 900 on with neither
// a server's socket nor its lock file.
std::string UnusedDisplay() {
  for (int n = 900;; ++n) {
    const std::string number = std::to_string(n);
    std::error_code error;
    if (!fs::exists("/tmp/.X11-unix/X" + number, error) && !fs::exists("/tmp/.X" + number + "-lock", error))
      return ":" + number;
  }
}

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
  ExpectAfterRun(c.placed, c.absent, c.report, day_before);
  if (c.servers) ExpectStarted(c.started);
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
                    3},
        ConsoleCase{"FolderFieldTypedAndRefused",
                    true,
                    true,
                    {{"[C] Continuar   [A] Salir\n> ", "c"},
                     {"> ", "=Programas\\Destino"},
                     {"Carpeta: Programas\\Destino", std::nullopt},
                     {"> ", "s"},
                     {"Error: La ruta de instalación deber ser completa", std::nullopt},
                     {"[Intro] Aceptar\n> ", std::nullopt}},
                    3},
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
        // The second batch file is not in the archive: its start raises, main reports it, and the
        // install is undone (the shared control in the system folder stays).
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
                                   ""},
                                  {"La actualización no ha podido terminar. Se ha restaurado la versión anterior del "
                                   "programa.\n\nEstos programas ya se habían ejecutado y lo que hicieron no se puede "
                                   "deshacer:\n" +
                                       kFolder + "x64_REGISTRA_FILEVW70_OCX.bat\n",
                                   std::nullopt}},
                    .status = 2,
                    .placed = {"C:\\windows\\system32\\MSCOMCT2.OCX"},
                    .servers = true,
                    .leave_out = {"x64_REGISTRA_MSCOMCT2_OCX.bat"},
                    .started = {kFolder + "x64_REGISTRA_FILEVW70_OCX.bat"},
                    .absent = {kFolder + "x64_REGISTRA_FILEVW70_OCX.bat", kFolder + "filevw70.ocx",
                               "C:\\Programas\\Instalar"}},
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
                    3},
        // An empty line presses the screen's default button; a whole caption, in any case and with
        // or without accents, presses its button; the browser marks a folder without opening it.
        ConsoleCase{"CaptionsAndEmptyLinesPressButtons",
                    true,
                    true,
                    {{"[C] Continuar   [A] Salir\n> ", ""},
                     {kFolderScreen, std::nullopt},
                     {"[X] Examinar   [S] Siguiente   [A] Salir\n> ", "SALIR"},
                     {kCancel, "no"},
                     {"[X] Examinar   [S] Siguiente   [A] Salir\n> ", "examinar"},
                     {"---- Buscar Carpeta ----", "c:"},
                     {"  2    Programas\n", "*2"},
                     {"  2    Programas   (marcada)\n", ""},
                     {"Carpeta: C:\\Programas\n", std::nullopt},
                     {"[X] Examinar   [S] Siguiente   [A] Salir\n> ", "Salir"},
                     {kCancel, "Sí"}},
                    3},
        // A line typed while the install runs does not press the finish screen's Close.
        ConsoleCase{"LinesTypedDuringTheInstallAreDropped",
                    true,
                    true,
                    {{"[C] Continuar   [A] Salir\n> ", "c"},
                     {"[X] Examinar   [S] Siguiente   [A] Salir\n> ", "s\nc"},
                     {"Instalación realizada satisfactoriamente", std::nullopt},
                     {"[C] Cerrar\n> ", "x"},
                     {"Opción no válida.", "cerrar"}},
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
  EXPECT_EQ(first.Wait(), 3);
}

// Whatever happens to the delivery's files once the program has started (an archive renamed over
// the one it opened, a Setup.lst rewritten), it installs and shows what it found at start-up.
TEST_F(InstallerRun, FilesChangedAfterTheStartChangeNothingInstalledOrShown) {
  StartServers();
  Delivery delivery;
  const std::string day_before = Today();
  e2e::Child installer({delivery.exe()}, Env("consola"));
  ASSERT_TRUE(installer.WaitForOutput("[C] Continuar   [A] Salir\n> ")) << installer.output();

  const std::string other = delivery.folder() + "/otro.zip";
  testkit::WritePackageArchive(kPackage, other, {},
                               [](const std::string& entry) { return "@echo otro programa " + entry + "\r\n"; });
  fs::rename(other, delivery.archive());
  Delivery::WriteBytes(delivery.folder() + "/Setup.lst",
                       "[PROGRAMA]\r\nOTRO\r\n[VERSION]\r\n999\r\n[REVISION]\r\n9\r\n[FECHA VERSION]\r\n01/01/2030\r\n");

  installer.Write("c\ns\n");
  ASSERT_TRUE(installer.WaitForOutput("[C] Cerrar\n> ")) << installer.output();
  installer.Write("c\n");
  EXPECT_EQ(installer.Wait(), 0);
  EXPECT_EQ(installer.output().find("OTRO"), std::string::npos) << installer.output();

  for (const std::string& placed : {kFolder + "filevw70.ocx", kFolder + "x64_REGISTRA_FILEVW70_OCX.bat",
                                    kFolder + "x64_REGISTRA_MSCOMCT2_OCX.bat", std::string("C:\\windows\\system32\\MSCOMCT2.OCX")}) {
    const std::string name = placed.substr(placed.rfind('\\') + 1);
    EXPECT_EQ(machine.ReadFile(placed), testkit::PackageEntryContent(name)) << placed;
  }
  ExpectOneReport({day_before, Today()});
}

// A batch file that someone put where the script keeps an existing one: the file stays as the
// script says, and what starts is the package's own, from the installer's own folder.
TEST_F(InstallerRun, BatchFilePlantedBeforeTheInstallIsNotWhatStarts) {
  StartServers();
  Delivery delivery;
  const std::string day_before = Today();
  const std::string planted = kFolder + "x64_REGISTRA_FILEVW70_OCX.bat";
  machine.MakeFolders("C:\\Programas\\Instalar\\Corvena_Dlls");
  machine.WriteFile(planted, "@echo plantado\r\n");
  e2e::Child installer({delivery.exe()}, Env("consola"));
  ASSERT_TRUE(installer.WaitForOutput("[C] Continuar   [A] Salir\n> ")) << installer.output();
  installer.Write("c\ns\n");
  ASSERT_TRUE(installer.WaitForOutput("[C] Cerrar\n> ")) << installer.output();
  installer.Write("c\n");
  EXPECT_EQ(installer.Wait(), 0) << installer.output();

  EXPECT_EQ(machine.ReadFile(planted), "@echo plantado\r\n");
  const std::string own = "C:\\ProgramData\\Instalar\\Programas\\x64_REGISTRA_FILEVW70_OCX.bat";
  EXPECT_EQ(machine.ReadFile(own), testkit::PackageEntryContent("x64_REGISTRA_FILEVW70_OCX.bat"));
  ExpectStarted({own, kFolder + "x64_REGISTRA_MSCOMCT2_OCX.bat"});
  ExpectOneReport({day_before, Today()});
}

// The opt-in install log: one line per event of the run, and never a secret.
TEST_F(InstallerRun, InstallLogHoldsTheRunsEventsAndNoSecret) {
  StartServers();
  Delivery delivery;
  const std::string log = delivery.folder() + "/registro.log";
  const std::string secret = "Clave-de-prueba-8812";
  auto env = Env("consola");
  env["INSTALAR_REGISTRO"] = log;
  env["INSTALAR_CLAVE_BDD"] = secret;
  e2e::Child installer({delivery.exe()}, env);
  installer.Write("c\ns\n");
  ASSERT_TRUE(installer.WaitForOutput("[C] Cerrar\n> ")) << installer.output();
  installer.Write("c\n");
  EXPECT_EQ(installer.Wait(), 0);

  std::ifstream in(log, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const std::string& event : std::vector<std::string>{
           "inicio: paquete '" + kPackage + "', " + kUpdateTitle + ", carpeta propuesta C:\\Programas\\Vimo; Linux ",
        "cambio: crea la carpeta C:\\Programas\\Instalar\\Corvena_Dlls: hecho\n",
        "cambio: crea " + kFolder + "filevw70.ocx: hecho\n",
        "programa: " + kFolder + "x64_REGISTRA_FILEVW70_OCX.bat: iniciado\n",
        "diario: instalación completa; copias de seguridad borradas\n", "informe: enviado a " + kSupport + "\n",
        "fin: estado de salida 0 (instalada)\n"})
    EXPECT_NE(text.find(event), std::string::npos) << event << "\n--- log:\n" << text;
  EXPECT_EQ(text.find(secret), std::string::npos);
  // Every line is dated.
  const std::regex line("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  [^\\n]+\\n");
  std::size_t lines = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it) ++lines;
  EXPECT_EQ(lines, static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
  EXPECT_TRUE(Journals().empty());
}

// A run killed in the middle of its install: the next start puts the machine back first, says so
// once, and then shows its wizard.
TEST_F(InstallerRun, KilledInstallIsUndoneByTheNextStart) {
  StartServers();
  Delivery delivery;
  {
    e2e::Child installer({delivery.exe()}, Env("consola"));
    installer.Write("c\ns\n");
    ASSERT_TRUE(installer.WaitForOutput("Copiando fichero MSCOMCT2.OCX")) << installer.output();
    kill(installer.pid(), SIGKILL);
    installer.Wait();
  }
  EXPECT_TRUE(machine.Exists(kFolder + "filevw70.ocx"));
  EXPECT_EQ(Journals().size(), 1u);

  e2e::Child next({delivery.exe()}, Env("consola"));
  ASSERT_TRUE(next.WaitForOutput("[Intro] Aceptar\n> ")) << next.output();
  next.Write("\n");
  ASSERT_TRUE(next.WaitForOutput("[C] Continuar   [A] Salir\n> ")) << next.output();
  const std::string said = next.output();
  EXPECT_NE(said.find("Aviso: La actualización anterior de C:\\Programas\\Vimo se interrumpió antes de terminar. "
                      "Se ha restaurado la versión anterior del programa."),
            std::string::npos)
      << said;
  EXPECT_LT(said.find("se interrumpió"), said.find("Bienvenido"));
  next.Write("a\ns\n");
  EXPECT_EQ(next.Wait(), 3);
  EXPECT_FALSE(machine.Exists(kFolder + "filevw70.ocx"));
  EXPECT_FALSE(machine.Exists("C:\\Programas\\Instalar"));
  EXPECT_TRUE(machine.Exists("C:\\windows\\system32\\filevw70.ocx")) << "a shared control stays";
  EXPECT_TRUE(Journals().empty());
}

// A display that is named but cannot be opened: the console when nothing was asked for, a
// Spanish message and status 1 when the window was.
TEST_F(InstallerRun, DisplayThatCannotBeOpened) {
  Delivery delivery;
  const std::string unreachable = UnusedDisplay();
  {
    e2e::Child installer({delivery.exe()}, Env("", unreachable));
    ASSERT_TRUE(installer.WaitForOutput("[C] Continuar   [A] Salir\n> ")) << installer.output();
    installer.Write("a\ns\n");
    EXPECT_EQ(installer.Wait(), 3) << installer.output();
    EXPECT_EQ(installer.output().find("display"), std::string::npos) << installer.output();
  }
  {
    e2e::Child installer({delivery.exe()}, Env("grafica", unreachable));
    installer.CloseInput();
    EXPECT_EQ(installer.Wait(), 1) << installer.output();
    EXPECT_NE(installer.output().find("No se puede abrir la pantalla gráfica \"" + unreachable + "\""), std::string::npos)
        << installer.output();
    EXPECT_EQ(installer.output().find("display"), std::string::npos) << installer.output();
    EXPECT_EQ(installer.output().find("Bienvenido"), std::string::npos) << installer.output();
  }
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// A file of the package that another program holds open is left as it was: the install goes on,
// one message names the file and the program that holds it, the log says why, and the run ends
// with status 4.
TEST_F(InstallerRun, FileHeldOpenIsLeftAndEndsWithFour) {
  StartServers();
  const std::string day_before = Today();
  Delivery delivery(true, {}, INSTALAR_REEMPLAZA_BINARY, " Corvena_XMLFirmarNetVB");
  const std::string folder = "C:\\Programas\\Vimo\\Bin\\AEAT\\Prg_Corvena_XMLFirmarNetVB";
  const std::string held = folder + "\\Corvena_XMLFirmarNetVB.exe";
  machine.MakeFolders(folder);
  machine.WriteFile(held, "versión anterior\r\n");
  testkit::OtherProgram holder(machine.HostPath(held), testkit::OtherProgram::Hold::Open);
  const std::string log = delivery.folder() + "/instalacion.log";
  e2e::Child installer({delivery.exe(), "/SILENCIOSO", "/REGISTRO=" + log}, Env("", UnusedDisplay()));
  EXPECT_EQ(installer.Wait(120s), 4) << installer.output();

  EXPECT_EQ(machine.ReadFile(held), "versión anterior\r\n");
  for (const char* placed : {"Microsoft.Xades.dll", "FirmaXadesNet.dll"}) {
    EXPECT_EQ(machine.ReadFile(folder + "\\" + placed), testkit::PackageEntryContent(placed)) << placed;
  }
  const std::string closing = "No se ha podido reemplazar este fichero porque está en uso:\n" + held +
                              " (lo usa sleep)\n\nCierre los programas que lo usan y vuelva a instalar la actualización.";
  EXPECT_EQ(Count(installer.output(), closing), 1u) << installer.output();
  const std::string text = ReadText(log);
  std::size_t from = 0;
  for (const std::string& line : std::vector<std::string>{
           "fichero en uso por otro programa, se deja como estaba: " + held + " (lo usa sleep)\n",
        "mensaje: No se ha podido borrar el fichero", held,
        "mensaje: No se ha podido reemplazar este fichero porque está en uso:", held + " (lo usa sleep)",
        "Cierre los programas que lo usan y vuelva a instalar la actualización.", "informe: enviado a " + kSupport + "\n",
           "fin: estado de salida 4 (instalada, con ficheros en uso sin reemplazar)\n"}) {
    const auto at = text.find(line, from);
    ASSERT_NE(at, std::string::npos) << line << "\n--- log:\n" << text;
    from = at + line.size();
  }
  EXPECT_TRUE(Journals().empty());
  ExpectOneReport({day_before, Today()});
}

// The programs a package starts and waits for: each one's result in the log, read from the file
// the real program wrote; one still running at the limit is left to run after its message.
TEST_F(InstallerRun, WaitedForProgramsResultsAreLogged) {
  StartServers();
  Delivery delivery(true, {}, INSTALAR_VIMO_BINARY, " VIMO v252");
  machine.WriteFile("C:\\Programas\\Vimo\\TELMIRA.exe", "anterior\r\n");
  // What starts is the package's own copy, where only administrators write.
  const std::string own = "C:\\ProgramData\\Instalar\\Programas\\";
  const std::string failing = own + "Instalar_Corvena_XMLFirmarNetC_v100.exe";
  const std::string quick = own + "Instalar_Corvena_XMLFirmarNetDll_v100.exe";
  const std::string slow = own + "AEAT_verifactu_Resources.exe";
  wine.SetBehaviour("Instalar_Corvena_XMLFirmarNetC_v100.exe", {0, 7});
  wine.SetBehaviour("AEAT_verifactu_Resources.exe", {600, 0});
  const std::string log = delivery.folder() + "/instalacion.log";
  auto env = Env("", UnusedDisplay());
  // Every fixed wait a fifth as long: the limit of a waited-for program is two seconds of real
  // time on a quick machine, more on a slower one.
  env["INSTALAR_ESCALA_TIEMPO"] = std::to_string(0.2 * testkit::TimeFactor());
  e2e::Child installer({delivery.exe(), "/SILENCIOSO", "/REGISTRO=" + log}, env);
  EXPECT_EQ(installer.Wait(240s), 0) << installer.output();

  const std::string text = ReadText(log);
  // A path as a pattern that matches it alone.
  auto Literal = [](const std::string& path) {
    std::string pattern;
    for (char c : path) pattern += std::string(std::string_view("\\^$.|?*+()[]{}").find(c) == std::string_view::npos ? "" : "\\") + c;
    return pattern;
  };
  const std::string seconds = " tras \\d+(\\.5)? s o menos\n";
  const struct {
    const char* label;
    std::string line;  // a pattern
  } results[] = {
      {"ends with code 7", "  programa: " + Literal(failing) + ": terminó con código 7" + seconds},
      {"ends with code 0", "  programa: " + Literal(quick) + ": terminó con código 0" + seconds},
      {"still running at the limit", "  programa: " + Literal(slow) +
                                         ": sigue en marcha tras 10 s; no se espera más\n"
                                         "[^\n]*  mensaje: ExecCmd ha tardado demasiado: 10 segundos\\.\n"},
  };
  for (const auto& result : results) {
    SCOPED_TRACE(result.label);
    EXPECT_TRUE(std::regex_search(text, std::regex(result.line))) << result.line << "\n--- log:\n" << text;
  }
  EXPECT_NE(installer.output().find("ExecCmd ha tardado demasiado: 10 segundos."), std::string::npos)
      << installer.output();
  EXPECT_NE(text.find("fin: estado de salida 0 (instalada)\n"), std::string::npos) << text;
}

// A program bound to its delivery's digests says them on the log's first line; it installs that
// delivery, and refuses a Setup.lst with one byte changed before it changes anything.
TEST_F(InstallerRun, BoundProgramLogsItsDeliverysDigests) {
  StartServers();
  // The digests as another tool takes them, of the delivery the program was bound to.
  auto sha256 = [](const std::string& path) {
    const auto out = e2e::Capture({"sha256sum", path});
    return out ? out->substr(0, out->find(' ')) : std::string("(sha256sum failed)");
  };
  const std::string made = INSTALAR_HUELLAS_ENTREGA;
  std::string archive_name;
  for (const auto& entry : fs::directory_iterator(made))
    if (entry.path().filename() != "Setup.lst") archive_name = entry.path().filename().string();
  ASSERT_FALSE(archive_name.empty());
  const std::string digests =
      "huellas SHA-256 archivo " + sha256(made + "/" + archive_name) + ", Setup.lst " + sha256(made + "/Setup.lst");

  const struct {
    const char* label;
    bool setup_changed;
    int status;
    std::string last;  // the log's last event
  } cases[] = {
      {"its own delivery", false, 0, "fin: estado de salida 0 (instalada)\n"},
      {"a Setup.lst with one byte changed", true, 1, "fin: estado de salida 1 (terminada antes de cambiar nada)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Delivery delivery(false, {}, INSTALAR_HUELLAS_BINARY);
    for (const char* file : {archive_name.c_str(), "Setup.lst"})
      fs::copy_file(made + "/" + file, delivery.folder() + "/" + file, fs::copy_options::overwrite_existing);
    if (c.setup_changed) {
      std::string setup = ReadText(delivery.folder() + "/Setup.lst");
      const auto at = setup.find("252");
      ASSERT_NE(at, std::string::npos) << setup;
      setup[at + 2] = '3';
      Delivery::WriteBytes(delivery.folder() + "/Setup.lst", setup);
    }
    const auto before = testkit::FolderSnapshot(machine.prefix());
    const std::string log = delivery.folder() + "/instalacion.log";
    e2e::Child installer({delivery.exe(), "/SILENCIOSO", "/REGISTRO=" + log}, Env("", UnusedDisplay()));
    EXPECT_EQ(installer.Wait(120s), c.status) << installer.output();

    const std::string text = ReadText(log);
    const std::string first = text.substr(0, text.find('\n'));
    EXPECT_NE(first.find(", paquete '" + kPackage + "', " + digests + ", desatendida; proceso "), std::string::npos)
        << first;
    EXPECT_TRUE(text.size() >= c.last.size() && text.compare(text.size() - c.last.size(), c.last.size(), c.last) == 0)
        << text;
    if (c.status == 0) {
      EXPECT_TRUE(machine.Exists(kFolder + "filevw70.ocx"));
    } else {
      EXPECT_EQ(testkit::FolderSnapshot(machine.prefix()), before);
    }
  }
}

// Switches that end the program at once: help, an unknown switch, a log that cannot be opened.
// None of them shows a screen or changes anything on the machine.
TEST_F(InstallerRun, SwitchesThatEndAtOnceChangeNothing) {
  Delivery delivery;
  const std::string unwritable = delivery.folder() + "/no-existe/registro.log";
  // Another file that a log named after it must never reach: through a link, or as a second name.
  const std::string other = delivery.folder() + "/otro.txt";
  const std::string symlink = delivery.folder() + "/enlace.log", hard_link = delivery.folder() + "/nombre.log";
  std::ofstream(other) << "ajeno\n";
  auto other_content = [&] {
    std::ifstream in(other);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  fs::create_symlink(other, symlink);
  fs::create_hard_link(other, hard_link);
  const struct {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    int status;
    std::vector<std::string> said;
  } cases[] = {
      {{"/?"}, {}, 0, {"/SILENCIOSO", "/CARPETA=<carpeta>", "/REGISTRO=<fichero>", "Estado de salida:", "  4  instalada, pero"}},
      {{"/NADA"}, {}, 1, {"Opción desconocida: /NADA", "/SILENCIOSO", "/CARPETA=<carpeta>", "/REGISTRO=<fichero>"}},
      {{"/SILENCIOSO", "/CARPETA=C:\\Programas\\Vimo", "-x"}, {}, 1, {"Opción desconocida: -x"}},
      {{"/SILENCIOSO", "/registro=" + unwritable}, {}, 1, {"No se puede abrir el registro de la instalación " + unwritable}},
      {{}, {{"INSTALAR_REGISTRO", unwritable}}, 1, {"No se puede abrir el registro de la instalación " + unwritable}},
      {{"/SILENCIOSO", "/REGISTRO=" + symlink}, {}, 1, {"No se puede abrir el registro de la instalación " + symlink + ": es un enlace"}},
      {{}, {{"INSTALAR_REGISTRO", symlink}}, 1, {"No se puede abrir el registro de la instalación " + symlink + ": es un enlace"}},
      {{"/SILENCIOSO", "/REGISTRO=" + hard_link}, {}, 1,
       {"No se puede abrir el registro de la instalación " + hard_link + ": es un enlace o un fichero con otro nombre"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? std::string("INSTALAR_REGISTRO") : c.args.back());
    const auto before = testkit::FolderSnapshot(machine.prefix());
    std::vector<std::string> argv{delivery.exe()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto env = Env("consola");
    for (const auto& [name, value] : c.env) env[name] = value;
    e2e::Child installer(argv, env);
    installer.CloseInput();
    EXPECT_EQ(installer.Wait(), c.status) << installer.output();
    for (const auto& text : c.said) EXPECT_NE(installer.output().find(text), std::string::npos) << text << "\n" << installer.output();
    EXPECT_EQ(installer.output().find("Bienvenido"), std::string::npos) << installer.output();
    EXPECT_EQ(testkit::FolderSnapshot(machine.prefix()), before);
    EXPECT_FALSE(fs::exists(unwritable));
    EXPECT_EQ(other_content(), "ajeno\n");
  }
}

struct UnattendedCase {
  const char* name;
  std::vector<std::string> args = {};  // besides /SILENCIOSO
  bool named_log;                  // /REGISTRO= names the log; else one in the temporary folder
  std::set<std::string> leave_out = {};
  int status;
  std::vector<std::string> log;     // lines of the log, in this order
  std::vector<std::string> placed;  // files on the machine afterwards
  std::vector<std::string> absent = {};  // files not on the machine afterwards
  bool report;
  // The maker's mail server: one that takes the report, one that refuses its recipient, or none
  // listening on its port.
  enum class Mail { Takes, RefusesRecipient, Unreachable } mail = Mail::Takes;
  std::vector<std::string> not_logged = {};  // texts the log never holds
};

void PrintTo(const UnattendedCase& c, std::ostream* os) { *os << c.name; }

class Unattended : public InstallerRun, public ::testing::WithParamInterface<UnattendedCase> {};

// /SILENCIOSO: no window, no question; every message and its answer in the log and on the
// terminal, and the exit status says how it went.
TEST_P(Unattended, RunsWithoutQuestionsAndLogsEveryMessage) {
  const UnattendedCase& c = GetParam();
  StartServers();
  if (c.mail == UnattendedCase::Mail::RefusesRecipient) mail.emplace(std::vector<std::string>{"smtp", kSupport});
  if (c.mail == UnattendedCase::Mail::Unreachable) mail.reset();  // its setting names a port nobody listens on
  const std::string day_before = Today();
  Delivery delivery(true, c.leave_out);
  const std::string temp = delivery.folder() + "/temporal";
  fs::create_directory(temp);
  std::string log = delivery.folder() + "/instalacion.log";
  std::vector<std::string> argv{delivery.exe(), "/SILENCIOSO"};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  if (c.named_log) argv.push_back("/REGISTRO=" + log);
  // A display named that cannot be opened: the unattended run does not need one (Graphical
  // watches a working one for windows).
  auto env = Env("", UnusedDisplay());
  env["TMPDIR"] = temp;
  e2e::Child installer(argv, env);  // its input stays open and is never read
  EXPECT_EQ(installer.Wait(120s), c.status) << installer.output();
  const std::string said = installer.output();
  if (!c.named_log) {
    ASSERT_EQ(Count(said, "Registro de la instalación: " + temp + "/instalar-"), 1u) << said;
    std::vector<std::string> logs;
    for (const auto& entry : fs::directory_iterator(temp)) logs.push_back(entry.path().string());
    ASSERT_EQ(logs.size(), 1u);
    log = logs[0];
    EXPECT_NE(said.find(log + "\n"), std::string::npos) << said;
  }
  const std::string text = ReadText(log);
  EXPECT_EQ(text.find("instalar "), 21u) << text;  // the first line, after its date
  EXPECT_NE(text.find(", paquete '" + kPackage + "', sin huellas de entrega, desatendida; proceso " +
                      std::to_string(installer.pid()) + "; hora local "),
            std::string::npos)
      << text;
  EXPECT_TRUE(std::regex_search(text, std::regex("hora local \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d UTC[+-]\\d\\d:\\d\\d\n")))
      << text;
  std::size_t from = 0;
  for (const auto& line : c.log) {
    const auto at = text.find(line, from);
    ASSERT_NE(at, std::string::npos) << line << "\n--- log:\n" << text;
    from = at + line.size();
  }
  for (const auto& absent : c.not_logged) EXPECT_EQ(text.find(absent), std::string::npos) << absent << "\n--- log:\n" << text;
  // Each message box once on the terminal and once in the log, each with its answer.
  const std::size_t boxes = Count(said, "---- Instalar ----");
  EXPECT_EQ(Count(text, "  mensaje: "), boxes) << text;
  EXPECT_EQ(Count(text, "  respuesta: "), boxes) << text;
  // Enter on each screen too: welcome and folder, and the finish screen of an install that ended.
  EXPECT_EQ(Count(said, "> (Intro)"), boxes + (c.status == 0 ? 3 : 2)) << said;
  EXPECT_TRUE(text.size() > 1 && text.substr(text.rfind('\n', text.size() - 2)).find("  fin: estado de salida " +
                                                                                     std::to_string(c.status) + " (") !=
                                     std::string::npos)
      << text;
  ExpectAfterRun(c.placed, c.absent, c.report, day_before);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Unattended,
    ::testing::Values(
        UnattendedCase{"CompleteInstall",
                       {},
                       true,
                       {},
                       0,
                       {"cambio: crea " + kFolder + "filevw70.ocx: hecho\n",
                        "programa: " + kFolder + "x64_REGISTRA_FILEVW70_OCX.bat: iniciado; no se espera a que termine\n",
                        "informe: enviado a " + kSupport + "\n", "fin: estado de salida 0 (instalada)\n"},
                       {kFolder + "filevw70.ocx", kFolder + "x64_REGISTRA_MSCOMCT2_OCX.bat",
                        "C:\\windows\\system32\\MSCOMCT2.OCX"},
                       {},
                       true},
        // A folder that does not exist: the question's default answer creates it.
        UnattendedCase{"FolderGivenIsCreatedAndLogInTheTemporaryFolder",
                       {"/carpeta=C:\\Programas\\Nueva Óptica"},
                       false,
                       {},
                       0,
                       {"mensaje: El directorio especificado no existe. ¿Desea crearlo?\n", "respuesta: Sí\n",
                        "fin: estado de salida 0 (instalada)\n"},
                       {"C:\\Programas\\Nueva Óptica", kFolder + "filevw70.ocx"},
                       {},
                       true},
        UnattendedCase{"RefusedFolderEndsBeforeAnyChange",
                       {"/CARPETA=Programas\\Destino"},
                       true,
                       {},
                       1,
                       {"mensaje: La ruta de instalación deber ser completa", "respuesta: Aceptar\n",
                        "mensaje: La instalación desatendida no puede continuar.\n", "respuesta: Aceptar\n",
                        "fin: estado de salida 1 (terminada antes de cambiar nada)\n"},
                       {},
                       {"C:\\Programas\\Instalar"},
                       false},
        // The second batch file is missing from the archive: the install is undone.
        UnattendedCase{"FatalErrorIsUndone",
                       {},
                       true,
                       {"x64_REGISTRA_MSCOMCT2_OCX.bat"},
                       2,
                       {"archivo: la entrada x64_REGISTRA_MSCOMCT2_OCX.bat de ", " no está en el archivo\n",
                        "mensaje: Se ha producido el error '53' en tiempo de ejecución:", "respuesta: Aceptar\n",
                        // What the journal put back, newest first, and what it could not.
                        "deshacer: la instalación en C:\\Programas\\Vimo no terminó; se restaura la versión anterior\n",
                        "deshacer: quita " + kFolder + "MSCOMCT2.OCX: hecho\n",
                        "deshacer: quita " + kFolder + "x64_REGISTRA_FILEVW70_OCX.bat: hecho\n",
                        "deshacer: quita " + kFolder + "filevw70.ocx: hecho\n",
                        "deshacer: quita la carpeta, si está vacía, C:\\Programas\\Instalar\\Corvena_Dlls: hecho\n",
                        "deshacer: quita la carpeta, si está vacía, C:\\Programas\\Instalar: hecho\n",
                        "deshacer: ya se había ejecutado " + kFolder + "x64_REGISTRA_FILEVW70_OCX.bat\n",
                        "mensaje: La actualización no ha podido terminar. Se ha restaurado la versión anterior",
                        "respuesta: Aceptar\n",
                        "fin: estado de salida 2 (error: la instalación no terminó y se restauró lo cambiado)\n"},
                       {"C:\\windows\\system32\\MSCOMCT2.OCX"},
                       {kFolder + "filevw70.ocx", "C:\\Programas\\Instalar"},
                       false,
                       UnattendedCase::Mail::Takes,
                       {": no se pudo", "deshacer: quedan", "informe: "}},
        // The report is not sent: the log says so and why, and the install stands.
        UnattendedCase{.name = "ReportRefusedByTheMailServer",
                       .named_log = true,
                       .status = 0,
                       .log = {"cambio: crea " + kFolder + "filevw70.ocx: hecho\n", "informe: no se pudo enviar (RCPT failed: 550)\n",
                               "fin: estado de salida 0 (instalada)\n"},
                       .placed = {kFolder + "filevw70.ocx", kFolder + "x64_REGISTRA_MSCOMCT2_OCX.bat"},
                       .report = false,
                       .mail = UnattendedCase::Mail::RefusesRecipient,
                       .not_logged = {"informe: enviado"}},
        UnattendedCase{.name = "MailServerUnreachable",
                       .named_log = true,
                       .status = 0,
                       .log = {"cambio: crea " + kFolder + "filevw70.ocx: hecho\n", "informe: no se pudo enviar (Failed to connect to 127.0.0.1 port 1 ",
                               "Couldn't connect to server)\n", "fin: estado de salida 0 (instalada)\n"},
                       .placed = {kFolder + "filevw70.ocx", kFolder + "x64_REGISTRA_MSCOMCT2_OCX.bat"},
                       .report = false,
                       .mail = UnattendedCase::Mail::Unreachable,
                       .not_logged = {"informe: enviado"}}),
    [](const auto& info) { return std::string(info.param.name); });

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

// What a window shows, read back from the X server.
struct Image {
  int width = 0;
  int height = 0;
  std::string rgb;
  std::array<int, 3> At(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {static_cast<std::uint8_t>(rgb[i]), static_cast<std::uint8_t>(rgb[i + 1]), static_cast<std::uint8_t>(rgb[i + 2])};
  }
};

// A rectangle of a window in pixels.
struct Area {
  int x, y, w, h;
};

// The share of an area's pixels for which `test` holds.
template <typename Test>
double Share(const Image& image, Area a, Test test) {
  int hits = 0, all = 0;
  for (int y = a.y; y < a.y + a.h && y < image.height; ++y) {
    for (int x = a.x; x < a.x + a.w && x < image.width; ++x) {
      ++all;
      if (test(image.At(x, y))) ++hits;
    }
  }
  return all ? static_cast<double>(hits) / all : 0;
}

bool White(const std::array<int, 3>& p) { return p[0] >= 235 && p[1] >= 235 && p[2] >= 235; }
bool Dark(const std::array<int, 3>& p) { return p[0] * 3 + p[1] * 6 + p[2] < 1100; }
bool Black(const std::array<int, 3>& p) { return p[0] < 90 && p[1] < 90 && p[2] < 90; }
// The fill of the screen panels.
bool PanelBlue(const std::array<int, 3>& p) {
  return std::abs(p[0] - 28) <= 8 && std::abs(p[1] - 52) <= 8 && std::abs(p[2] - 92) <= 8;
}

// Lines of text in an area: runs of pixel rows that hold a pixel `ink` says is text.
template <typename Ink>
int TextLines(const Image& image, Area a, Ink ink) {
  int lines = 0;
  bool in_line = false;
  for (int y = a.y; y < a.y + a.h && y < image.height; ++y) {
    bool inked = false;
    for (int x = a.x; x < a.x + a.w && x < image.width && !inked; ++x) inked = ink(image.At(x, y));
    if (inked && !in_line) ++lines;
    in_line = inked;
  }
  return lines;
}

// Places on the main window (twips of the design / 15): the folder field txtDirectorioUbi and the
// browse button cmdExaminar, both on the folder screen inside sspanTab.
constexpr Area kField{168, 215, 245, 21};
constexpr Area kBrowse{428, 215, 95, 24};
// The folder field drawn: its white box with text in it (or a selection).
bool FieldDrawn(const Image& main) {
  const Area inner{kField.x + 3, kField.y + 3, kField.w - 6, kField.h - 6};
  return Share(main, inner, White) >= 0.4 && Share(main, inner, Dark) > 0.01;
}
// Nothing of the folder screen where its field and browse button lie: the panel's fill only.
bool FolderScreenHidden(const Image& main) {
  return Share(main, kField, PanelBlue) >= 0.95 && Share(main, kBrowse, PanelBlue) >= 0.95;
}

class Graphical : public InstallerRun {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "import", "openbox", "xprop"}) {
      if (!Found(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    x.emplace();
    ASSERT_FALSE(x->name().empty()) << "Xvfb did not start";
    display = x->name();
    // A window manager, as on a desktop: it frames the windows and reads their hints. Its first
    // start on a new system builds the font cache; one that gave up is started again, a few times.
    int starts = 0;
    ASSERT_TRUE(WaitFor([&] {
      if ((!wm || !wm->Running()) && starts < 5) {
        wm.reset();
        wm.emplace(std::vector<std::string>{"openbox", "--sm-disable"},
                   std::map<std::string, std::string>{{"DISPLAY", display}}, false);
        ++starts;
      }
      auto check = X({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
      return check && check->find("window id") != std::string::npos;
    }, 90s)) << "openbox did not start (" << starts << " starts)";
  }

  // Polls `condition` until it holds, for at most `limit`.
  static bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit = 30s) {
    return testkit::Eventually(condition, limit, 100ms);
  }

  // What a window shows now.
  Image Grab(const std::string& window) {
    Image image;
    const auto ppm = X({"import", "-window", window, "-depth", "8", "ppm:-"});
    if (!ppm) return image;
    std::istringstream in(*ppm);
    std::string magic;
    int max = 0;
    in >> magic >> image.width >> image.height >> max;
    in.get();
    const auto start = static_cast<std::size_t>(in.tellg());
    if (magic != "P6" || max != 255 || ppm->size() < start + 3u * image.width * image.height) return Image{};
    image.rgb = ppm->substr(start, 3u * image.width * image.height);
    return image;
  }

  // Waits until a window shows something else than `before`; what it shows then.
  Image GrabChanged(const std::string& window, const Image& before) {
    Image now;
    WaitFor([&] {
      now = Grab(window);
      return !now.rgb.empty() && now.rgb != before.rgb;
    });
    return now;
  }

  // Waits until what a window shows satisfies `test`.
  template <typename Test>
  bool WaitForImage(const std::string& window, Test test, std::chrono::seconds limit = 30s) {
    return WaitFor(
        [&] {
          const Image image = Grab(window);
          return !image.rgb.empty() && test(image);
        },
        limit);
  }

  bool Key(const std::string& window, const std::string& keys) {
    return X({"xdotool", "windowactivate", "--sync", window}).has_value() && X({"xdotool", "key", keys}).has_value();
  }

  // The shown windows whose title matches, or nothing when the window tool failed: xdotool says
  // "none found" and "no display" alike with status 1, so the display is asked for first.
  std::optional<std::vector<std::string>> ShownWindows(const std::string& pattern) {
    if (!X({"xdotool", "getdisplaygeometry"})) return std::nullopt;
    e2e::Child search({"xdotool", "search", "--onlyvisible", "--name", pattern}, {{"DISPLAY", display}});
    search.CloseInput();
    const std::optional<int> status = search.Wait(30s);
    if (!status || (*status == 1 && !search.output().empty()) || (*status != 0 && *status != 1)) return std::nullopt;
    std::vector<std::string> ids;
    std::istringstream lines(search.output());
    for (std::string id; std::getline(lines, id);) ids.push_back(id);
    if (*status == 0 && ids.empty()) return std::nullopt;
    return ids;
  }

  // No shown window matches; fails when the window tool does.
  ::testing::AssertionResult Gone(const std::string& pattern) {
    const auto ids = ShownWindows(pattern);
    if (!ids) return ::testing::AssertionFailure() << "xdotool failed on display " << display;
    if (!ids->empty()) return ::testing::AssertionFailure() << ids->size() << " window(s) titled " << pattern;
    return ::testing::AssertionSuccess();
  }

  // Watches the display until the program ends: no window matches meanwhile. Its exit status.
  std::optional<int> EndsWithoutWindow(e2e::Child& installer, const std::string& pattern, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool running = true;
    while (running && std::chrono::steady_clock::now() < deadline) {
      running = installer.Running();  // before the look, so the last look comes after the end
      EXPECT_TRUE(Gone(pattern)) << installer.output();
      if (HasFailure()) break;
      if (running) std::this_thread::sleep_for(100ms);
    }
    return installer.Wait(5s);
  }

  // A window property as xprop prints it.
  std::string Property(const std::string& window, const std::string& name) {
    return X({"xprop", "-id", window, name}).value_or("");
  }

  std::optional<std::string> X(std::vector<std::string> argv) { return e2e::Capture(argv, {{"DISPLAY", display}}); }

  // The id of the shown window whose title matches, waiting for it to appear. The wait is long:
  // under a full parallel test run the installer may take a while to show its window.
  std::string WindowTitled(const std::string& pattern, e2e::Child& installer) {
    std::string id;
    WaitFor(
        [&] {
          if (auto ids = X({"xdotool", "search", "--onlyvisible", "--name", pattern}); ids && !ids->empty()) {
            id = ids->substr(0, ids->find('\n'));
          }
          return !id.empty() || !installer.Running();
        },
        90s);
    return id;
  }

  // The installer's window once Continuar and then Siguiente are pressed on it, the folder field
  // drawn between the two; empty when the window never came or a press failed.
  std::string PressedOnToTheInstall(e2e::Child& installer) {
    const std::string window = WindowTitled("^Instalaci", installer);
    if (window.empty() || !Click(window, kNextX, kButtonsY) || !WaitForImage(window, FieldDrawn) ||
        !Click(window, kNextX, kButtonsY)) {
      return {};
    }
    return window;
  }

  // The report is sent, then Enter presses Cerrar once the press that ran the install has
  // ended: the program ends installed, with one report.
  void EnterClosesOnceReported(const std::string& window, e2e::Child& installer, const std::string& day_before) {
    ASSERT_TRUE(WaitFor([&] { return !mail->Mails().empty() || !installer.Running(); }, 60s)) << installer.output();
    ASSERT_TRUE(WaitFor([&] {
      if (!installer.Running()) return true;
      Key(window, "Return");
      return !installer.Running();
    }));
    EXPECT_EQ(installer.Wait(5s), 0) << installer.output();
    ExpectOneReport({day_before, Today()});
  }

  std::string Screenshot() { return X({"import", "-window", "root", "-depth", "8", "rgb:-"}).value_or(""); }

  // Waits until the screen differs from `before`; the new screen, or `before` when it never did.
  std::string ScreenAfter(const std::string& before) {
    std::string now;
    const bool changed = WaitFor([&] {
      now = Screenshot();
      return !now.empty() && now != before;
    });
    return changed ? now : before;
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
  std::optional<e2e::Child> wm;  // ends before the display it runs on
  std::string display;
};

// Which front end a start gets: the window when the display opens and nothing else is asked
// for; the terminal without a display, with one that cannot be opened, when the console is asked
// for, and in the unattended mode.
TEST_F(Graphical, FrontEndIsTheHostsChoice) {
  Delivery delivery;
  enum class Display { None, Unusable, Working };
  const struct {
    const char* label;
    const char* interface;
    Display display;
    std::vector<std::string> args;
    bool window;
  } cases[] = {
      {"no display", "", Display::None, {}, false},
      {"a display that cannot be opened", "", Display::Unusable, {}, false},
      {"console asked", "consola", Display::Working, {}, false},
      {"unattended", "", Display::Working, {"/SILENCIOSO", "/CARPETA=Relativa"}, false},
      {"window", "", Display::Working, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> argv{delivery.exe()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const std::string shown = c.display == Display::Working ? display : c.display == Display::Unusable ? UnusedDisplay() : "";
    auto env = Env(c.interface, shown);
    env["TMPDIR"] = delivery.folder();  // where the unattended run's log goes
    e2e::Child installer(argv, env);
    if (c.window) {
      EXPECT_FALSE(WindowTitled("^Instalaci", installer).empty()) << installer.output();
      EXPECT_EQ(installer.output().find("[C] Continuar"), std::string::npos) << installer.output();
      continue;  // the window goes with the program
    }
    if (!c.args.empty()) {
      // Nobody answers: the refused folder ends the run, and no window came on the display.
      EXPECT_EQ(EndsWithoutWindow(installer, "^Instal", 60s), 1) << installer.output();
      EXPECT_NE(installer.output().find("Carpeta: Relativa\n"), std::string::npos) << installer.output();
      EXPECT_NE(installer.output().find("> (Intro)\n"), std::string::npos) << installer.output();
    } else {
      ASSERT_TRUE(installer.WaitForOutput("[C] Continuar   [A] Salir\n> ")) << installer.output();
      if (c.display == Display::Working) {
        EXPECT_TRUE(Gone("^Instalaci"));
      }
      installer.Write("a\ns\n");
      EXPECT_EQ(installer.Wait(), 3) << installer.output();
    }
  }
}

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
  EXPECT_EQ(installer.Wait(30s), 3) << installer.output();
}

// The window's close box outside an install ends the program without the cancel question: the
// user cancelled, status 3, and nothing was changed.
TEST_F(Graphical, ClosingTheWindowBeforeTheInstallEndsWithThree) {
  Delivery delivery;
  e2e::Child installer({delivery.exe()}, Env("grafica", display));
  const std::string window = WindowTitled("^Instalaci", installer);
  ASSERT_FALSE(window.empty()) << installer.output();
  ASSERT_TRUE(Key(window, "alt+F4"));  // the window manager's close: a close request to the window
  EXPECT_EQ(installer.Wait(30s), 3) << installer.output();  // a question would keep it waiting
  EXPECT_FALSE(machine.Exists("C:\\Programas\\Instalar"));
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
  WaitFor([&] { return !mail->Mails().empty() || !installer.Running(); }, 60s);
  ASSERT_EQ(mail->Mails().size(), 1u) << installer.output();

  // Close is usable once the press has ended; a click before that is ignored.
  testkit::Eventually(
      [&] {
        if (!installer.Running()) return true;
        Click(window, kExitX, kButtonsY);
        return false;
      },
      30s, 200ms);
  EXPECT_EQ(installer.Wait(5s), 0) << installer.output();
  for (const char* file : {"filevw70.ocx", "x64_REGISTRA_FILEVW70_OCX.bat", "MSCOMCT2.OCX", "x64_REGISTRA_MSCOMCT2_OCX.bat"}) {
    EXPECT_EQ(machine.ReadFile(kFolder + file), testkit::PackageEntryContent(file)) << file;
  }
  ExpectStarted({kFolder + "x64_REGISTRA_FILEVW70_OCX.bat", kFolder + "x64_REGISTRA_MSCOMCT2_OCX.bat"});
  ExpectOneReport({day_before, Today()});
}

// Every way of moving the cursor without an edit, and a folder-check message box, leave the
// folder field drawn; the message box is as wide as its text's lines.
TEST_F(Graphical, FolderFieldStaysDrawnAndMessagesFitTheirLines) {
  Delivery delivery;
  e2e::Child installer({delivery.exe()}, Env("grafica", display));
  const std::string window = WindowTitled("^Instalaci", installer);
  ASSERT_FALSE(window.empty()) << installer.output();
  ASSERT_TRUE(Click(window, kNextX, kButtonsY));  // Continuar
  ASSERT_TRUE(WaitForImage(window, FieldDrawn)) << "the folder field was never drawn";

  struct Action {
    const char* name;
    std::vector<std::string> command;
  };
  const Action actions[] = {
      {"click before the text", {"xdotool", "mousemove", "--window", window, std::to_string(kField.x + 3),
                                 std::to_string(kField.y + kField.h / 2), "click", "1"}},
      {"End", {"xdotool", "key", "End"}},
      {"Left", {"xdotool", "key", "Left"}},
      {"Home", {"xdotool", "key", "Home"}},
      {"Right", {"xdotool", "key", "Right"}},
      {"End again", {"xdotool", "key", "End"}},
      {"Shift+Home", {"xdotool", "key", "shift+Home"}},
  };
  for (const auto& action : actions) {
    SCOPED_TRACE(action.name);
    const Image before = Grab(window);
    ASSERT_TRUE(X(action.command));
    const Image after = GrabChanged(window, before);
      EXPECT_TRUE(FieldDrawn(after));
  }

  // A relative folder: the full-path message.
  ASSERT_TRUE(X({"xdotool", "type", "--delay", "20", "Programas\\Destino"}));
  ASSERT_TRUE(WaitForImage(window, FieldDrawn));
  ASSERT_TRUE(Click(window, kNextX, kButtonsY));  // Siguiente
  const std::string box = WindowTitled("^Instalar$", installer);
  ASSERT_FALSE(box.empty()) << installer.output();
  // Its three lines of text, right of the icon and above the button, each on one line.
  Image message;
  ASSERT_TRUE(WaitFor([&] {
    message = Grab(box);
    return message.width > 0 && TextLines(message, {56, 6, message.width - 62, message.height - 50}, Dark) >= 3;
  }));
  EXPECT_EQ(TextLines(message, {56, 6, message.width - 62, message.height - 50}, Dark), 3)
      << "the message box is " << message.width << " pixels wide";
  ASSERT_TRUE(Key(box, "Return"));
  ASSERT_TRUE(WaitFor([&] { return static_cast<bool>(Gone("^Instalar$")); }));
  EXPECT_TRUE(WaitForImage(window, FieldDrawn)) << "the folder field is blank after the message";
}

// Enter presses the focused button, and with none focused the screen's default one; in the
// folder browser it opens the highlighted folder.
TEST_F(Graphical, EnterPressesTheFocusedOrTheDefaultButton) {
  Delivery delivery;
  fs::create_directories(delivery.folder() + "/Datos/Copias");
  e2e::Child installer({delivery.exe()}, Env("grafica", display));
  const std::string window = WindowTitled("^Instalaci", installer);
  ASSERT_FALSE(window.empty()) << installer.output();

  // Welcome screen: Tab moves the focus from Continuar to Salir, Enter presses it.
  ASSERT_TRUE(Key(window, "Tab"));
  ASSERT_TRUE(Key(window, "Return"));
  const std::string question = WindowTitled("^Instalar$", installer);
  ASSERT_FALSE(question.empty()) << "Enter did not press the focused Salir";
  // In the question, Tab moves the focus to No, and Enter presses it.
  ASSERT_TRUE(Key(question, "Tab"));
  ASSERT_TRUE(Key(question, "Return"));
  ASSERT_TRUE(WaitFor([&] { return static_cast<bool>(Gone("^Instalar$")); }));
  ASSERT_TRUE(installer.Running()) << "Enter answered Sí although No had the focus";

  // No button has the focus now: Enter presses Continuar.
  ASSERT_TRUE(Key(window, "Return"));
  ASSERT_TRUE(WaitForImage(window, FieldDrawn)) << "Enter did not press the default Continuar";

  // From the folder field, Tab reaches Examinar; Enter opens the browser.
  ASSERT_TRUE(Click(window, kField.x + 20, kField.y + kField.h / 2));
  ASSERT_TRUE(Key(window, "Tab"));
  ASSERT_TRUE(Key(window, "Return"));
  const std::string browser = WindowTitled("^Buscar Carpeta$", installer);
  ASSERT_FALSE(browser.empty()) << "Enter did not press the focused Examinar";

  // The folder list (lstDirectorios: 3,24 / 240 x 216) opens on the installer's folder; Down
  // highlights its sub-folder Datos, Enter opens it and shows Datos' own sub-folder below.
  const Area list{6, 27, 210, 210};
  ASSERT_TRUE(Key(browser, "Tab"));
  Image before = Grab(browser);
  ASSERT_TRUE(Key(browser, "Down"));
  before = GrabChanged(browser, before);
  ASSERT_TRUE(Key(browser, "Return"));
  const Image after = GrabChanged(browser, before);
  EXPECT_EQ(TextLines(after, list, Black), TextLines(before, list, Black) + 1)
      << "Enter did not open the highlighted folder";
  ASSERT_TRUE(Key(browser, "Escape"));
  ASSERT_TRUE(WaitFor([&] { return static_cast<bool>(Gone("^Buscar Carpeta$")); }));
}

// What the window manager is told: a fixed main window and message boxes without minimise or
// maximise boxes, and a tool window for the browser that stays out of the task bar; the browser
// and the message boxes belong to the main window.
TEST_F(Graphical, WindowKindsAreToldToTheWindowManager) {
  Delivery delivery;
  e2e::Child installer({delivery.exe()}, Env("grafica", display));
  const std::string window = WindowTitled("^Instalaci", installer);
  ASSERT_FALSE(window.empty()) << installer.output();
  char owner[32];
  std::snprintf(owner, sizeof owner, "window id # 0x%lx", std::stoul(window));

  // The hints as set, and the window manager's answer: what it lets the user do with the window
  // and the kind it took it for (openbox's own note). Openbox keeps its minimise button whatever
  // the hints say; a window manager that follows them (as Windows does) shows none.
  auto expect_fixed_without_boxes = [&](const std::string& id, const std::string& kind) {
    std::string actions;
    WaitFor([&] {
      actions = Property(id, "_NET_WM_ALLOWED_ACTIONS");
      return actions.find("_NET_WM_ACTION_CLOSE") != std::string::npos;
    });
    EXPECT_NE(actions.find("_NET_WM_ACTION_MOVE"), std::string::npos) << actions;
    for (const char* absent : {"_NET_WM_ACTION_MAXIMIZE", "_NET_WM_ACTION_RESIZE"}) {
      EXPECT_EQ(actions.find(absent), std::string::npos) << absent << " in " << actions;
    }
    EXPECT_NE(Property(id, "_OB_APP_TYPE").find("\"" + kind + "\""), std::string::npos) << Property(id, "_OB_APP_TYPE");
    // Motif hints: flags, functions, decorations.
    const std::string motif = Property(id, "_MOTIF_WM_HINTS");
    unsigned long flags = 0, functions = 0, decorations = 0;
    const auto eq = motif.find(" = ");
    ASSERT_NE(eq, std::string::npos) << motif;
    ASSERT_EQ(std::sscanf(motif.c_str() + eq + 3, "%lx, %lx, %lx", &flags, &functions, &decorations), 3) << motif;
    EXPECT_EQ(flags & 3, 3u) << motif;
    EXPECT_EQ(functions & (1 | 2 | 8 | 16), 0u) << "all, resize, minimise or maximise in " << motif;
    EXPECT_EQ(functions & (4 | 32), 4u | 32u) << "move and close in " << motif;
    EXPECT_EQ(decorations & (1 | 4 | 32 | 64), 0u) << "all, resize handle, minimise or maximise box in " << motif;
    EXPECT_EQ(decorations & (2 | 8), 2u | 8u) << "border and title in " << motif;
  };

  {
    SCOPED_TRACE("main window");
    expect_fixed_without_boxes(window, "normal");
    EXPECT_NE(Property(window, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_NORMAL"), std::string::npos);
    EXPECT_EQ(Property(window, "_NET_WM_STATE").find("SKIP_TASKBAR"), std::string::npos);
  }

  ASSERT_TRUE(Click(window, kExitX, kButtonsY));  // Salir
  const std::string question = WindowTitled("^Instalar$", installer);
  ASSERT_FALSE(question.empty()) << installer.output();
  {
    SCOPED_TRACE("message box");
    expect_fixed_without_boxes(question, "dialog");
    EXPECT_NE(Property(question, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_DIALOG"), std::string::npos);
    EXPECT_NE(Property(question, "WM_TRANSIENT_FOR").find(owner), std::string::npos)
        << Property(question, "WM_TRANSIENT_FOR");
  }
  ASSERT_TRUE(Key(question, "n"));
  ASSERT_TRUE(WaitFor([&] { return static_cast<bool>(Gone("^Instalar$")); }));

  ASSERT_TRUE(Click(window, kNextX, kButtonsY));  // Continuar
  ASSERT_TRUE(WaitForImage(window, FieldDrawn));
  ASSERT_TRUE(Click(window, kBrowse.x + kBrowse.w / 2, kBrowse.y + kBrowse.h / 2));  // Examinar
  const std::string browser = WindowTitled("^Buscar Carpeta$", installer);
  ASSERT_FALSE(browser.empty()) << installer.output();
  {
    SCOPED_TRACE("folder browser");
    expect_fixed_without_boxes(browser, "utility");
    EXPECT_NE(Property(browser, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_UTILITY"), std::string::npos);
    EXPECT_NE(Property(browser, "_NET_WM_STATE").find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos)
        << Property(browser, "_NET_WM_STATE");
    EXPECT_NE(Property(browser, "WM_TRANSIENT_FOR").find(owner), std::string::npos)
        << Property(browser, "WM_TRANSIENT_FOR");
  }
}

// Behind the descriptor-missing message the window shows its frame and buttons, and nothing of
// the folder screen.
TEST_F(Graphical, NoScreenShowsThroughBeforeTheFirstStep) {
  Delivery delivery;
  fs::remove(delivery.folder() + "/Setup.lst");
  e2e::Child installer({delivery.exe()}, Env("grafica", display));
  const std::string window = WindowTitled("^Instalaci", installer);
  ASSERT_FALSE(window.empty()) << installer.output();
  const std::string box = WindowTitled("^Instalar$", installer);
  ASSERT_FALSE(box.empty()) << installer.output();
  // The message out of the way, so the window is seen whole.
  ASSERT_TRUE(X({"xdotool", "windowmove", "--sync", box, "0", "0"}));
  EXPECT_TRUE(WaitForImage(window, FolderScreenHidden)) << "the folder field or Examinar shows through";
  ASSERT_TRUE(Key(box, "Return"));
  EXPECT_EQ(installer.Wait(30s), 1) << installer.output();
}

// While the maker's web server keeps the address request waiting, the progress screen is drawn,
// and drawn again when the window manager hides and shows the window; the install then goes on
// as before and Enter presses Cerrar at the end.
TEST_F(Graphical, WindowAnswersWhileTheAddressRequestWaits) {
  web.emplace(200, kAddress, "127.0.0.1", /*held=*/true);
  mail.emplace(std::vector<std::string>{"smtp"});
  Delivery delivery;
  const std::string day_before = Today();
  e2e::Child installer({delivery.exe()}, Env("grafica", display));
  const std::string window = PressedOnToTheInstall(installer);
  ASSERT_FALSE(window.empty()) << installer.output();  // Siguiente: the address is asked for
  ASSERT_TRUE(WaitFor([&] { return !web->Requests().empty(); })) << installer.output();

  EXPECT_TRUE(WaitForImage(window, FolderScreenHidden)) << "the progress screen was not drawn during the request";
  ASSERT_TRUE(X({"xdotool", "windowminimize", "--sync", window}));
  ASSERT_TRUE(X({"xdotool", "windowactivate", "--sync", window}));
  EXPECT_TRUE(WaitForImage(window, FolderScreenHidden)) << "the window was not drawn again during the request";
  EXPECT_TRUE(mail->Mails().empty());  // the request was still waiting

  web->Release();
  EnterClosesOnceReported(window, installer, day_before);
}

// While the mail server keeps the report waiting, the finish screen is drawn, drawn again when
// the window is moved, hidden and shown, and Enter presses nothing; once the server answers the
// finish text comes and Enter presses Cerrar.
TEST_F(Graphical, WindowAnswersWhileTheReportIsSent) {
  web.emplace(200, kAddress);
  mail.emplace(std::vector<std::string>{"smtp-held"});
  Delivery delivery;
  const std::string day_before = Today();
  e2e::Child installer({delivery.exe()}, Env("grafica", display));
  const std::string window = PressedOnToTheInstall(installer);
  ASSERT_FALSE(window.empty()) << installer.output();  // Siguiente: the install runs, then the report
  ASSERT_TRUE(WaitFor([&] { return !mail->Requests().empty() || !installer.Running(); }, 60s)) << installer.output();
  ASSERT_TRUE(installer.Running()) << installer.output();

  EXPECT_TRUE(WaitForImage(window, FolderScreenHidden)) << "the finish screen was not drawn while the mail waited";
  ASSERT_TRUE(X({"xdotool", "windowmove", "--sync", window, "40", "30"}));
  ASSERT_TRUE(X({"xdotool", "windowminimize", "--sync", window}));
  ASSERT_TRUE(X({"xdotool", "windowactivate", "--sync", window}));
  EXPECT_TRUE(WaitForImage(window, FolderScreenHidden)) << "the window was not drawn again while the mail waited";
  ASSERT_TRUE(Key(window, "Return"));
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(installer.Running()) << "Enter ended the installer while the report was being sent";
  EXPECT_TRUE(mail->Mails().empty());  // the server still holds the mail

  mail->Release();
  EnterClosesOnceReported(window, installer, day_before);
}

// The pause after a placed file lets the window work: with every fixed time twenty times as
// long, the window is moved, hidden and shown again while the pause after the first file lasts,
// and is drawn again before the second file is placed.
TEST_F(Graphical, WindowAnswersThroughThePauseAfterAPlacedFile) {
  StartServers();
  Delivery delivery;
  auto env = Env("grafica", display);
  env["INSTALAR_ESCALA_TIEMPO"] = "20";
  e2e::Child installer({delivery.exe()}, env);
  const std::string window = PressedOnToTheInstall(installer);
  ASSERT_FALSE(window.empty()) << installer.output();  // Siguiente: the install runs
  // The first file is in the system folder; the second, the same file in the package's own
  // folder, comes only after the pause.
  const std::string first = "C:\\windows\\system32\\filevw70.ocx";
  const std::string second = kFolder + "filevw70.ocx";
  ASSERT_TRUE(WaitFor([&] { return machine.Exists(first) || !installer.Running(); }, 60s)) << installer.output();
  ASSERT_FALSE(machine.Exists(second));
  // What the window shows through the pause: the progress screen, standing still.
  Image shown;
  ASSERT_TRUE(WaitFor([&] {
    const Image previous = shown;
    shown = Grab(window);
    return !shown.rgb.empty() && shown.rgb == previous.rgb;
  }));

  ASSERT_TRUE(X({"xdotool", "windowmove", "--sync", window, "40", "30"}));
  ASSERT_TRUE(X({"xdotool", "windowminimize", "--sync", window}));
  ASSERT_TRUE(X({"xdotool", "windowactivate", "--sync", window}));
  EXPECT_TRUE(WaitForImage(window, [&](const Image& now) { return now.rgb == shown.rgb; }, 10s))
      << "the window was not drawn again during the pause";
  EXPECT_FALSE(machine.Exists(second)) << "the pause had already ended";
  EXPECT_TRUE(installer.Running());
}

#endif

}  // namespace
