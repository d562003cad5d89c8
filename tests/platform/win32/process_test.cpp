// What only Windows shows of a started program: the window's show mode, the environment it is
// given (the machine's, never the caller's), the command interpreter's own start, and a file
// that is not a program.
#include "platform/process.h"

#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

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
#include "platform/journal.h"
#include "platform/text.h"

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
// file) runs hidden. None sees the installer's settings, its secrets least of all.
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
    EXPECT_EQ(started[i].installer_settings, Args{});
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

// The caller of the elevated installer is an ordinary user: neither the variables of its
// environment nor the AutoRun command of its registry reach a batch file the installer starts.
TEST(StartedBatchFile, SeesTheMachinesEnvironmentAndNoAutoRun) {
  testkit::TestMachine machine;
  const std::string folder = "C:\\Programas\\Instalar\\Entorno";
  const std::string autorun_mark = folder + "\\autorun.txt";
  machine.WriteFile(folder + "\\entorno.bat",
                    "@echo windir=[%windir%]>\"%~dp0salida.txt\"\r\n"
                    "@echo SystemRoot=[%SystemRoot%]>>\"%~dp0salida.txt\"\r\n"
                    "@echo TEMP=[%TEMP%]>>\"%~dp0salida.txt\"\r\n"
                    "@echo ComSpec=[%ComSpec%]>>\"%~dp0salida.txt\"\r\n"
                    "@echo PRUEBA=[%PRUEBA_DEL_USUARIO%]>>\"%~dp0salida.txt\"\r\n");
  testkit::ScopedEnv windir{"windir", "C:\\falso"};
  testkit::ScopedEnv root{"SystemRoot", "C:\\falso"};
  testkit::ScopedEnv temp{"TEMP", "C:\\falso\\temp"};
  testkit::ScopedEnv comspec{"ComSpec", "C:\\falso\\cmd.exe"};
  testkit::ScopedEnv users{"PRUEBA_DEL_USUARIO", "suyo"};
  const char* kKey = "Software\\Microsoft\\Command Processor";
  const std::string autorun = "echo autorun>\"" + machine.HostPath(autorun_mark) + "\"";
  ASSERT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, kKey, "AutoRun", REG_SZ, autorun.c_str(),
                            static_cast<DWORD>(autorun.size() + 1)),
            ERROR_SUCCESS);
  struct RemoveAutoRun {
    const char* key;
    ~RemoveAutoRun() { RegDeleteKeyValueA(HKEY_CURRENT_USER, key, "AutoRun"); }
  } remove_autorun{kKey};

  platform::WatchedProcess process;
  ASSERT_TRUE(process.Start(folder + "\\entorno.bat"));
  ASSERT_TRUE(Eventually([&] { return !process.Running(); }, std::chrono::seconds(30)));

  char windows[MAX_PATH];
  const UINT n = GetSystemWindowsDirectoryA(windows, MAX_PATH);
  char system[MAX_PATH];
  const UINT m = GetSystemDirectoryA(system, MAX_PATH);
  const std::string machine_windows(windows, n);
  const std::string temporary = machine.HostPath(platform::ProgramsTemporaryFolder());
  EXPECT_EQ(machine.ReadFile(folder + "\\salida.txt"),
            "windir=[" + machine_windows + "]\r\nSystemRoot=[" + machine_windows + "]\r\nTEMP=[" + temporary +
                "]\r\nComSpec=[" + std::string(system, m) + "\\cmd.exe]\r\nPRUEBA=[]\r\n");
  EXPECT_FALSE(machine.Exists(autorun_mark)) << "the user's AutoRun command ran";
}

// The command interpreter would expand a '%' of the batch file's path, quoted or not.
TEST_F(ProcessTest, ABatchFileWhosePathHoldsAPercentSignIsNotStarted) {
  const std::string batch = "C:\\Programas\\100%windir%\\Registra.bat";
  machine.WriteFile(batch, "@echo registra\r\n");
  EXPECT_EQ(testkit::ErrorOf([&] { platform::StartNormal(batch); }), platform::kErrBadFileName);
  platform::WatchedProcess process;
  EXPECT_FALSE(process.Start(batch));
  EXPECT_TRUE(recorder.Invocations().empty());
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
