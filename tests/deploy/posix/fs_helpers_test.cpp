// The file-system and environment helpers of the deployment steps, on a test machine.
#include "deploy/fs_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "kit/fake_desktop.h"
#include "kit/folder_snapshot.h"
#include "kit/other_program.h"
#include "kit/raised.h"
#include "kit/scoped_env.h"
#include "kit/scripted_front_end.h"
#include "kit/test_machine.h"
#include "kit/undeletable.h"
#include "platform/errors.h"
#include "platform/install_log.h"

namespace fs = std::filesystem;

namespace {

using testkit::ErrorOf;

// Every entry under a host folder, relative to it, for "nothing else changed" checks.
std::vector<std::string> Tree(const std::string& host_folder) {
  // Names are compared whole, so any file or folder created or left behind shows up as a
  // difference.
  return testkit::SnapshotNames(testkit::FolderSnapshot(host_folder));
}

// Expected text of CreaDirectorio's failure box: the folder asked for, then the error number and
// description, with blank lines made of CRLF pairs.
std::string CreaMessage(const std::string& folder, int number, const std::string& description) {
  return "CreaDirectorio " + folder + "\r\n\r\nSe ha producido el siguiente error:\r\n\r\nError: " +
         std::to_string(number) + " - " + description;
}

TEST(CreaDirectorio, CreatesEachMissingLevelOrReportsWhy) {
  struct Case {
    std::string folder;
    bool result;
    std::vector<std::string> folders_after;  // Windows paths that must then be folders
    std::string message;                     // empty: no message
  } cases[] = {
      {"C:\\Programas\\Instalar\\Corvena_Dlls", true,
       {"C:\\Programas", "C:\\Programas\\Instalar", "C:\\Programas\\Instalar\\Corvena_Dlls"}, ""},
      {"C:\\Programas\\Nueva\\Dos\\", true, {"C:\\Programas\\Nueva\\Dos"}, ""},
      {"c:\\PROGRAMAS\\vimo", true, {"C:\\Programas\\Vimo"}, ""},  // exists under another case
      {"Q:\\Datos", false, {}, CreaMessage("Q:\\Datos", 68, "Dispositivo no disponible")},
      {"E:\\Datos\\Sub", false, {}, CreaMessage("E:\\Datos\\Sub", 71, "El disco no está listo")},
      {"C:\\Programas\\Vimo\\Fichero.txt\\Sub", false, {},
       CreaMessage("C:\\Programas\\Vimo\\Fichero.txt\\Sub", 75,
                   "Error de acceso a la ruta o el archivo")},
      {"C:\\Mal|Nombre", false, {},
       CreaMessage("C:\\Mal|Nombre", 52, "Nombre o número de archivo incorrecto")},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.folder);
    testkit::TestMachine machine;
    // E exists but is not ready, so the E case fails with 71 rather than the 68 of the absent Q;
    // the file inside Vimo lets the path through a file fail with 75.
    machine.AddDrive('E', /*ready=*/false);
    machine.WriteFile("C:\\Programas\\Vimo\\Fichero.txt", "x");
    // A snapshot of the whole drive before the call, compared afterwards for cases that must
    // create nothing.
    auto before = Tree(machine.prefix() + "/drive_c");
    testkit::TestUi t;
    // The result is true when the folder exists afterwards, whether made now or already there; a
    // trailing backslash and the letter case do not matter.
    EXPECT_EQ(deploy::CreaDirectorio(t.ui, k.folder), k.result);
    for (const auto& f : k.folders_after) EXPECT_TRUE(machine.IsFolder(f)) << f;
    if (k.message.empty()) {
      EXPECT_TRUE(t.front.boxes().empty());
    } else {
      ASSERT_EQ(t.front.boxes().size(), 1u);
      EXPECT_EQ(t.front.boxes()[0].text, k.message);
      EXPECT_EQ(t.front.boxes()[0].icon, ui::MsgIcon::None);
      // Failure boxes carry no icon and only an OK button.
      EXPECT_EQ(t.front.boxes()[0].buttons, ui::MsgButtons::OK);
    }
    // Failures create no level at all, and a folder that exists under another spelling is matched
    // rather than made again.
    if (!k.result || k.folder == "c:\\PROGRAMAS\\vimo") {
      EXPECT_EQ(Tree(machine.prefix() + "/drive_c"), before);  // nothing created
    }
  }
}

