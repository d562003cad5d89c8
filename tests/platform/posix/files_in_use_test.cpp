// Files in use on the Linux host: the kernel's lists of other processes' open files stand in for
// Windows' sharing rule.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>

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

}  // namespace
