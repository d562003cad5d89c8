// Programs and batch files started by the installer, seen by the recording stand-in: what holds
// on both hosts (batch files through the command interpreter, a start that does not wait, a
// watched program seen to end, refusals).
#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kit/eventually.h"
#include "kit/fake_wine.h"
#include "kit/host.h"
#include "kit/raised.h"
#include "kit/test_machine.h"
#include "platform/errors.h"

namespace {

using testkit::Eventually;
using Args = std::vector<std::string>;
using testkit::ErrorOf;

class Processes : public ::testing::Test {
 protected:
  // Stops a program started by a test and checks that nothing of it stays.
  static void StopAndExpectGone(int pid) {
    testkit::StopProcess(pid);
    // After the stop the pid must disappear, and Eventually waits for that.
    EXPECT_TRUE(Eventually([pid] { return testkit::ProcessGone(pid); })) << "program " << pid << " left behind";
  }

  testkit::TestMachine machine;
  testkit::FakeWine recorder;
};

TEST_F(Processes, StartNormalRunsTheFileAndReturnsAtOnce) {
  const std::string blanks = "C:\\Program Files\\Mi Empresa\\Setup Nuevo.exe";
  // Spaces, parentheses and '&' in a path must still arrive as a single argument.
  const std::string blanks_batch = "C:\\Program Files (x86)\\Mi Empresa\\Registra & ver.Bat";
  struct Case {
    std::string path;
    Args args;  // as the stand-in saw its start
  } cases[] = {
      {"C:\\Programas\\Utilidades\\CAPICOM_Registra_x86.bat",
       {"cmd", "/d", "/c", "C:\\Programas\\Utilidades\\CAPICOM_Registra_x86.bat"}},
      {"C:\\Programas\\Utilidades\\REGISTRA.CMD", {"cmd", "/d", "/c", "C:\\Programas\\Utilidades\\REGISTRA.CMD"}},
      {"C:\\Programas\\Utilidades\\Herramienta.exe", {"C:\\Programas\\Utilidades\\Herramienta.exe"}},
      {"C:\\Programas\\Utilidades.bat\\Herramienta.exe", {"C:\\Programas\\Utilidades.bat\\Herramienta.exe"}},
      {blanks, {blanks}},
      {blanks_batch, {"cmd", "/d", "/c", blanks_batch}},
  };
  for (const auto& c : cases) {
    machine.WriteFile(c.path, recorder.ProgramBytes());
    // Each program runs far longer than the test: StartNormal must not wait for it.
    recorder.SetBehaviour(c.path.substr(c.path.rfind('\\') + 1), {60, 0});
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].path);
    platform::StartNormal(cases[i].path);
    // Invocations grow one per start, so entry i belongs to the start just made.
    ASSERT_TRUE(recorder.WaitForInvocations(i + 1));
    const auto started = recorder.Invocations()[i];
    EXPECT_EQ(started.args, cases[i].args);
    // A program that is still running shows that StartNormal did not wait for it.
    EXPECT_TRUE(testkit::ProcessRuns(started.pid)) << "StartNormal returned only after the program had ended";
  }
  // Stops every program started here and checks that none remains.
  for (const auto& started : recorder.Invocations()) StopAndExpectGone(started.pid);
}

TEST_F(Processes, StartNormalRaisesWhenTheFileCannotBeStarted) {
  struct Case {
    const char* path;
    int error;
  } cases[] = {
      {"C:\\Programas\\Falta.bat", platform::kErrFileNotFound},
      {"C:\\Programas\\Falta\\Setup.exe", platform::kErrFileNotFound},
      {"C:\\Programas", platform::kErrFileNotFound},  // a folder is no program
      {"C:\\Programas\\Mal|nombre.bat", platform::kErrBadFileName},
      {"Q:\\Setup.exe", platform::kErrDeviceUnavailable},  // a drive the machine does not have
  };
  // ErrorOf returns the error number the call raised.
  for (const auto& c : cases) EXPECT_EQ(ErrorOf([&] { platform::StartNormal(c.path); }), c.error) << c.path;
  EXPECT_TRUE(recorder.Invocations().empty());
}

