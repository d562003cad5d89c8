// Windows paths resolved on a test machine.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "kit/raised.h"
#include "kit/test_machine.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/windows_path.h"

namespace fs = std::filesystem;

namespace {

// The error a Windows path raises when the machine resolves it (0 for none).
int ResolveError(const std::string& windows_path) {
  return testkit::ErrorOf([&] { platform::HostPath(windows_path); });
}

TEST(HostPath, ResolvesNamesOnTheDrives) {
  testkit::TestMachine machine;
  // Writing the file creates Programas\Vimo\MtrBDD on disk, so the mixed-case lookups below have
  // real names to match, while Nuevo\Sub stays missing.
  machine.WriteFile("C:\\Programas\\Vimo\\MtrBDD\\datos.mdb", "x");
  // canonical resolves any links in the prefix, so the expected paths match HostPath's resolved
  // form; for example "C:\" must give exactly c.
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
  // Each case shows one rule: case folds to the name on disk (PROGRAMAS becomes Programas),
  // doubled separators and "." vanish, and Z: maps straight onto the host root.
  for (const auto& k : cases) EXPECT_EQ(platform::HostPath(k.windows), k.host) << k.windows;
}

TEST(HostPath, RefusesWhatWindowsRefuses) {
  testkit::TestMachine machine;
  // E exists but is not ready, so paths on it raise 71; the unknown drive Q raises 68, and a
  // server path absent from the machine's network table raises 52.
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
  for (const auto& k : cases) EXPECT_EQ(ResolveError(k.windows), k.error) << k.windows;
}

TEST(HostPath, FollowsLinksAsWineDoesWhileDotsStopAtTheRoot) {
  testkit::TestMachine machine;
  const std::string c = fs::canonical(machine.prefix() + "/drive_c").string();
  // Wine's own prefix: the user's Documents folder is a link into the home folder.
  const std::string home = machine.prefix() + "/home/usuario";
  fs::create_directories(home + "/Documentos/Albira");
  fs::create_directories(c + "/users/usuario");
  // Documents becomes a directory link into the home folder, as in a Wine prefix, so lookups
  // through it must leave the drive.
  fs::create_directory_symlink(home + "/Documentos", c + "/users/usuario/Documents");
  machine.MakeFolders("C:\\Datos");
  fs::create_directory_symlink(c + "/windows", c + "/Datos/win");
  fs::create_directory_symlink("../../..", c + "/Datos/arriba");
  fs::create_symlink(home + "/Documentos/Albira", c + "/Datos/albira");
  // Expectations go through canonical; the link arriba, "../../.." seen from C:\Datos, climbs
  // drive_c and the prefix, so its targets are found under the folder above the prefix.
  const std::string real_home = fs::canonical(home).string();
  const std::string above = fs::canonical(machine.prefix() + "/..").string();
  struct Case {
    const char* windows;
    std::string host;
  } cases[] = {
      {"C:\\users\\usuario\\Documents\\Albira\\datos.mdb", real_home + "/Documentos/Albira/datos.mdb"},
      {"c:\\USERS\\Usuario\\documents\\ALBIRA", real_home + "/Documentos/Albira"},
      {"C:\\Datos\\WIN\\system32", c + "/windows/system32"},
      {"C:\\Datos\\arriba\\etc", above + "/etc"},
      // The path's own ".." is applied to the Windows path: it never climbs out of the drive,
      // not even after a link that did.
      {"C:\\users\\usuario\\Documents\\..\\..\\..\\..\\windows", c + "/windows"},
      {"C:\\users\\usuario\\Documents\\..\\Desktop", c + "/users/usuario/Desktop"},
      {"C:\\datos\\ARRIBA\\..\\..\\x", c + "/x"},
      // A link as the last name is the link itself.
      {"C:\\Datos\\Albira", c + "/Datos/albira"},
  };
  // Case folding also applies to link names: WIN finds win and ARRIBA finds arriba before their
  // targets are followed.
  for (const auto& k : cases) EXPECT_EQ(platform::HostPath(k.windows), k.host) << k.windows;
}

TEST(HostPath, NetworkPathsThroughTheMachinesNetworkTable) {
  testkit::TestMachine machine;
  const std::string share = machine.AddNetworkShare("servidor", "albira");
  // This share is listed but unreachable, so paths on it raise 52 just as unknown servers and
  // shares do.
  machine.AddNetworkShare("servidor", "apagado", /*reachable=*/false);
  fs::create_directories(share + "/BDD");
  // The share's folder is canonicalised, so the server and share names, in any case and with
  // either slash, must map onto this resolved path.
  const std::string real = fs::canonical(share).string();
  struct Case {
    const char* windows;
    std::string host;  // empty: raises
    int error;
  } cases[] = {
      {"\\\\SERVIDOR\\Albira\\BDD", real + "/BDD", 0},
      {"\\\\servidor\\ALBIRA\\bdd\\GENERAL.MDB", real + "/BDD/GENERAL.MDB", 0},
      {"\\\\servidor\\albira\\", real, 0},
      {"//servidor/albira/Nueva", real + "/Nueva", 0},
      // The share is the root of the path.
      {"\\\\servidor\\albira\\BDD\\..\\..\\..\\x", real + "/x", 0},
      // Servers and shares the machine does not reach, as Windows' run time reports them.
      {"\\\\OTRO\\Albira\\BDD", "", 52},
      {"\\\\SERVIDOR\\Otra\\BDD", "", 52},
      {"\\\\SERVIDOR\\apagado\\BDD", "", 52},
      {"\\\\SERVIDOR\\Albira\\a?b", "", 52},
      {"\\\\", "", 52},
      {"\\\\SERVIDOR\\\\BDD", "", 52},
  };
  // The host path is compared only for cases that raise nothing, because HostPath throws for the
  // rest.
  for (const auto& k : cases) {
    EXPECT_EQ(ResolveError(k.windows), k.error) << k.windows;
    if (k.error == 0) {
      EXPECT_EQ(platform::HostPath(k.windows), k.host) << k.windows;
    }
  }
  // The ".." steps are applied below the share only: the first climbs from BDD to the share root,
  // the second stops there, and x follows.
  EXPECT_EQ(platform::NormalizeWindowsPath("\\\\servidor\\albira\\BDD\\..\\..\\x"), "\\\\servidor\\albira\\x");
}

TEST(Drives, ListsTheDriveTableAndMapsHostPathsBack) {
  testkit::TestMachine machine;
  std::string d = machine.AddDrive('D');
  machine.AddDrive('F', false);
  auto drives = platform::Drives();
  // Four drives: C and Z of the test machine plus D and F added here, read in the order C, D, F, Z
  // with "+" for ready and "-" for not ready.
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
  // Mapping back goes through the drive table: a path inside a drive's folder takes that drive's
  // letter, and any other path falls to Z:, the host root.
  for (const auto& k : cases) EXPECT_EQ(platform::HostToWindowsPath(k.host), k.windows) << k.host;
}

}  // namespace
