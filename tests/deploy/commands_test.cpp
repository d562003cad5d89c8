#include "deploy/commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/fake_desktop.h"
#include "kit/eventually.h"
#include "kit/fake_wine.h"
#include "kit/host.h"
#include "kit/scoped_env.h"
#include "kit/scripted_front_end.h"
#include "kit/test_machine.h"
#include "platform/errors.h"
#include "platform/install_log.h"

namespace {

// The real clock, shortened, noting every pause it makes and how often the window was let work
// while one lasted.
class CountingClock : public platform::Clock {
 public:
  void Sleep(int milliseconds) override {
    pauses.push_back(milliseconds);
    pumps_inside.push_back(0);
    platform::SystemClock().Sleep(milliseconds);
  }
  void SleepResponsive(int milliseconds, const std::function<void()>& while_waiting) override {
    pauses.push_back(milliseconds);
    pumps_inside.push_back(0);
    platform::SystemClock().SleepResponsive(milliseconds, [&] {
      ++pumps_inside.back();
      while_waiting();
    });
  }
  std::vector<int> pauses;
  std::vector<int> pumps_inside;  // per pause
};

// True while the process lives and has not ended (a zombie has ended).
bool Alive(int pid) { return testkit::ProcessRuns(pid); }

// The log's last line about a started program, without its date and time.
std::string LastProgramEvent(const std::string& log_path) {
  std::ifstream in(log_path, std::ios::binary);
  std::string line;
  std::string last;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 21 && line.compare(21, 10, "programa: ") == 0) last = line.substr(21);
  }
  return last;
}

// A number of 500 ms polls as the product writes the seconds they took: "0.5", "1", "10".
std::string Seconds(std::size_t polls) { return std::to_string(polls / 2) + (polls % 2 ? ".5" : ""); }

bool EndsWithin(int pid, std::chrono::seconds limit) {
  return testkit::Eventually([pid] { return !Alive(pid); }, limit);
}

class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Polls of 50 ms and a limit of 1 s.
    scale.emplace("INSTALAR_ESCALA_TIEMPO", "0.1");
  }
  void TearDown() override { scale.reset(); }

  std::optional<testkit::ScopedSetting> scale;
  testkit::TestMachine machine;
  testkit::FakeWine wine;
  testkit::TestUi t;
  testkit::FakeDesktop desktop;
  CountingClock clock;
  deploy::Context ctx{t.ui, clock, desktop, "C:\\Paquete\\paquete.zip"};
};