TEST(CreaDirectorio, WorksOnAnEmptyDrive) {
  testkit::TestMachine machine;
  // AddDrive returns the host folder of the drive, empty at first, so the new folder is checked
  // there.
  std::string d = machine.AddDrive('D');
  testkit::TestUi t;
  EXPECT_TRUE(deploy::CreaDirectorio(t.ui, "D:\\Copias"));
  EXPECT_TRUE(fs::is_directory(d + "/Copias"));
  EXPECT_TRUE(t.front.boxes().empty());
}

// Read-only, hidden and system attributes do not stop the removal, and the path's letter case need
// not match. A missing file, a folder and a path on an absent drive each give one box with the
// same text.
TEST(RemoveFile, DeletesWhateverItsAttributesOrReports) {
  testkit::TestMachine machine;
  machine.WriteFile("C:\\Datos\\normal.txt", "x");
  machine.WriteFile("C:\\Datos\\lectura.txt", "x");
  machine.SetReadOnly("C:\\Datos\\lectura.txt", true);
  machine.WriteFile("C:\\Datos\\oculto.dll", "x");
  machine.SetDosAttributes("C:\\Datos\\oculto.dll", 0x2 | 0x4);
  machine.SetReadOnly("C:\\Datos\\oculto.dll", true);
  machine.MakeFolders("C:\\Datos\\Carpeta");
  struct Case {
    std::string path;
    bool reported;
  } cases[] = {
      {"C:\\Datos\\normal.txt", false}, {"C:\\DATOS\\LECTURA.TXT", false},
      {"C:\\Datos\\oculto.dll", false}, {"C:\\Datos\\falta.txt", true},
      {"C:\\Datos\\Carpeta", true},     {"Q:\\x.txt", true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.path);
    // A fresh front end per case, so each box count holds for that removal only.
    testkit::TestUi t;
    deploy::RemoveFile(t.ui, k.path);
    if (k.reported) {
      ASSERT_EQ(t.front.boxes().size(), 1u);
      EXPECT_EQ(t.front.boxes()[0].text, "No se ha podido borrar el fichero\r\n\r\n" + k.path);
      EXPECT_EQ(t.front.boxes()[0].icon, ui::MsgIcon::None);
      EXPECT_EQ(t.front.boxes()[0].buttons, ui::MsgButtons::OK);
    } else {
      EXPECT_TRUE(t.front.boxes().empty());
      EXPECT_FALSE(machine.Exists(k.path));
    }
  }
  // RemoveFile leaves a folder in place.
  EXPECT_TRUE(machine.IsFolder("C:\\Datos\\Carpeta"));
}

// Every failed removal shows the same message; only a file that another program holds open is
// left in use (what the finish and the exit status count). The log says why each one failed.
TEST(RemoveFile, OnlyAFileHeldOpenIsLeftInUse) {
  testkit::TestMachine machine;
  const std::string log = machine.prefix() + "/instalar.log";
  // The log is shared by all cases; each check looks for its own line anywhere in the whole file.
  platform::SetInstallLogPath(log);
  machine.WriteFile("C:\\Prog\\fijo.dll", "fijo");
  machine.MakeFolders("C:\\Prog\\Carpeta.exe");
  machine.WriteFile("C:\\Prog\\abierto.exe", "abierto");
  // Made undeletable on the host; where the file system cannot do that, ok() is false and its case
  // is skipped.
  testkit::Undeletable pinned(machine.HostPath("C:\\Prog\\fijo.dll"));
  // Another process keeps the file open; its program name, sleep, is what the helper reports.
  testkit::OtherProgram holder(machine.HostPath("C:\\Prog\\abierto.exe"), testkit::OtherProgram::Hold::Open);
  struct Case {
    std::string path;
    bool left;
    std::string logged;
  } cases[] = {
      {"C:\\Prog\\falta.exe", false, "no se ha podido borrar C:\\Prog\\falta.exe: error 53 - "},
      {"C:\\Prog\\fijo.dll", false, "no se ha podido borrar C:\\Prog\\fijo.dll: error "},
      {"C:\\Prog\\Carpeta.exe", false, "no se ha podido borrar C:\\Prog\\Carpeta.exe: error 75 - "},
      {"C:\\Prog\\abierto.exe", true, "fichero en uso por otro programa, se deja como estaba: C:\\Prog\\abierto.exe (lo usa sleep)"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.path);
    if (k.path.find("fijo") != std::string::npos && !pinned.ok()) continue;  // no immutable files here
    testkit::TestUi t;
    deploy::RemoveFile(t.ui, k.path);
    // Every case shows the same box, whether the file is held open or not.
    EXPECT_EQ(t.front.box_texts(), std::vector<std::string>{"No se ha podido borrar el fichero\r\n\r\n" + k.path});
    // Only the held file is recorded as left in use, with the programs holding it.
    ASSERT_EQ(t.ui.FilesLeft().size(), k.left ? 1u : 0u);
    if (k.left) {
      EXPECT_EQ(t.ui.FilesLeft()[0].path, k.path);
      EXPECT_EQ(t.ui.FilesLeft()[0].programs, std::vector<std::string>{"sleep"});
    }
    std::ifstream in(log);
    const std::string logged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // For the pinned file the error number is not fixed, so only the text up to "error " is
    // sought.
    EXPECT_NE(logged.find(k.logged), std::string::npos) << logged;
  }
  platform::SetInstallLogPath("");  // later tests of this process log nothing
  // The held file keeps its content, and the folder named like a program survives.
  EXPECT_EQ(machine.ReadFile("C:\\Prog\\abierto.exe"), "abierto");
  EXPECT_TRUE(machine.IsFolder("C:\\Prog\\Carpeta.exe"));
}

