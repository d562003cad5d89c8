// The real installer binary, delivered beside its package archive and Setup.lst and run against a
// test machine, driven through its console and its graphical front end.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <list>
#include <set>
#include <thread>

#include "child.h"
#include "kit/fake_wine.h"
#include "kit/test_machine.h"
#include "package_name.h"
#include "scripts/manifest.h"
#include "shell/catalogue.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string kPackage = kBuildPackageName;

// The three files of a delivery side by side in a fresh folder: the installer, the package
// archive and the update descriptor.
class Delivery {
 public:
  explicit Delivery(bool with_archive = true) {
    std::string pattern = (fs::temp_directory_path() / "instalar-entrega-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    exe_ = folder_ + "/instalar";
    fs::copy_file(INSTALAR_BINARY, exe_);
    fs::permissions(exe_, fs::perms::owner_all);
    if (with_archive) WriteArchive();
    // Windows-1252 text with Windows line ends, as the maker writes it.
    WriteBytes(folder_ + "/Setup.lst",
               "[PROGRAMA]\r\nVIMO \xD3ptica\r\n[VERSION]\r\n252\r\n[REVISION]\r\n3\r\n[FECHA VERSION]\r\n19/01/2025\r\n");
  }
  ~Delivery() { fs::remove_all(folder_); }

  const std::string& exe() const { return exe_; }
  const std::string& folder() const { return folder_; }

 private:
  // Every entry the package's script can extract, each holding its own name.
  void WriteArchive() {
    const auto* row = shell::LookUpPackage(kPackage);
    ASSERT_NE(row, nullptr) << "the build's package has no catalogue row";
    const auto manifest = scripts::PackageManifest(kPackage);
    ASSERT_TRUE(manifest.has_value());
    const std::string path = folder_ + "/" + std::string(row->archive);
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const auto& item : *manifest) {
      contents_.push_back("contenido de " + item.entry);
      zip_source_t* source = zip_source_buffer(archive, contents_.back().data(), contents_.back().size(), 0);
      ASSERT_GE(zip_file_add(archive, item.entry.c_str(), source, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
  }
  static void WriteBytes(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

  std::string folder_;
  std::string exe_;
  std::list<std::string> contents_;  // alive until the archive is written
};

class InstallerRun : public ::testing::Test {
 protected:
  InstallerRun() {
    machine.SetSetting("LUNDRA", "BDD", "RUTABDDEMPRESA", "C:\\Programas\\Vimo\\BDD");
    machine.MakeFolders("C:\\Programas\\Vimo");
  }

  std::map<std::string, std::string> Env(const std::string& interface, const std::string& display = "") {
    return {{"WINEPREFIX", machine.prefix()},
            {"INSTALAR_INTERFAZ", interface},
            {"DISPLAY", display},
            {"INSTALAR_ESCALA_TIEMPO", "0.05"},
            {"WINE", wine.LoaderPath()},
            // Nothing leaves this machine.
            {"INSTALAR_SERVIDOR_WEB", "127.0.0.1:1"},
            {"INSTALAR_SERVIDOR_SMTP", "127.0.0.1:1"}};
  }

  testkit::TestMachine machine;
  testkit::FakeWine wine;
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
};

class ConsoleSession : public InstallerRun, public ::testing::WithParamInterface<ConsoleCase> {};

const std::string kWelcome = "Bienvenido al asistente para la instalación de " + kPackage +
                             ", que instalará los archivos necesarios en el sistema.";
const std::string kTitle = "== INSTALACION VIMO Óptica v2.5.2 (3) del 19/01/2025 ==";
const std::string kFolderScreen = "Seleccione la carpeta de la aplicación";
const std::string kCancel = "¿Desea cancelar la actualización del programa?\n[S] Sí   [N] No";

TEST_P(ConsoleSession, ScreensAnswersAndExitStatus) {
  const ConsoleCase& c = GetParam();
  Delivery delivery(c.archive);
  if (!c.drive_over_delivery) fs::remove(machine.prefix() + "/dosdevices/z:");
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
        ConsoleCase{"CompleteInstallOfThisBuildsPackage",
                    true,
                    true,
                    {{"[C] Continuar   [A] Salir\n> ", "c"},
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
                    0,
                    {"C:\\Programas\\Instalar\\Corvena_Dlls\\filevw70.ocx",
                     "C:\\Programas\\Instalar\\Corvena_Dlls\\x64_REGISTRA_MSCOMCT2_OCX.bat",
                     "C:\\windows\\system32\\MSCOMCT2.OCX"}},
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
  std::optional<std::string> X(std::vector<std::string> argv) { return e2e::Capture(argv, {{"DISPLAY", display}}); }

  // The id of the window with exactly this title, waiting for it to appear.
  std::string WindowTitled(const std::string& pattern) {
    for (int i = 0; i < 300; ++i) {
      if (auto ids = X({"xdotool", "search", "--onlyvisible", "--name", pattern}); ids && !ids->empty()) {
        return ids->substr(0, ids->find('\n'));
      }
      std::this_thread::sleep_for(100ms);
    }
    return {};
  }

  std::string Screenshot() { return X({"import", "-window", "root", "-depth", "8", "rgb:-"}).value_or(""); }

  static std::size_t DistinctColours(const std::string& rgb) {
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
      colours.insert((static_cast<std::uint8_t>(rgb[i]) << 16) | (static_cast<std::uint8_t>(rgb[i + 1]) << 8) |
                     static_cast<std::uint8_t>(rgb[i + 2]));
    }
    return colours.size();
  }

  std::string display;
};

TEST_F(Graphical, ContinueThenExitAndYes) {
  for (const char* tool : {"Xvfb", "xdotool", "import"}) {
    if (!Found(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  VirtualDisplay x;
  ASSERT_FALSE(x.name().empty());
  display = x.name();
  Delivery delivery;
  e2e::Child installer({delivery.exe()}, Env("grafica", display));

  const std::string window = WindowTitled("^Instalaci");
  ASSERT_FALSE(window.empty()) << installer.output() << X({"xwininfo", "-root", "-tree"}).value_or("(no xwininfo)");
  std::this_thread::sleep_for(300ms);  // first paint
  const std::string welcome = Screenshot();
  ASSERT_EQ(welcome.size(), 1024u * 768u * 3u);
  EXPECT_GE(DistinctColours(welcome), 16u);

  // Continue: SSCommand1(0) at 4800,4305 twips, 1695 x 405.
  ASSERT_TRUE(X({"xdotool", "mousemove", "--window", window, "376", "300", "click", "1"}));
  std::string folder_screen;
  for (int i = 0; i < 100 && (folder_screen.empty() || folder_screen == welcome); ++i) {
    std::this_thread::sleep_for(100ms);
    folder_screen = Screenshot();
  }
  EXPECT_NE(folder_screen, welcome) << "the screen did not change after Continue";

  // Exit: SSCommand1(1) at 6690,4305 twips; then Yes in the question.
  ASSERT_TRUE(X({"xdotool", "mousemove", "--window", window, "502", "300", "click", "1"}));
  const std::string question = WindowTitled("^Instalar$");
  ASSERT_FALSE(question.empty()) << installer.output();
  ASSERT_TRUE(X({"xdotool", "mousemove", "--window", question, "5", "5"}));
  ASSERT_TRUE(X({"xdotool", "key", "s"}));
  EXPECT_EQ(installer.Wait(30s), 0) << installer.output();
}

#endif

}  // namespace
