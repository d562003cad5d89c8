// Files held by another program, and staged files left by killed runs, on both hosts: a program
// holding a file open, and the staged files' name pattern. What differs between the hosts (a
// running program's file, the installer's own handles) is in posix/ and win32/.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "kit/host.h"
#include "kit/raised.h"
#include "kit/other_program.h"
#include "kit/test_machine.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

using testkit::ErrorOf;

class HeldFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine.WriteFile("C:\\Datos\\b.txt", "b");
    machine.WriteFile("C:\\Datos\\A.txt", "a");
    machine.MakeFolders("C:\\Datos\\Sub");
  }
  testkit::TestMachine machine;
};

TEST_F(HeldFilesTest, AFileAnotherProgramHoldsIsNeitherDeletedNorReplaced) {
  const std::string host = machine.HostPath("C:\\Datos\\b.txt");
  EXPECT_FALSE(FileInUse("C:\\Datos\\b.txt"));
  EXPECT_FALSE(FileInUse("C:\\Datos\\falta.txt"));
  {
    testkit::OtherProgram holder(host, testkit::OtherProgram::Hold::Open);
    EXPECT_TRUE(FileInUse("C:\\DATOS\\B.TXT"));
    EXPECT_FALSE(FileInUse("C:\\Datos\\A.txt"));
    EXPECT_EQ(ErrorOf([] { DeleteFile("C:\\Datos\\b.txt"); }), kErrPermissionDenied);
    EXPECT_EQ(ErrorOf([] { CopyFileReplacing("C:\\Datos\\A.txt", "C:\\Datos\\b.txt"); }), kErrPermissionDenied);
    StagedFile staged("C:\\Datos\\b.txt");
    staged.Write("nuevo", 5);
    EXPECT_EQ(ErrorOf([&] { staged.Commit(); }), kErrPermissionDenied);
    EXPECT_EQ(machine.ReadFile("C:\\Datos\\b.txt"), "b");
  }
  // Once the other program is gone, the file can be replaced and deleted.
  CopyFileReplacing("C:\\Datos\\A.txt", "C:\\Datos\\b.txt");
  EXPECT_EQ(machine.ReadFile("C:\\Datos\\b.txt"), "a");
  DeleteFile("C:\\Datos\\b.txt");
  EXPECT_FALSE(machine.Exists("C:\\Datos\\b.txt"));
}

// The installer's own hold on its delivery: every read goes to the file it opened. Another file
// renamed over the name is refused on Windows (sharing violation) and never read elsewhere.
TEST_F(HeldFilesTest, AHeldFileIsReadAsItWasOpened) {
  machine.WriteFile("C:\\Datos\\paquete.zip", "contenido comprobado");
  HeldFile held("C:\\DATOS\\PAQUETE.ZIP");
  EXPECT_EQ(held.Size(), 20u);

  const std::string other = machine.HostPath("C:\\Datos\\A.txt");
  std::error_code renamed;
  fs::rename(other, machine.HostPath("C:\\Datos\\paquete.zip"), renamed);
#ifdef _WIN32
  EXPECT_TRUE(renamed) << "a held file cannot be replaced on Windows";
  EXPECT_EQ(ErrorOf([] { DeleteFile("C:\\Datos\\paquete.zip"); }), kErrPermissionDenied);
#else
  EXPECT_FALSE(renamed) << renamed.message();
#endif
  EXPECT_EQ(held.ReadAll(), "contenido comprobado");
  char piece[16] = {};
  EXPECT_EQ(held.ReadAt(10, piece, sizeof piece), 10u);
  EXPECT_EQ(std::string(piece, 10), "comprobado");
  EXPECT_EQ(held.ReadAt(20, piece, sizeof piece), 0u);

  EXPECT_EQ(ErrorOf([] { HeldFile missing("C:\\Datos\\falta.zip"); }), kErrFileNotFound);
  EXPECT_EQ(ErrorOf([] { HeldFile folder("C:\\Datos\\Sub"); }), kErrPathFileAccess);
}

TEST_F(HeldFilesTest, OnlyStaleStagedFilesAreRemoved) {
  const std::string folder = machine.HostPath("C:\\Datos");
  const auto before = testkit::HostFolderNames(folder);
  // A staged file still being written is never taken for a leftover.
  StagedFile held("C:\\Datos\\b.txt");
  held.Write("nuevo", 5);
  // Names of the staged-file pattern, and look-alikes that are someone else's.
  const std::vector<std::string> stale = {".~instalar-a1B2c3", ".~instalar-ZZZZZZ"};
  const std::vector<std::string> others = {".~instalar-a1B2c", ".~instalar-a1B2c34", "~instalar-a1B2c3",
                                           ".~instalar-a1B2c-", ".~b.txt.Qw3rTy", "instalar-a1B2c3"};
  for (const auto& name : stale) {
    EXPECT_TRUE(IsStagedFileName(name)) << name;
    machine.WriteFile("C:\\Datos\\" + name, "resto de una ejecución interrumpida");
  }
  for (const auto& name : others) {
    EXPECT_FALSE(IsStagedFileName(name)) << name;
    machine.WriteFile("C:\\Datos\\" + name, "de otro");
  }
  EXPECT_EQ(RemoveStaleStagedFiles("C:\\Datos"), 2);
  EXPECT_EQ(RemoveStaleStagedFiles("C:\\Falta"), 0);
  held.Commit();
  EXPECT_EQ(machine.ReadFile("C:\\Datos\\b.txt"), "nuevo");
  auto expected = before;
  expected.insert(expected.end(), others.begin(), others.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(testkit::HostFolderNames(folder), expected);
}

TEST_F(HeldFilesTest, ANewStagedFileClearsItsFoldersLeftovers) {
  machine.WriteFile("C:\\Datos\\.~instalar-Xy12Zw", "resto");
  machine.WriteFile("C:\\Datos\\Sub\\.~instalar-Xy12Zw", "resto en otra carpeta");
  {
    StagedFile staged("C:\\Datos\\b.txt");
    EXPECT_FALSE(machine.Exists("C:\\Datos\\.~instalar-Xy12Zw"));
  }
  EXPECT_TRUE(machine.Exists("C:\\Datos\\Sub\\.~instalar-Xy12Zw"));
}

}  // namespace