// FileExists is true only for an ordinary file: read-only and archive attributes count, while
// hidden, system and dot-led names are treated as absent. FolderExists is true for a folder and
// also for an ordinary file, and both ignore letter case. A trailing backslash asks about the
// folder's listing; after a file name it answers false, as do the empty path and missing paths.
TEST(Existence, FilesAndFoldersAsWindowsSeesThem) {
  testkit::TestMachine machine;
  machine.AddDrive('E', /*ready=*/false);
  machine.WriteFile("C:\\Datos\\normal.txt", "x");
  machine.WriteFile("C:\\Datos\\lectura.txt", "x");
  machine.SetReadOnly("C:\\Datos\\lectura.txt", true);
  machine.WriteFile("C:\\Datos\\.punto", "x");
  machine.WriteFile("C:\\Datos\\oculto.txt", "x");
  machine.SetDosAttributes("C:\\Datos\\oculto.txt", 0x2);
  machine.WriteFile("C:\\Datos\\sistema.dll", "x");
  machine.SetDosAttributes("C:\\Datos\\sistema.dll", 0x4);
  machine.WriteFile("C:\\Datos\\archivo.txt", "x");
  machine.SetDosAttributes("C:\\Datos\\archivo.txt", 0x20);
  machine.MakeFolders("C:\\Datos\\Sub");
  struct Case {
    std::string path;
    bool file;
    bool folder;
  } cases[] = {
      {"C:\\Datos\\normal.txt", true, true},   {"c:\\datos\\NORMAL.TXT", true, true},
      {"C:\\Datos\\lectura.txt", true, true},  {"C:\\Datos\\archivo.txt", true, true},
      {"C:\\Datos\\.punto", false, false},     {"C:\\Datos\\oculto.txt", false, false},
      {"C:\\Datos\\sistema.dll", false, false}, {"C:\\Datos", false, true},
      // A folder's listing holds its files: true as soon as one ordinary file is inside.
      {"C:\\Datos\\", true, true},             {"C:\\datos\\sub\\", false, true},
      {"C:\\Datos\\normal.txt\\", false, false}, {"C:\\Falta", false, false},
      {"C:\\Falta\\", false, false},           {"C:\\", false, true},
      {"", false, false},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(deploy::FileExists(k.path), k.file) << k.path;
    EXPECT_EQ(deploy::FolderExists(k.path), k.folder) << k.path;
  }
  // Errors are raised, not answered: an unready drive raises 71 and a '?' in the name raises 52;
  // ErrorOf gives the number raised, 0 for none.
  EXPECT_EQ(ErrorOf([] { deploy::FileExists("E:\\x.txt"); }), 71);
  EXPECT_EQ(ErrorOf([] { deploy::FolderExists("C:\\a?b"); }), 52);
}

