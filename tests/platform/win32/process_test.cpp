// Programs and batch files started through CreateProcessA, seen by the recording stand-in.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kit/raised.h"
#include "kit/fake_wine.h"
#include "kit/host.h"
#include "kit/scoped_env.h"
#include "kit/test_machine.h"
#include "platform/errors.h"

namespace {

using Args = std::vector<std::string>;
constexpr int kShowNormal = 1;  // SW_SHOWNORMAL
constexpr int kHide = 0;        // SW_HIDE

bool Eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

using testkit::ErrorOf;

class ProcessTest : public ::testing::Test {
 protected:
  testkit::TestMachine machine;
  testkit::FakeWine recorder;
  // A secret of the installer that no started program may see, beside a plain setting.
  testkit::ScopedEnv secret{"INSTALAR_CLAVE_BDD", "secreta"};
  testkit::ScopedEnv plain{"INSTALAR_SERVIDOR_WEB", "127.0.0.1:8080"};
};

TEST_F(ProcessTest, StartNormalRunsTheFileShownAndReturnsAtOnce) {
  const std::string blanks = "C:\\Program Files\\Mi Empresa\\Setup Nuevo.exe";
  const std::string blanks_batch = "C:\\Program Files (x86)\\Mi Empresa\\Registra & ver.Bat";
  struct Case {
    std::string path;
    Args args;  // as the stand-in saw its start
  } cases[] = {
      {"C:\\Programas\\Utilidades\\CAPICOM_Registra_x86.bat",
       {"cmd", "/c", "C:\\Programas\\Utilidades\\CAPICOM_Registra_x86.bat"}},
      {"C:\\Programas\\Utilidades\\REGISTRA.CMD", {"cmd", "/c", "C:\\Programas\\Utilidades\\REGISTRA.CMD"}},
      {"C:\\Programas\\Utilidades\\Herramienta.exe", {"C:\\Programas\\Utilidades\\Herramienta.exe"}},
      {blanks, {blanks}},
      {blanks_batch, {"cmd", "/c", blanks_batch}},
  };
  for (const auto& c : cases) {
    machine.WriteFile(c.path, recorder.ProgramBytes());
    // Each program runs far longer than the test: StartNormal must not wait for it.
    recorder.SetBehaviour(c.path.substr(c.path.rfind('\\') + 1), {60, 0});
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].path);
    platform::StartNormal(cases[i].path);
    ASSERT_TRUE(recorder.WaitForInvocations(i + 1));
    const auto started = recorder.Invocations()[i];
    EXPECT_EQ(started.args, cases[i].args);
    EXPECT_EQ(started.show, kShowNormal);
    EXPECT_EQ(started.installer_settings, Args{"INSTALAR_SERVIDOR_WEB"});
    EXPECT_TRUE(testkit::ProcessRuns(started.pid)) << "StartNormal returned only after the program had ended";
  }
  for (const auto& started : recorder.Invocations()) testkit::StopProcess(started.pid);
}

TEST_F(ProcessTest, StartNormalRaisesWhenTheFileCannotBeStarted) {
  machine.WriteFile("C:\\Programas\\NoPrograma.exe", "texto, no un programa");
  struct Case {
    const char* path;
    int error;
  } cases[] = {
      {"C:\\Programas\\Falta.bat", platform::kErrFileNotFound},
      {"C:\\Programas\\Falta\\Setup.exe", platform::kErrFileNotFound},
      {"C:\\Programas", platform::kErrFileNotFound},  // a folder is no program
      {"C:\\Programas\\Mal|nombre.bat", platform::kErrBadFileName},
      {"Q:\\Setup.exe", platform::kErrDeviceUnavailable},
      {"C:\\Programas\\NoPrograma.exe", platform::kErrInvalidProcedureCall},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf([&] { platform::StartNormal(c.path); }), c.error) << c.path;
  EXPECT_TRUE(recorder.Invocations().empty());
}

TEST_F(ProcessTest, WatchedProcessRunsHiddenAndSeesTheProgramEnd) {
  const Args paths = {"C:\\Programas\\Instalar\\Setup.exe", "C:\\Programas\\Instalar\\Registra.bat"};
  for (const auto& path : paths) machine.WriteFile(path, recorder.ProgramBytes());
  recorder.SetBehaviour("setup.exe", {0.2, 3});
  const Args expected[] = {{paths[0]}, {"cmd", "/c", paths[1]}};
  for (std::size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    platform::WatchedProcess process;
    ASSERT_TRUE(process.Start(paths[i]));
    ASSERT_TRUE(recorder.WaitForInvocations(i + 1));
    const auto started = recorder.Invocations()[i];
    EXPECT_EQ(started.args, expected[i]);
    EXPECT_EQ(started.show, kHide);
    EXPECT_EQ(started.installer_settings, Args{"INSTALAR_SERVIDOR_WEB"});
    EXPECT_TRUE(Eventually([&] { return !process.Running(); }));
    EXPECT_FALSE(testkit::ProcessRuns(started.pid));
    EXPECT_FALSE(process.Running());
  }
}

TEST_F(ProcessTest, WatchedProcessLeftRunningGoesOn) {
  const std::string path = "C:\\Programas\\Instalar\\Componentes Setup.exe";
  machine.WriteFile(path, recorder.ProgramBytes());
  recorder.SetBehaviour("Componentes Setup.exe", {60, 0});
  int pid = 0;
  {
    platform::WatchedProcess process;
    ASSERT_TRUE(process.Start(path));
    ASSERT_TRUE(recorder.WaitForInvocations(1));
    pid = recorder.Invocations()[0].pid;
    EXPECT_TRUE(process.Running());
    EXPECT_TRUE(process.Running()) << "polling does not wait for the program";
  }
  EXPECT_TRUE(testkit::ProcessRuns(pid)) << "the program goes on after its watcher is gone";
  testkit::StopProcess(pid);
}

TEST_F(ProcessTest, WatchedProcessThatCannotStart) {
  machine.WriteFile("C:\\Programas\\NoPrograma.exe", "texto, no un programa");
  for (const char* path : {"C:\\Programas\\Falta.exe", "C:\\Programas\\Mal?nombre.exe", "Q:\\Setup.exe",
                           "C:\\Programas\\NoPrograma.exe", "C:\\Programas"}) {
    SCOPED_TRACE(path);
    platform::WatchedProcess process;
    EXPECT_FALSE(process.Running()) << "nothing started yet";
    EXPECT_FALSE(process.Start(path));
    EXPECT_FALSE(process.Running());
  }
  EXPECT_TRUE(recorder.Invocations().empty());
}

}  // namespace
