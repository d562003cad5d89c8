// What only Windows shows of a started program: the window's show mode, the environment it is
// given, and a file that is not a program.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kit/eventually.h"
#include "kit/fake_wine.h"
#include "kit/host.h"
#include "kit/raised.h"
#include "kit/scoped_env.h"
#include "kit/test_machine.h"
#include "platform/errors.h"

namespace {

using testkit::Eventually;
using Args = std::vector<std::string>;
constexpr int kShowNormal = 1;  // SW_SHOWNORMAL
constexpr int kHide = 0;        // SW_HIDE

class ProcessTest : public ::testing::Test {
 protected:
  testkit::TestMachine machine;
  testkit::FakeWine recorder;
  // A secret of the installer that no started program may see, beside a plain setting.
  testkit::ScopedEnv secret{"INSTALAR_CLAVE_BDD", "secreta"};
  testkit::ScopedEnv plain{"INSTALAR_SERVIDOR_WEB", "127.0.0.1:8080"};
};

// A start shows the program's window; a watched program (a nested installer, a registering batch
// file) runs hidden. Neither sees the installer's secrets.
TEST_F(ProcessTest, ShowModeAndSettingsOfAStartedProgram) {
  const std::string shown = "C:\\Programas\\Utilidades\\Herramienta.exe";
  const Args watched = {"C:\\Programas\\Instalar\\Setup.exe", "C:\\Programas\\Instalar\\Registra.bat"};
  machine.WriteFile(shown, recorder.ProgramBytes());
  for (const auto& path : watched) machine.WriteFile(path, recorder.ProgramBytes());
  recorder.SetBehaviour("Herramienta.exe", {60, 0});

  platform::StartNormal(shown);
  ASSERT_TRUE(recorder.WaitForInvocations(1));
  for (const auto& path : watched) {
    platform::WatchedProcess process;
    ASSERT_TRUE(process.Start(path));
    EXPECT_TRUE(Eventually([&] { return !process.Running(); }));
  }
  ASSERT_TRUE(recorder.WaitForInvocations(3));
  const auto started = recorder.Invocations();
  const int shows[] = {kShowNormal, kHide, kHide};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(started[i].show, shows[i]);
    EXPECT_EQ(started[i].installer_settings, Args{"INSTALAR_SERVIDOR_WEB"});
  }
  testkit::StopProcess(started[0].pid);
}

// Windows codes are wider than a Linux exit status; 259 is also the value that stands for "still
// running", so only the process's end may say it has ended.
TEST_F(ProcessTest, AWatchedProgramsWholeExitCode) {
  for (int code : {259, 70000}) {
    SCOPED_TRACE(code);
    const std::string path = "C:\\Programas\\Instalar\\Setup" + std::to_string(code) + ".exe";
    machine.WriteFile(path, recorder.ProgramBytes());
    recorder.SetBehaviour(path.substr(path.rfind('\\') + 1), {0.2, code});
    platform::WatchedProcess process;
    ASSERT_TRUE(process.Start(path));
    ASSERT_TRUE(Eventually([&] { return !process.Running(); }));
    EXPECT_EQ(process.ExitCode(), code);
  }
}

TEST_F(ProcessTest, AFileThatIsNoProgramIsNotStarted) {
  machine.WriteFile("C:\\Programas\\NoPrograma.exe", "texto, no un programa");
  EXPECT_EQ(testkit::ErrorOf([&] { platform::StartNormal("C:\\Programas\\NoPrograma.exe"); }),
            platform::kErrInvalidProcedureCall);
  platform::WatchedProcess process;
  EXPECT_FALSE(process.Start("C:\\Programas\\NoPrograma.exe"));
  EXPECT_FALSE(process.Running());
  EXPECT_TRUE(recorder.Invocations().empty());
}

}  // namespace