// Wine's own prefix links the user's Documents into the home folder; a product whose databases
// live there is updated like one on the drive itself.
TEST(Links, FollowedLikeWineAndRemovedThemselves) {
  // Documents is a host symlink to a folder outside drive_c.
  testkit::TestMachine machine;
  const std::string c = machine.HostPath("C:\\");
  const std::string documents = machine.prefix() + "/home/usuario/Documentos";
  fs::create_directories(documents + "/Albira");
  fs::create_directories(c + "/users/usuario");
  fs::create_directory_symlink(documents, c + "/users/usuario/Documents");
  const std::string folder = "C:\\users\\usuario\\Documents\\Albira";
  std::ofstream(documents + "/Albira/GENERAL.MDB") << "general";

  // Lookups follow the link and still ignore letter case: GENERAL.MDB is found as general.mdb.
  EXPECT_TRUE(deploy::FileExists(folder + "\\general.mdb"));
  EXPECT_TRUE(deploy::FolderExists(folder + "\\"));
  testkit::TestUi t;
  // Folders are created inside the link's target, not beside the link.
  EXPECT_TRUE(deploy::CreaDirectorio(t.ui, folder + "\\Copias\\2025"));
  EXPECT_TRUE(fs::is_directory(documents + "/Albira/Copias/2025"));
  deploy::CopyReplacing(folder + "\\GENERAL.MDB", folder + "\\Copias\\GENERAL.MDB");
  EXPECT_EQ(machine.ReadFile("C:\\users\\usuario\\Documents\\Albira\\Copias\\GENERAL.MDB"), "general");
  deploy::RemoveFile(t.ui, folder + "\\Copias\\GENERAL.MDB");
  EXPECT_FALSE(fs::exists(documents + "/Albira/Copias/GENERAL.MDB"));
  EXPECT_TRUE(t.front.boxes().empty()) << ::testing::PrintToString(t.front.box_texts());

  // Links as the last name: to a file elsewhere, to a read-only file on the drive, to nothing.
  std::ofstream(documents + "/fuera.dll") << "fuera";
  machine.WriteFile("C:\\Otros\\lectura.dll", "lectura");
  machine.SetReadOnly("C:\\Otros\\lectura.dll", true);
  machine.MakeFolders("C:\\Prog");
  fs::create_symlink(documents + "/fuera.dll", c + "/Prog/fuera.dll");
  fs::create_symlink(c + "/Otros/lectura.dll", c + "/Prog/lectura.dll");
  fs::create_symlink(c + "/Otros/nada.dll", c + "/Prog/roto.dll");
  // A link to a file outside the drive exists; a link to a missing file does not.
  EXPECT_TRUE(deploy::FileExists("C:\\Prog\\FUERA.DLL"));
  EXPECT_FALSE(deploy::FileExists("C:\\Prog\\roto.dll"));
  // RemoveFile deletes each link itself, the broken one included, with no box; the targets keep
  // their content, and the read-only one keeps its missing owner write bit.
  for (const char* name : {"fuera.dll", "LECTURA.DLL", "roto.dll"}) {
    deploy::RemoveFile(t.ui, std::string("C:\\Prog\\") + name);
  }
  EXPECT_TRUE(t.front.boxes().empty()) << ::testing::PrintToString(t.front.box_texts());
  EXPECT_TRUE(fs::is_empty(c + "/Prog"));
  EXPECT_EQ(machine.ReadFile("C:\\Otros\\lectura.dll"), "lectura");
  EXPECT_EQ(deploy::FileExists("C:\\Otros\\lectura.dll"), true);
  EXPECT_EQ(fs::status(c + "/Otros/lectura.dll").permissions() & fs::perms::owner_write, fs::perms::none);
  std::ifstream outside(documents + "/fuera.dll");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(outside), {}), "fuera");
}