// A watched program seen to end, with the exit code it ended with.
TEST_F(Processes, WatchedProcessSeesTheProgramEnd) {
  struct Case {
    std::string path;
    int exit_code;
    Args args;  // as the stand-in saw its start
  };
  const std::string setup = "C:\\Programas\\Instalar\\Setup.exe";
  const std::string batch = "C:\\Programas\\Instalar\\Registra.bat";
  const std::string failing = "C:\\Programas\\Instalar\\Componentes.exe";
  // The batch row checks that the code returned through cmd is the batch's own, 3, and the last
  // row checks a code of 255.
  const Case cases[] = {
      {setup, 0, {setup}},
      {batch, 3, {"cmd", "/d", "/c", batch}},
      {failing, 255, {failing}},
  };
  for (const auto& c : cases) {
    machine.WriteFile(c.path, recorder.ProgramBytes());
    recorder.SetBehaviour(c.path.substr(c.path.rfind('\\') + 1), {0.2, c.exit_code});
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].path);
    platform::WatchedProcess process;
    ASSERT_TRUE(process.Start(cases[i].path));
    ASSERT_TRUE(recorder.WaitForInvocations(i + 1));
    const auto started = recorder.Invocations()[i];
    EXPECT_EQ(started.args, cases[i].args);
    EXPECT_TRUE(Eventually([&] { return !process.Running(); }));
    // Ended must also mean collected, with no zombie left behind.
    EXPECT_TRUE(testkit::ProcessGone(started.pid)) << "ended but left behind";
    EXPECT_FALSE(process.Running());
    EXPECT_EQ(process.ExitCode(), cases[i].exit_code);
  }
}

TEST_F(Processes, WatchedProcessLeftRunningGoesOnAndIsCollectedWhenItEnds) {
  const std::string path = "C:\\Programas\\Instalar\\Componentes Setup.exe";
  machine.WriteFile(path, recorder.ProgramBytes());
  recorder.SetBehaviour("Componentes Setup.exe", {60, 0});
  // The pid is kept outside the block so the program can be checked after its watcher is
  // destroyed.
  int pid = 0;
  {
    platform::WatchedProcess process;
    ASSERT_TRUE(process.Start(path));
    ASSERT_TRUE(recorder.WaitForInvocations(1));
    pid = recorder.Invocations()[0].pid;
    EXPECT_TRUE(process.Running());
    EXPECT_TRUE(testkit::ProcessRuns(pid));
    // A second call to Running also returns at once.
    EXPECT_TRUE(process.Running()) << "polling does not wait for the program";
    EXPECT_EQ(process.ExitCode(), std::nullopt) << "no code while it runs";
  }
  EXPECT_TRUE(testkit::ProcessRuns(pid)) << "the program goes on after its watcher is gone";
  // Stopped here so that nothing outlives the test.
  StopAndExpectGone(pid);
}

TEST_F(Processes, WatchedProcessThatCannotStart) {
  // A missing file, a name with '?', a drive the machine lacks, and a folder.
  for (const char* path : {"C:\\Programas\\Falta.exe", "C:\\Programas\\Mal?nombre.exe", "Q:\\Setup.exe",
                           "C:\\Programas"}) {
    SCOPED_TRACE(path);
    platform::WatchedProcess process;
    EXPECT_FALSE(process.Running()) << "nothing started yet";
    EXPECT_FALSE(process.Start(path));
    EXPECT_FALSE(process.Running());
    // A failed start leaves no exit code.
    EXPECT_EQ(process.ExitCode(), std::nullopt);
  }
  EXPECT_TRUE(recorder.Invocations().empty());
}

}  // namespace
