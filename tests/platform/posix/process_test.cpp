#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kit/fake_wine.h"
#include "kit/scoped_env.h"
#include "kit/test_machine.h"
#include "platform/errors.h"

namespace {

using Args = std::vector<std::string>;

// The state letter of a process in /proc ('R', 'S', 'Z', ...), or 0 when there is none.
char ProcessState(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return 0;
  const auto name_end = stat.rfind(')');
  return name_end == std::string::npos || name_end + 2 >= stat.size() ? 0 : stat[name_end + 2];
}

bool Alive(int pid) {
  const char state = ProcessState(pid);
  return state != 0 && state != 'Z';
}

// The children of this process that have ended and were never collected.
std::vector<int> ZombieChildren() {
  std::vector<int> zombies;
  const std::string self = std::to_string(getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;
    const auto name_end = stat.rfind(')');
    if (name_end == std::string::npos) continue;
    std::istringstream fields(stat.substr(name_end + 2));
    std::string state;
    std::string parent;
    fields >> state >> parent;
    if (state == "Z" && parent == self) zombies.push_back(std::stoi(name));
  }
  return zombies;
}

// Polls a condition for a bounded time; the programs here end or are collected in milliseconds.
bool Eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class ProcessTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_TRUE(Eventually([] { return ZombieChildren().empty(); })) << "a started program stays a zombie";
  }

  // Stops a program started by a test and checks that it is collected, not left a zombie.
  static void StopAndExpectCollected(int pid) {
    kill(pid, SIGTERM);
    EXPECT_TRUE(Eventually([pid] { return ProcessState(pid) == 0; }))
        << "program " << pid << " left in state " << ProcessState(pid);
  }

  testkit::TestMachine machine;
  testkit::FakeWine wine;
};

TEST_F(ProcessTest, StartNormalRunsTheFileThroughTheLoaderAndReturnsAtOnce) {
  struct Case {
    std::string path;
    Args args;  // what the loader receives
  };
  const std::string blanks = "C:\\Program Files\\Mi Empresa\\Setup Nuevo.exe";
  const std::string blanks_batch = "C:\\Program Files\\Mi Empresa\\Registra & ver.Bat";
  const Case cases[] = {
      {"C:\\Programas\\Utilidades\\CAPICOM_Registra_x86.bat",
       {"cmd", "/c", "C:\\Programas\\Utilidades\\CAPICOM_Registra_x86.bat"}},
      {"C:\\Programas\\Utilidades\\REGISTRA.CMD", {"cmd", "/c", "C:\\Programas\\Utilidades\\REGISTRA.CMD"}},
      {"C:\\Programas\\Utilidades\\Herramienta.exe", {"C:\\Programas\\Utilidades\\Herramienta.exe"}},
      {"C:\\Programas\\Utilidades.bat\\Herramienta", {"C:\\Programas\\Utilidades.bat\\Herramienta"}},
      {blanks, {blanks}},
      {blanks_batch, {"cmd", "/c", blanks_batch}},
  };
  for (const auto& c : cases) {
    machine.WriteFile(c.path, "@echo off\r\n");
    // Each program runs far longer than the test: StartNormal must not wait for it.
    wine.SetBehaviour(c.path.substr(c.path.rfind('\\') + 1), {60, 0});
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].path);
    platform::StartNormal(cases[i].path);
    ASSERT_TRUE(wine.WaitForInvocations(i + 1));
    const auto started = wine.Invocations()[i];
    EXPECT_EQ(started.args, cases[i].args);
    EXPECT_TRUE(Alive(started.pid)) << "StartNormal returned only after the program had ended";
  }
  for (const auto& started : wine.Invocations()) StopAndExpectCollected(started.pid);
}

TEST_F(ProcessTest, StartNormalRaisesWhenTheFileCannotBeStarted) {
  machine.WriteFile("C:\\Programas\\Registra.bat", "@echo off\r\n");
  // A loader that is there but may not be run.
  const std::string not_runnable = machine.prefix() + "/wine-sin-permiso";
  std::ofstream(not_runnable) << "#!/bin/sh\n";
  const std::string not_found = "No se encontró el archivo";
  const std::string loader_failed = ": no se pudo iniciar el cargador de Wine ";
  struct Case {
    const char* path;
    std::string loader;  // empty: the fake loader
    int error;
    std::string description;
  } cases[] = {
      {"C:\\Programas\\Falta.bat", "", platform::kErrFileNotFound, not_found},
      {"C:\\Programas\\Falta\\Setup.exe", "", platform::kErrFileNotFound, not_found},
      {"C:\\Programas", "", platform::kErrFileNotFound, not_found},  // a folder is no program
      {"C:\\Programas\\Mal|nombre.bat", "", platform::kErrBadFileName, "Nombre o número de archivo incorrecto"},
      // The batch file is there: the description names the loader that could not be started.
      {"C:\\Programas\\Registra.bat", "/no/existe/wine", platform::kErrFileNotFound,
       not_found + loader_failed + "/no/existe/wine"},
      {"C:\\Programas\\Registra.bat", "wine-que-no-esta-instalado", platform::kErrFileNotFound,
       not_found + loader_failed + "wine-que-no-esta-instalado"},
      {"C:\\Programas\\Registra.bat", not_runnable, platform::kErrPermissionDenied,
       "Permiso denegado" + loader_failed + not_runnable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + (" with " + c.loader));
    setenv("WINE", c.loader.empty() ? wine.LoaderPath().c_str() : c.loader.c_str(), 1);
    try {
      platform::StartNormal(c.path);
      ADD_FAILURE() << "started";
    } catch (const platform::RuntimeError& e) {
      EXPECT_EQ(e.number(), c.error);
      EXPECT_EQ(e.description(), c.description);
    }
  }
  setenv("WINE", wine.LoaderPath().c_str(), 1);
  EXPECT_TRUE(wine.Invocations().empty());
}

