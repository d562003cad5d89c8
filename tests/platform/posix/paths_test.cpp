// Windows paths resolved on a test machine.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "kit/test_machine.h"
#include "platform/errors.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace {

int ErrorOf(const std::string& windows_path) {
  try {
    platform::HostPath(windows_path);
    return 0;
  } catch (const platform::RuntimeError& e) {
    return e.number();
  }
}

TEST(HostPath, ResolvesNamesOnTheDrives) {
  testkit::TestMachine machine;
  machine.WriteFile("C:\\Programas\\Vimo\\MtrBDD\\datos.mdb", "x");
  const std::string c = fs::canonical(machine.prefix() + "/drive_c").string();
  struct Case {
    const char* windows;
    std::string host;
  } cases[] = {
      {"C:\\", c},
      {"c:", c},
      {"C:\\PROGRAMAS\\vimo\\mtrbdd\\DATOS.MDB", c + "/Programas/Vimo/MtrBDD/datos.mdb"},
      {"c:/programas//Vimo/./MtrBDD/", c + "/Programas/Vimo/MtrBDD"},
      {"C:\\Programas\\Nuevo\\Sub", c + "/Programas/Nuevo/Sub"},  // missing: as spelt
      {"C:\\..\\..\\Programas", c + "/Programas"},                   // .. stops at the root
      {"C:\\Programas\\Vimo\\..\\..\\..\\windows", c + "/windows"},
      {"\\Crystal Decisions\\2.5\\bin", c + "/Crystal Decisions/2.5/bin"},  // current drive
      {"C:\\Programas\\Vimo. . ", c + "/Programas/Vimo"},  // trailing dots and blanks dropped
      {"Z:\\", "/"},
      {"z:\\..\\tmp", "/tmp"},
  };
  for (const auto& k : cases) EXPECT_EQ(platform::HostPath(k.windows), k.host) << k.windows;
}

TEST(HostPath, RefusesWhatWindowsRefuses) {
  testkit::TestMachine machine;
  machine.AddDrive('E', /*ready=*/false);
  machine.AddDrive('D');
  struct Case {
    const char* windows;
    int error;
  } cases[] = {
      {"C:\\a<b", 52}, {"C:\\a>b", 52},  {"C:\\a\"b", 52},  {"C:\\a|b", 52},
      {"C:\\a?", 52},  {"C:\\*.*", 52},  {"C:\\a:b", 52},   {"C:\\a\tb", 52},
      {"", 52},        {"\\\\server\\share\\x", 52},          {"Q:\\Datos", 68},
      {"q:", 68},      {"E:\\Datos", 71}, {"e:\\", 71},      {"D:\\Datos", 0},
      {"C:\\Datos", 0},
  };
  for (const auto& k : cases) EXPECT_EQ(ErrorOf(k.windows), k.error) << k.windows;
}

TEST(HostPath, NeverLeavesTheDrive) {
  testkit::TestMachine machine;
  const std::string c = fs::canonical(machine.prefix() + "/drive_c").string();
  machine.MakeFolders("C:\\Datos");
  // Links inside the drive: one that stays on it, two that point away from it.
  fs::create_directory_symlink(c + "/windows", c + "/Datos/win");
  fs::create_directory_symlink(machine.prefix(), c + "/Datos/fuera");
  fs::create_directory_symlink("../../..", c + "/Datos/arriba");
  EXPECT_EQ(platform::HostPath("C:\\Datos\\WIN\\system32"), c + "/windows/system32");
  for (const char* path : {"C:\\Datos\\fuera", "C:\\Datos\\fuera\\user.reg",
                           "C:\\Datos\\arriba\\etc", "C:\\datos\\ARRIBA\\..\\..\\x"}) {
    try {
      std::string host = platform::HostPath(path);
      EXPECT_EQ(host.rfind(c, 0), 0u) << path << " -> " << host;
    } catch (const platform::RuntimeError& e) {
      EXPECT_EQ(e.number(), platform::kErrPathFileAccess) << path;
    }
  }
  EXPECT_EQ(ErrorOf("C:\\Datos\\fuera\\user.reg"), platform::kErrPathFileAccess);
}

TEST(Drives, ListsTheDriveTableAndMapsHostPathsBack) {
  testkit::TestMachine machine;
  std::string d = machine.AddDrive('D');
  machine.AddDrive('F', false);
  auto drives = platform::Drives();
  ASSERT_EQ(drives.size(), 4u);
  std::string letters;
  for (const auto& drive : drives) letters += std::string(1, drive.letter) + (drive.ready ? "+" : "-");
  EXPECT_EQ(letters, "C+D+F-Z+");

  machine.WriteFile("C:\\Programas\\Instalar\\x.exe", "x");
  struct Case {
    std::string host;
    std::string windows;
  } cases[] = {
      {machine.HostPath("C:\\Programas\\Instalar"), "C:\\Programas\\Instalar"},
      {machine.HostPath("C:\\"), "C:\\"},
      {d, "D:\\"},
      {"/usr/bin", "Z:\\usr\\bin"},
  };
  for (const auto& k : cases) EXPECT_EQ(platform::HostToWindowsPath(k.host), k.windows) << k.host;
}

}  // namespace
