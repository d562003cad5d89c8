// Files in use on the Linux host: the kernel's lists of other processes' open files stand in for
// Windows' sharing rule.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kit/raised.h"
#include "kit/other_program.h"
#include "kit/test_machine.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

using testkit::ErrorOf;

class FilesInUseTest : public ::testing::Test {
 protected:
  void SetUp() override { machine.MakeFolders("C:\\Datos"); }
  testkit::TestMachine machine;
};

TEST_F(FilesInUseTest, ThisProcesssOwnOpenFilesDoNotCount) {
  machine.WriteFile("C:\\Datos\\b.txt", "b");
  const std::string host = machine.HostPath("C:\\Datos\\b.txt");
  // Windows refuses only other programs' files.
  FILE* own = std::fopen(host.c_str(), "r");
  ASSERT_NE(own, nullptr);
  EXPECT_FALSE(FileInUse("C:\\Datos\\b.txt"));
  std::fclose(own);
}

TEST_F(FilesInUseTest, ARunningProgramIsInUse) {
  const std::string host = machine.HostPath("C:\\Datos\\TELMIRA.EXE");
  fs::copy_file("/bin/sleep", host);
  testkit::OtherProgram running(host, testkit::OtherProgram::Hold::Run);
  EXPECT_TRUE(FileInUse("C:\\Datos\\TELMIRA.EXE"));
  EXPECT_EQ(ErrorOf([] { DeleteFile("C:\\Datos\\TELMIRA.EXE"); }), kErrPermissionDenied);
  EXPECT_TRUE(fs::exists(host));
}

// The programs that hold a file are named: a Wine process by its Windows program (Wine shows the
// program's Windows path as the process's first argument), any other by its own program.
TEST_F(FilesInUseTest, TheProgramsHoldingAFileAreNamed) {
  machine.WriteFile("C:\\Datos\\b.txt", "b");
  machine.WriteFile("C:\\Datos\\libre.txt", "l");
  const std::string program = machine.HostPath("C:\\Datos\\TELMIRA.EXE");
  fs::copy_file("/bin/sleep", program);
  testkit::OtherProgram running(program, testkit::OtherProgram::Hold::Run);
  testkit::OtherProgram open(machine.HostPath("C:\\Datos\\b.txt"), testkit::OtherProgram::Hold::Open);
  // A Wine process with b.txt open.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 3, machine.HostPath("C:\\Datos\\b.txt").c_str(), O_RDONLY, 0);
  char wine_name[] = "C:\\Programas\\Vimo\\Visor.exe";
  char seconds[] = "3600";
  char* argv[] = {wine_name, seconds, nullptr};
  pid_t wine_process = 0;
  ASSERT_EQ(posix_spawn(&wine_process, "/bin/sleep", &actions, nullptr, argv, nullptr), 0);
  posix_spawn_file_actions_destroy(&actions);

  struct Case {
    const char* path;
    std::vector<std::string> programs;
  } cases[] = {
      {"C:\\Datos\\b.txt", {"Visor.exe", "sleep"}},
      {"C:\\datos\\telmira.exe", {"TELMIRA.EXE"}},
      {"C:\\Datos\\libre.txt", {}},
      {"C:\\Datos\\falta.txt", {}},
      {"C:\\Datos", {}},
      {"C:\\Datos\\a?b", {}},
  };
  for (const auto& k : cases) {
    std::vector<std::string> named = ProgramsHoldingFile(k.path);
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named, k.programs) << k.path;
  }
  kill(wine_process, SIGKILL);
  waitpid(wine_process, nullptr, 0);
}

}  // namespace