TEST_F(ProcessTest, WatchedProcessSeesTheProgramEnd) {
  const Args paths = {"C:\\Programas\\Instalar\\Setup.exe", "C:\\Programas\\Instalar\\Registra.bat"};
  for (const auto& path : paths) machine.WriteFile(path, "MZ");
  wine.SetBehaviour("setup.exe", {0.2, 3});
  const Args expected[] = {{paths[0]}, {"cmd", "/c", paths[1]}};
  for (std::size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    platform::WatchedProcess process;
    ASSERT_TRUE(process.Start(paths[i]));
    ASSERT_TRUE(wine.WaitForInvocations(i + 1));
    const auto started = wine.Invocations()[i];
    EXPECT_EQ(started.args, expected[i]);
    EXPECT_TRUE(Eventually([&] { return !process.Running(); }));
    EXPECT_EQ(ProcessState(started.pid), 0) << "ended but not collected";
    EXPECT_FALSE(process.Running());
  }
}

TEST_F(ProcessTest, WatchedProcessLeftRunningIsCollectedWhenItEnds) {
  const std::string path = "C:\\Programas\\Instalar\\Componentes Setup.exe";
  machine.WriteFile(path, "MZ");
  wine.SetBehaviour("Componentes Setup.exe", {60, 0});
  int pid = 0;
  {
    platform::WatchedProcess process;
    ASSERT_TRUE(process.Start(path));
    ASSERT_TRUE(wine.WaitForInvocations(1));
    pid = wine.Invocations()[0].pid;
    EXPECT_TRUE(process.Running());
    EXPECT_TRUE(Alive(pid));
    EXPECT_TRUE(process.Running()) << "polling does not wait for the program";
  }
  EXPECT_TRUE(Alive(pid)) << "the program goes on after its watcher is gone";
  StopAndExpectCollected(pid);
}

TEST_F(ProcessTest, WatchedProcessThatCannotStart) {
  machine.WriteFile("C:\\Programas\\Setup.exe", "MZ");
  struct Case {
    const char* path;
    const char* loader;  // nullptr: the fake loader
  } cases[] = {
      {"C:\\Programas\\Falta.exe", nullptr},
      {"C:\\Programas\\Mal?nombre.exe", nullptr},
      {"Q:\\Setup.exe", nullptr},  // a drive the machine does not have
      {"C:\\Programas\\Setup.exe", "/no/existe/wine"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    setenv("WINE", c.loader ? c.loader : wine.LoaderPath().c_str(), 1);
    platform::WatchedProcess process;
    EXPECT_FALSE(process.Running()) << "nothing started yet";
    EXPECT_FALSE(process.Start(c.path));
    EXPECT_FALSE(process.Running());
  }
  setenv("WINE", wine.LoaderPath().c_str(), 1);
  EXPECT_TRUE(wine.Invocations().empty());
}

TEST_F(ProcessTest, StartedProgramsDoNotSeeTheDatabasePassword) {
  // A loader that writes down the environment its program was given.
  const std::string folder = machine.prefix() + "/entorno";
  std::filesystem::create_directories(folder);
  const std::string loader = folder + "/wine";
  {
    std::ofstream script(loader);
    script << "#!/bin/sh\nenv > \"" << folder << "/$$.env\"\n";
  }
  std::filesystem::permissions(loader, std::filesystem::perms::owner_all);
  testkit::ScopedEnv wine_loader("WINE", loader);
  testkit::ScopedEnv password("INSTALAR_CLAVE_BDD", "Tr3s-Gatos");
  testkit::ScopedEnv own("MI_AJUSTE", "del usuario");
  machine.WriteFile("C:\\Programas\\Setup.exe", "MZ");
  machine.WriteFile("C:\\Programas\\Registra.bat", "@echo off\r\n");

  platform::WatchedProcess process;
  ASSERT_TRUE(process.Start("C:\\Programas\\Setup.exe"));
  ASSERT_TRUE(Eventually([&] { return !process.Running(); }));
  platform::StartNormal("C:\\Programas\\Registra.bat");
  auto written = [&] {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().extension() == ".env") files.push_back(entry.path());
    return files;
  };
  ASSERT_TRUE(Eventually([&] { return written().size() == 2; }));
  for (const auto& file : written()) {
    SCOPED_TRACE(file);
    // The batch's loader may still be writing; its file is complete once it names our setting.
    std::string environment;
    ASSERT_TRUE(Eventually([&] {
      std::ifstream in(file);
      environment = "\n" + std::string(std::istreambuf_iterator<char>(in), {});
      return environment.find("\nWINEPREFIX=") != std::string::npos &&
             environment.find("MI_AJUSTE=del usuario") != std::string::npos;
    }));
    EXPECT_EQ(environment.find("INSTALAR_CLAVE_BDD"), std::string::npos);
    EXPECT_EQ(environment.find("Tr3s-Gatos"), std::string::npos);
  }
}

}  // namespace