// A route file may name the invoicing data on the server: "\\SERVIDOR\Albira\BDD".
TEST(NetworkPaths, ExistenceAndFoldersAsOnWindows) {
  // AddNetworkShare returns the host folder of the share; the second share is declared
  // unreachable.
  testkit::TestMachine machine;
  const std::string share = machine.AddNetworkShare("servidor", "albira");
  machine.AddNetworkShare("servidor", "apagado", /*reachable=*/false);
  fs::create_directories(share + "/BDD");
  std::ofstream(share + "/BDD/GENERAL.MDB") << "general";
  struct Case {
    std::string path;
    bool file;
    bool folder;
  } cases[] = {
      {"\\\\SERVIDOR\\Albira\\BDD\\general.mdb", true, true},
      {"\\\\SERVIDOR\\Albira\\BDD", false, true},
      {"\\\\SERVIDOR\\Albira\\BDD\\", true, true},
      {"\\\\SERVIDOR\\Albira", false, true},
      {"\\\\SERVIDOR", false, true},
      {"\\\\SERVIDOR\\Albira\\Falta.mdb", false, false},
      // Unreachable servers and shares answer false, as Windows' listing does.
      {"\\\\OTRO\\Albira\\BDD\\GENERAL.MDB", false, false},
      {"\\\\OTRO", false, false},
      {"\\\\SERVIDOR\\Otra\\", false, false},
      {"\\\\SERVIDOR\\apagado\\BDD", false, false},
  };
  // A bare server name counts as a folder; otherwise file and folder answers follow the rules for
  // drive paths, with unreachable names answering false.
  for (const auto& k : cases) {
    EXPECT_EQ(deploy::FileExists(k.path), k.file) << k.path;
    EXPECT_EQ(deploy::FolderExists(k.path), k.folder) << k.path;
  }
  // A bad character still raises 52 on a network path, where an unreachable name only answers
  // false.
  EXPECT_EQ(ErrorOf([] { deploy::FileExists("\\\\SERVIDOR\\Albira\\a|b"); }), 52);

  // Creating on an unknown server or share fails with 52 and this description.
  const std::string unreachable = "Nombre o número de archivo incorrecto";
  struct Crea {
    std::string folder;
    std::string message;  // empty: created
  } creas[] = {
      {"\\\\SERVIDOR\\Albira\\BDD\\Copias\\2025", ""},
      {"\\\\servidor\\albira\\Nueva\\", ""},
      {"\\\\OTRO\\Albira\\BDD", CreaMessage("\\\\OTRO\\Albira\\BDD", 52, unreachable)},
      {"\\\\SERVIDOR\\Otra\\BDD", CreaMessage("\\\\SERVIDOR\\Otra\\BDD", 52, unreachable)},
  };
  for (const auto& k : creas) {
    SCOPED_TRACE(k.folder);
    testkit::TestUi t;
    // On a reachable share each missing level is made, whatever the letter case of the server and
    // share names.
    EXPECT_EQ(deploy::CreaDirectorio(t.ui, k.folder), k.message.empty());
    if (k.message.empty()) {
      EXPECT_TRUE(t.front.boxes().empty()) << ::testing::PrintToString(t.front.box_texts());
      EXPECT_TRUE(deploy::FolderExists(k.folder));
    } else {
      ASSERT_EQ(t.front.boxes().size(), 1u);
      EXPECT_EQ(t.front.boxes()[0].text, k.message);
    }
  }
  EXPECT_TRUE(fs::is_directory(share + "/BDD/Copias/2025"));
  EXPECT_TRUE(fs::is_directory(share + "/Nueva"));
  // A failed creation leaves no host folder for the unknown server.
  EXPECT_FALSE(fs::exists(machine.prefix() + "/dosdevices/unc/OTRO"));
}