// The install log says how each waited-for program ended: its exit code, or that it was left
// running, or that it could not start.
TEST_F(CommandsTest, ExecCmdWaitsUpToTenSecondsAndLeavesAnOverrunRunning) {
  struct Case {
    const char* label;
    std::string program;  // empty: the file is not there
    double seconds;
    int exit_code;
    bool overrun;
  };
  // A folder with blanks: the program is started by its whole path, as one argument.
  const std::string quick = "C:\\Archivos de programa\\Vimo\\Instalar Vimo.exe";
  const std::string failing = "C:\\Programas\\Vimo\\Componentes.exe";
  const std::string slow = "C:\\Programas\\Vimo\\SetupLento.exe";
  const Case cases[] = {
      {"ends at once", quick, 0, 0, false},
      {"ends with an error code", failing, 0.2, 3, false},
      {"outlives the limit", slow, 60, 0, true},
      {"cannot start", "", 0, 0, false},
  };
  const std::string log_folder = testkit::MakeTempFolder("registro");
  const std::string log = log_folder + "/instalar.log";
  platform::SetInstallLogPath(log);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    t.front.ClearRecords();
    clock.pauses.clear();
    clock.pumps_inside.clear();
    const auto starts_before = wine.Invocations().size();
    const std::string path = c.program.empty() ? "C:\\Programas\\Vimo\\NoExiste.exe" : c.program;
    if (!c.program.empty()) {
      machine.WriteFile(path, wine.ProgramBytes());
      wine.SetBehaviour(path.substr(path.rfind('\\') + 1), {c.seconds, c.exit_code});
    }

    deploy::ExecCmd(ctx, path, 0);

    const std::string waited = Seconds(clock.pauses.size());
    EXPECT_EQ(LastProgramEvent(log), "programa: " + path +
                                  (c.program.empty() ? ": no se pudo iniciar"
                                   : c.overrun       ? ": sigue en marcha tras " + waited + " s; no se espera más"
                                                     : ": terminó con código " + std::to_string(c.exit_code) +
                                                     " tras " + waited + " s o menos"));

    for (int pause : clock.pauses) EXPECT_EQ(pause, 500);
    // The window is let work again and again through every poll's pause, not only between them.
    for (int pumps : clock.pumps_inside) EXPECT_GE(pumps, 2);
    int pumped = 0;
    for (int pumps : clock.pumps_inside) pumped += pumps;
    EXPECT_EQ(t.front.pumps(), pumped);
    const auto starts = wine.Invocations();
    if (c.program.empty()) {
      EXPECT_EQ(clock.pauses.size(), 1u);
      EXPECT_EQ(starts.size(), starts_before);
      EXPECT_TRUE(t.front.boxes().empty());
      continue;
    }
    EXPECT_EQ(starts.size(), starts_before + 1);
    if (starts.size() != starts_before + 1) continue;
    EXPECT_EQ(starts.back().args, std::vector<std::string>{path});
    if (c.overrun) {
      EXPECT_EQ(clock.pauses.size(), 20u);
      EXPECT_EQ(t.front.boxes().size(), 1u);
      for (const auto& box : t.front.boxes()) {
        EXPECT_EQ(box.text, "ExecCmd ha tardado demasiado: 10 segundos.");
        EXPECT_EQ(box.icon, ui::MsgIcon::Information);
      }
      EXPECT_TRUE(Alive(starts.back().pid));
      testkit::StopProcess(starts.back().pid);
      EXPECT_TRUE(EndsWithin(starts.back().pid, std::chrono::seconds(10)));
    } else {
      EXPECT_LT(clock.pauses.size(), 20u);
      EXPECT_GE(clock.pauses.size(), 1u);
      EXPECT_TRUE(t.front.boxes().empty());
    }
  }
  platform::SetInstallLogPath("");  // later tests of this process log nothing
  std::error_code ignored;
  std::filesystem::remove_all(log_folder, ignored);
}

TEST_F(CommandsTest, RunShellStartsABatchFileWithoutWaiting) {
  const std::string batch = "C:\\Programas\\Instalar\\Corvena_Dlls\\x64_REGISTRA_FILEVW70_OCX.bat";
  machine.WriteFile(batch, "@echo off\r\n");
  wine.SetBehaviour("x64_REGISTRA_FILEVW70_OCX.bat", {60, 0});

  deploy::RunShell(batch);

  ASSERT_TRUE(wine.WaitForInvocations(1));
  const auto start = wine.Invocations().at(0);
  EXPECT_EQ(start.args, (std::vector<std::string>{"cmd", "/d", "/c", batch}));
  EXPECT_TRUE(Alive(start.pid));  // still running: nothing waited for it
  EXPECT_TRUE(clock.pauses.empty());

  try {
    deploy::RunShell("C:\\Programas\\Instalar\\Corvena_Dlls\\Falta.bat");
    ADD_FAILURE() << "no error raised";
  } catch (const platform::RuntimeError& e) {
    EXPECT_EQ(e.number(), platform::kErrFileNotFound);
  }
  EXPECT_EQ(wine.Invocations().size(), 1u);
}

TEST(IsX64System, FollowsTheSystemFolder) {
  for (auto bits : {testkit::TestMachine::Bits::k32, testkit::TestMachine::Bits::k64}) {
    if (!testkit::TestMachine::CanBe(bits)) continue;  // Windows: only the machine's own kind
    testkit::TestMachine machine(bits);
    EXPECT_EQ(deploy::IsX64System(), bits == testkit::TestMachine::Bits::k64);
  }
}

}  // namespace
