// The system folder where 32-bit controls live, and the common-files folder, as Windows gives them.
#include <gtest/gtest.h>

#include <filesystem>

#include "kit/scoped_env.h"
#include "kit/test_machine.h"
#include "platform/paths.h"
#include "platform/system_folders.h"
#include "platform/text.h"

namespace {

TEST(SystemFolders, TheSystemFolderOfThirtyTwoBitControls) {
  testkit::TestMachine machine;
  const std::string folder = platform::SystemDirectory();
  const std::string upper = platform::UpperCase(folder);
  // On 64-bit Windows the WoW64 folder, which the installer's x64 test looks for.
  if (testkit::TestMachine::CanBe(testkit::TestMachine::Bits::k64)) {
    EXPECT_NE(upper.find("SYSWOW64"), std::string::npos) << folder;
  } else {
    EXPECT_EQ(upper.substr(upper.size() - 9), "\\SYSTEM32") << folder;
  }
  EXPECT_NE(folder.back(), '\\');
  EXPECT_TRUE(std::filesystem::is_directory(platform::HostPath(folder))) << folder;
}

// The elevated program asks the system: a variable the user set names no folder of its.
TEST(SystemFolders, CommonFilesComeFromTheSystemNotTheEnvironment) {
  for (const std::optional<std::string>& value : {std::optional<std::string>("D:\\Comunes"),
                                                  std::optional<std::string>(""), std::optional<std::string>()}) {
    testkit::ScopedEnv common("CommonProgramFiles", value);
    const std::string folder = platform::CommonProgramFiles();
    EXPECT_NE(platform::UpperCase(folder).find("\\COMMON FILES"), std::string::npos) << folder;
    EXPECT_EQ(platform::UpperCase(folder).find("COMUNES"), std::string::npos) << folder;
  }
}

}  // namespace