// Two names in one folder that differ only in case (a user can make them, Wine never does):
// every helper takes the same one, the exact spelling or else the first in byte order.
TEST(LetterCase, EveryHelperTakesTheSameFileOfTwo) {
  // The exact spelling wins when present; otherwise byte order chooses, and uppercase letters sort
  // before lowercase, so Datos.Mdb takes DATOS.MDB.
  struct Case {
    std::string asked;
    std::string taken;  // the host name every helper must use
    std::string left;
  } cases[] = {
      {"datos.mdb", "datos.mdb", "DATOS.MDB"},
      {"DATOS.MDB", "DATOS.MDB", "datos.mdb"},
      {"Datos.Mdb", "DATOS.MDB", "datos.mdb"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.asked);
    testkit::TestMachine machine;
    machine.MakeFolders("C:\\Datos");
    const std::string folder = machine.HostPath("C:\\Datos");
    // Each file holds its own name, so the copied content shows which one was read.
    for (const char* name : {"datos.mdb", "DATOS.MDB"}) std::ofstream(folder + "/" + name) << name;
    // Only the taken file is read-only, so RestoreExeHeader failing with 75 proves it chose that
    // one too.
    fs::permissions(folder + "/" + k.taken, fs::perms::owner_write, fs::perm_options::remove);
    const std::string path = "C:\\Datos\\" + k.asked;
    EXPECT_TRUE(deploy::FileExists(path));
    deploy::CopyReplacing(path, "C:\\Copia.mdb");
    EXPECT_EQ(machine.ReadFile("C:\\Copia.mdb"), k.taken);
    EXPECT_EQ(ErrorOf([&] { deploy::RestoreExeHeader(path); }), 75);  // the read-only one
    testkit::TestUi t;
    deploy::RemoveFile(t.ui, path);
    EXPECT_TRUE(t.front.boxes().empty());
    // RemoveFile deletes the taken name and leaves the other.
    EXPECT_EQ(Tree(folder), std::vector<std::string>{k.left});
  }
}

TEST(RestoreExeHeader, RewritesTheFirstThreeBytesOnly) {
  testkit::TestMachine machine;
  machine.WriteFile("C:\\Prog\\vimo.exe", "0123456789");
  deploy::RestoreExeHeader("C:\\Prog\\VIMO.EXE");
  // The expected bytes are split into two literals because the hex escape would otherwise swallow
  // the digit after it; the length 10 shows the file kept its size.
  EXPECT_EQ(machine.ReadFile("C:\\Prog\\vimo.exe"), std::string("MZ\x90" "3456789", 10));

  machine.WriteFile("C:\\Prog\\lectura.exe", "0123456789");
  machine.SetReadOnly("C:\\Prog\\lectura.exe", true);
  // A read-only file raises 75 and keeps its bytes; a missing one raises 53 and is not created.
  EXPECT_EQ(ErrorOf([] { deploy::RestoreExeHeader("C:\\Prog\\lectura.exe"); }), 75);
  EXPECT_EQ(machine.ReadFile("C:\\Prog\\lectura.exe"), "0123456789");
  EXPECT_EQ(ErrorOf([] { deploy::RestoreExeHeader("C:\\Prog\\falta.exe"); }), 53);
  EXPECT_FALSE(machine.Exists("C:\\Prog\\falta.exe"));
}

// A target with a trailing backslash is a folder to copy into under the source's name. The same
// folder named without the backslash raises 70, as do a read-only target and a copy onto the
// source itself. A missing source raises 53 and a missing target folder 76.
TEST(CopyReplacing, ReplacesOrRaisesLeavingTheTargetAlone) {
  struct Case {
    std::string source;
    std::string target;
    int error;
    std::string copied_to;  // Windows path that then holds the source's bytes
  } cases[] = {
      {"C:\\Prog\\vimo.ex_", "C:\\Prog\\vimo.exe", 0, "C:\\Prog\\vimo.exe"},
      {"C:\\Prog\\vimo.ex_", "C:\\Prog\\nuevo.exe", 0, "C:\\Prog\\nuevo.exe"},
      {"C:\\Prog\\vimo.ex_", "C:\\Prog\\Sub\\", 0, "C:\\Prog\\Sub\\vimo.ex_"},
      {"C:\\Prog\\vimo.ex_", "C:\\Prog\\lectura.exe", 70, ""},
      {"C:\\Prog\\vimo.ex_", "C:\\Prog\\Sub", 70, ""},
      {"C:\\Prog\\falta.ex_", "C:\\Prog\\vimo.exe", 53, ""},
      {"C:\\Prog\\vimo.ex_", "C:\\Falta\\vimo.exe", 76, ""},
      {"C:\\Prog\\vimo.ex_", "C:\\Prog\\vimo.ex_", 70, ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.source + " -> " + k.target);
    testkit::TestMachine machine;
    machine.WriteFile("C:\\Prog\\vimo.ex_", "nuevo contenido");
    machine.WriteFile("C:\\Prog\\vimo.exe", "viejo");
    machine.WriteFile("C:\\Prog\\lectura.exe", "viejo");
    machine.SetReadOnly("C:\\Prog\\lectura.exe", true);
    machine.MakeFolders("C:\\Prog\\Sub");
    auto before = Tree(machine.prefix() + "/drive_c");
    EXPECT_EQ(ErrorOf([&] { deploy::CopyReplacing(k.source, k.target); }), k.error);
    if (k.error == 0) {
      EXPECT_EQ(machine.ReadFile(k.copied_to), "nuevo contenido");
    } else {
      // On failure the tree is unchanged, so no partial copy remains, and both existing programs
      // keep their old content.
      EXPECT_EQ(Tree(machine.prefix() + "/drive_c"), before);  // no temporary file left over
      EXPECT_EQ(machine.ReadFile("C:\\Prog\\vimo.exe"), "viejo");
      EXPECT_EQ(machine.ReadFile("C:\\Prog\\lectura.exe"), "viejo");
    }
  }
}

