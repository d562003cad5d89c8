/*
 * Checks, on Linux, how programs are started through the Wine loader that the WINE variable names.
 * ZombieChildren scans /proc for children of this test process that ended but were never
 * collected, and TearDown waits until there are none, so every test also checks that its started
 * programs are reaped. The tests cover a loader that cannot be started, where StartNormal throws
 * and WatchedProcess::Start returns false, a loader killed by a signal, and the environment that
 * started programs receive. Tests that change WINE point it back at the fake loader before
 * checking that the loader recorded no starts.
 */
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

#include "kit/eventually.h"
#include "kit/fake_wine.h"
#include "kit/scoped_env.h"
#include "kit/test_machine.h"
#include "platform/errors.h"

namespace {

using testkit::Eventually;
using Args = std::vector<std::string>;

// The children of this process that have ended and were never collected.
std::vector<int> ZombieChildren() {
  std::vector<int> zombies;
  const std::string self = std::to_string(getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Only all-digit entries under /proc are processes, so entries such as "self" are skipped.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    // A process can end between the directory listing and this open, and an empty read then skips
    // it instead of failing.
    if (!std::getline(in, stat)) continue;
    // The command name in parentheses may itself contain spaces or ')', so the last ')' is taken
    // as its end.
    const auto name_end = stat.rfind(')');
    if (name_end == std::string::npos) continue;
    // Skipping ')' and the following space leaves the state letter, then the parent pid. For
    // example, "812 (a b) Z 77 ..." gives state "Z" and parent "77".
    std::istringstream fields(stat.substr(name_end + 2));
    std::string state;
    std::string parent;
    fields >> state >> parent;
    // "Z" is a process that has ended but has not been waited for, and only children of this
    // process count.
    if (state == "Z" && parent == self) zombies.push_back(std::stoi(name));
  }
  return zombies;
}

// What only the Linux host has: the Wine loader that starts every program, the children it must
// collect, and the environment it hands on.
class ProcessTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Eventually retries, so a child that ends near the end of the test has time to be collected.
    // A child that is still a zombie fails the test.
    EXPECT_TRUE(Eventually([] { return ZombieChildren().empty(); })) << "a started program stays a zombie";
  }

  testkit::TestMachine machine;
  // Provides the fake loader's path and records each start that reaches it.
  testkit::FakeWine wine;
};

TEST_F(ProcessTest, AStartRaisesWhenTheLoaderCannotBeStarted) {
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
    // Joining path and loader names the failing row. The loader part is empty for rows that use
    // the fake loader.
    SCOPED_TRACE(c.path + (" with " + c.loader));
    // The third argument, 1, overwrites any earlier value, so each row sees only its own loader.
    setenv("WINE", c.loader.empty() ? wine.LoaderPath().c_str() : c.loader.c_str(), 1);
    try {
      platform::StartNormal(c.path);
      // Reached only when StartNormal returned instead of throwing.
      ADD_FAILURE() << "started";
    } catch (const platform::RuntimeError& e) {
      EXPECT_EQ(e.number(), c.error);
      EXPECT_EQ(e.description(), c.description);
    }
  }
  // WINE is set back to the fake loader before the check. None of the failed starts may have
  // reached it, including the rows that used it.
  setenv("WINE", wine.LoaderPath().c_str(), 1);
  EXPECT_TRUE(wine.Invocations().empty());
}

TEST_F(ProcessTest, AWatchedStartFailsWhenTheLoaderCannotBeStarted) {
  machine.WriteFile("C:\\Programas\\Setup.exe", "MZ");
  setenv("WINE", "/no/existe/wine", 1);
  platform::WatchedProcess process;
  // A watched start reports the failure by returning false rather than by throwing.
  EXPECT_FALSE(process.Start("C:\\Programas\\Setup.exe"));
  EXPECT_FALSE(process.Running());
  setenv("WINE", wine.LoaderPath().c_str(), 1);
  EXPECT_TRUE(wine.Invocations().empty());
}

// The loader ended by a signal has no exit code: its end says which signal, as a negative number.
TEST_F(ProcessTest, AWatchedLoaderEndedByASignalSaysWhich) {
  const std::string loader = machine.prefix() + "/wine-que-se-mata";
  // The script sends SIGKILL to its own shell, so the loader ends by signal without starting
  // anything.
  std::ofstream(loader) << "#!/bin/sh\nkill -KILL $$\n";
  // owner_all replaces the file's permissions with read, write and execute for the owner, which
  // makes the script runnable.
  std::filesystem::permissions(loader, std::filesystem::perms::owner_all);
  testkit::ScopedEnv wine_loader("WINE", loader);
  machine.WriteFile("C:\\Programas\\Setup.exe", "MZ");
  platform::WatchedProcess process;
  ASSERT_TRUE(process.Start("C:\\Programas\\Setup.exe"));
  ASSERT_TRUE(Eventually([&] { return !process.Running(); }));
  EXPECT_EQ(process.ExitCode(), -SIGKILL);
}

TEST_F(ProcessTest, StartedProgramsDoNotSeeTheDatabasePassword) {
  // A loader that writes down the environment its program was given.
  const std::string folder = machine.prefix() + "/entorno";
  std::filesystem::create_directories(folder);
  const std::string loader = folder + "/wine";
  {
    std::ofstream script(loader);
    // Each loader run writes its environment to a file named after its own pid ($$), so the two
    // starts give two separate files.
    script << "#!/bin/sh\nenv > \"" << folder << "/$$.env\"\n";
  }
  std::filesystem::permissions(loader, std::filesystem::perms::owner_all);
  testkit::ScopedEnv wine_loader("WINE", loader);
  // The password is set in this process, and the test checks that it does not reach either started
  // program.
  testkit::ScopedEnv password("INSTALAR_CLAVE_BDD", "Tr3s-Gatos");
  // A setting of the user's own that must still pass on, which shows the environment is filtered
  // rather than emptied.
  testkit::ScopedEnv own("MI_AJUSTE", "del usuario");
  machine.WriteFile("C:\\Programas\\Setup.exe", "MZ");
  machine.WriteFile("C:\\Programas\\Registra.bat", "@echo off\r\n");

  platform::WatchedProcess process;
  ASSERT_TRUE(process.Start("C:\\Programas\\Setup.exe"));
  ASSERT_TRUE(Eventually([&] { return !process.Running(); }));
  // StartNormal does not wait, so this loader's file may appear only later. That is why the count
  // is polled below.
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
      // The leading newline lets "\nWINEPREFIX=" match a variable on the first line as well, and
      // only at the start of a line.
      environment = "\n" + std::string(std::istreambuf_iterator<char>(in), {});
      return environment.find("\nWINEPREFIX=") != std::string::npos &&
             environment.find("MI_AJUSTE=del usuario") != std::string::npos;
    }));
    // Both the name and the value are searched for, so the password must not be present under any
    // name.
    EXPECT_EQ(environment.find("INSTALAR_CLAVE_BDD"), std::string::npos);
    EXPECT_EQ(environment.find("Tr3s-Gatos"), std::string::npos);
  }
}

}  // namespace
