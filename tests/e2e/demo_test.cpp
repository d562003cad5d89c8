// The README's run command, scripts/demo.sh: the build speaks only when it fails, so the first
// screen a person sees is the installer's. The build tool is replaced by one that talks as much
// as the real one, and the demo is handed this build's installer and package tool.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "child.h"
#include "package_name.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class Demo : public ::testing::Test {
 protected:
  Demo() {
    std::string pattern = (fs::temp_directory_path() / "instalar-demo-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    const fs::path build = folder_ / "build";
    fs::create_directories(build / "app");
    fs::create_directories(build / "tools/paquete");
    fs::create_directories(folder_ / "bin");
    std::ofstream(build / "CMakeCache.txt") << "INSTALAR_PAQUETE:STRING=" << kBuildPackageName << "\n";
    fs::copy_file(INSTALAR_BINARY, build / "app/instalar");
    fs::create_symlink(PAQUETE_BINARY, build / "tools/paquete/paquete");
    // A build tool as talkative as the real one, ending with the status it is told.
    std::ofstream(folder_ / "bin/cmake") << "#!/bin/sh\n"
                                            "echo '-- Configuring done (cmake dice algo)'\n"
                                            "echo '[ 50%] Building CXX object cmake-dice-algo.o'\n"
                                            "exit ${CMAKE_FALSO_ESTADO:-0}\n";
    fs::permissions(folder_ / "bin/cmake", fs::perms::owner_all);
  }
  ~Demo() override { fs::remove_all(folder_); }

  // Runs the demo with no one at the terminal and no display; its exit status.
  std::optional<int> Run(const std::string& cmake_status) {
    const char* path = std::getenv("PATH");
    demo_.emplace(std::vector<std::string>{"bash", INSTALAR_SOURCE_DIR "/scripts/demo.sh"},
                  std::map<std::string, std::string>{{"PATH", (folder_ / "bin").string() + ":" + (path ? path : "")},
                                                     {"DEMO_BUILD", (folder_ / "build").string()},
                                                     {"DEMO_FOLDER", (folder_ / "demo").string()},
                                                     {"CMAKE_FALSO_ESTADO", cmake_status},
                                                     {"DISPLAY", ""},
                                                     {"INSTALAR_INTERFAZ", ""},
                                                     {"INSTALAR_ESCALA_TIEMPO", "0.05"},
                                                     {"http_proxy", ""},
                                                     {"HTTP_PROXY", ""},
                                                     {"all_proxy", ""},
                                                     {"ALL_PROXY", ""}});
    demo_->CloseInput();
    return demo_->Wait(180s);
  }
  const std::string& output() const { return demo_->output(); }

 private:
  fs::path folder_;
  std::optional<e2e::Child> demo_;
};

TEST_F(Demo, BuildIsQuietAndTheInstallerSpeaksFirst) {
  EXPECT_EQ(Run("0"), 0) << output();
  // The installer's first screen comes right after the one line of the build.
  EXPECT_EQ(output().rfind("Compilando…\n\n== INSTALACION VIMO v2.5.2 (3) del 19/01/2025 ==\n", 0), 0u) << output();
  EXPECT_EQ(output().find("cmake dice algo"), std::string::npos) << output();
  EXPECT_NE(output().find("Instalación realizada satisfactoriamente"), std::string::npos) << output();
}

TEST_F(Demo, FailedBuildShowsWhatTheBuildSaid) {
  EXPECT_EQ(Run("1"), 1) << output();
  EXPECT_NE(output().find("-- Configuring done (cmake dice algo)"), std::string::npos) << output();
  EXPECT_NE(output().find("No se ha podido compilar el instalador."), std::string::npos) << output();
  EXPECT_EQ(output().find("== INSTALACION"), std::string::npos) << output();
}

}  // namespace