// The system folder follows the machine's bits: 32-bit gives system32 and 64-bit gives syswow64.
// The common files folder is CommonProgramFiles when that is given, even as an empty string, and
// otherwise the Program Files folder that matches the bits.
TEST(SystemFolders, FollowTheMachineAndTheEnvironment) {
  struct Case {
    testkit::TestMachine::Bits bits;
    std::optional<std::string> common_env;
    std::string system;
    std::string common;
  } cases[] = {
      {testkit::TestMachine::Bits::k32, std::nullopt, "C:\\windows\\system32",
       "C:\\Program Files\\Common Files"},
      {testkit::TestMachine::Bits::k64, std::nullopt, "C:\\windows\\syswow64",
       "C:\\Program Files (x86)\\Common Files"},
      {testkit::TestMachine::Bits::k64, "D:\\Comunes", "C:\\windows\\syswow64", "D:\\Comunes"},
      {testkit::TestMachine::Bits::k32, "", "C:\\windows\\system32", ""},
  };
  for (const auto& k : cases) {
    testkit::TestMachine machine(k.bits);
    testkit::ScopedEnv env("CommonProgramFiles", k.common_env);
    EXPECT_EQ(deploy::SystemFolder(), k.system);
    EXPECT_EQ(deploy::CommonFilesFolder(), k.common);
  }
}

// The search walks the desktop's list from the top and takes the first visible window whose title
// starts with the prefix, ignoring letter case, accented letters included; untitled and invisible
// windows are skipped, so an empty prefix finds window 3.
TEST(FindTitledWindow, FirstVisibleTitledWindowFromTheTop) {
  testkit::FakeDesktop desktop;
  const std::string long_title(120, 'L');
  desktop.windows = {
      {1, "", true},                     // untitled
      {2, "abcdario oculto", false},     // invisible
      {3, "Otra ventana", true},
      {4, "ABCdario - Facturación", true},
      {5, "abc segunda", true},
      {6, long_title, true},
  };
  // Titles are read cut to 99 characters: a 99-character prefix matches window 6, a 100-character
  // one cannot.
  struct Case {
    std::string prefix;
    bool found;
    std::uint32_t handle;
  } cases[] = {
      {"abc", true, 4},  {"ABCDARIO - FACTURACIÓN", true, 4}, {"otra", true, 3},
      {"xyz", false, 0}, {"abcdario o", false, 0},             {"", true, 3},
      {std::string(99, 'l'), true, 6}, {std::string(100, 'L'), false, 0},
  };
  for (const auto& k : cases) {
    // The handle starts at 77 so each case shows it is overwritten, with 0 when nothing is found.
    std::uint32_t handle = 77;
    EXPECT_EQ(deploy::FindTitledWindow(desktop, k.prefix, handle), k.found) << k.prefix;
    EXPECT_EQ(handle, k.handle) << k.prefix;
  }
  // IsWindowShown is false for an invisible or unknown handle; WindowTitle gives the cut title,
  // and an empty one for an unknown handle.
  EXPECT_TRUE(deploy::IsWindowShown(desktop, 3));
  EXPECT_FALSE(deploy::IsWindowShown(desktop, 2));
  EXPECT_FALSE(deploy::IsWindowShown(desktop, 99));
  EXPECT_EQ(deploy::WindowTitle(desktop, 4), "ABCdario - Facturación");
  EXPECT_EQ(deploy::WindowTitle(desktop, 6), std::string(99, 'L'));
  EXPECT_EQ(deploy::WindowTitle(desktop, 99), "");
}

}  // namespace
