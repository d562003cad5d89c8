// Where the Linux host finds the Windows machine and the installer's own folder on it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "kit/scoped_env.h"
#include "kit/test_machine.h"
#include "platform/environment.h"

namespace fs = std::filesystem;

namespace {

TEST(Environment, PrefixFolderDefaultsToTheHomeWine) {
  testkit::ScopedEnv home("HOME", "/home/cajero");
  {
    testkit::ScopedEnv prefix("WINEPREFIX", std::nullopt);
    EXPECT_EQ(platform::PrefixFolder(), "/home/cajero/.wine");
  }
  testkit::ScopedEnv prefix("WINEPREFIX", "/srv/tienda");
  EXPECT_EQ(platform::PrefixFolder(), "/srv/tienda");
}

// The Linux program runs with its user's rights: its settings are that user's environment.
TEST(Environment, SettingsAreTheUsersEnvironment) {
  testkit::ScopedEnv wine("WINE", "/opt/wine/bin/wine");
  testkit::ScopedEnv web("INSTALAR_SERVIDOR_WEB", "127.0.0.1:8080");
  testkit::ScopedEnv scale("INSTALAR_ESCALA_TIEMPO", "2");
  EXPECT_EQ(platform::RuntimeSetting("WINE"), "/opt/wine/bin/wine");
  EXPECT_EQ(platform::RuntimeSetting("INSTALAR_SERVIDOR_WEB"), "127.0.0.1:8080");
  EXPECT_DOUBLE_EQ(platform::TimeScale(), 2);
}

TEST(Environment, InstallerFolderIsTheExecutablesFolderOnTheMachine) {
  testkit::TestMachine machine;
  fs::path exe_folder = fs::canonical("/proc/self/exe").parent_path();
  std::string z_form = "Z:";
  for (char c : exe_folder.string()) z_form += c == '/' ? '\\' : c;
  EXPECT_EQ(platform::InstallerFolder(), z_form);
  // A drive over the executable's folder is preferred to z: -> /.
  machine.AddDriveAt('D', exe_folder.parent_path().string());
  EXPECT_EQ(platform::InstallerFolder(), "D:\\" + exe_folder.filename().string());
  platform::SetInstallerFolder("C:\\Instalar");
  EXPECT_EQ(platform::InstallerFolder(), "C:\\Instalar");
  platform::SetInstallerFolder("");
  EXPECT_EQ(platform::InstallerFolder(), "D:\\" + exe_folder.filename().string());
}

}  // namespace
