// File services with Windows' attribute view and error numbers, on a test machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "kit/host.h"
#include "kit/raised.h"
#include "kit/test_machine.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

using testkit::ErrorOf;

// Each test gets its own TestMachine, whose destructor removes the names added under C:\, so
// C:\Datos and everything made below it are gone before the next test.
class FilesTest : public ::testing::Test {
 protected:
  // One entry per attribute kind: plain files, a read-only file, a hidden file, a hidden system
  // file, a plain folder and a hidden folder, so each filter case includes or leaves out a known
  // subset.
  void SetUp() override {
    machine.WriteFile("C:\\Datos\\b.txt", "b");
    machine.WriteFile("C:\\Datos\\A.txt", "a");
    machine.WriteFile("C:\\Datos\\lectura.txt", "r");
    machine.SetReadOnly("C:\\Datos\\lectura.txt", true);
    machine.WriteFile("C:\\Datos\\.oculto", "h");
    machine.SetDosAttributes("C:\\Datos\\.oculto", kAttrHidden);
    machine.WriteFile("C:\\Datos\\sistema.dll", "s");
    machine.SetDosAttributes("C:\\Datos\\sistema.dll", kAttrSystem | kAttrHidden);
    machine.MakeFolders("C:\\Datos\\Sub");
    machine.MakeFolders("C:\\Datos\\.cache");
    machine.SetDosAttributes("C:\\Datos\\.cache", kAttrHidden);
  }
  testkit::TestMachine machine;
};

// A trailing separator lists a folder's contents, while a folder's name without one matches the
// folder itself; a missing path yields an empty list, and expected names keep their stored
// spelling in an order that ignores case ("b.txt" before "Sub").
TEST_F(FilesTest, ListingFollowsTheAttributeFilter) {
  using V = std::vector<std::string>;
  struct Case {
    std::string path;
    int filter;
    V listing;
  } cases[] = {
      {"C:\\Datos\\", kAttrNormal, {"A.txt", "b.txt", "lectura.txt"}},
      {"C:\\datos\\", kAttrDirectory, {".", "..", "A.txt", "b.txt", "lectura.txt", "Sub"}},
      {"C:\\Datos\\", kAttrHidden, {".oculto", "A.txt", "b.txt", "lectura.txt"}},
      {"C:\\Datos\\", kAttrHidden | kAttrSystem | kAttrDirectory,
       {".", "..", ".cache", ".oculto", "A.txt", "b.txt", "lectura.txt", "sistema.dll", "Sub"}},
      {"C:\\DATOS\\a.TXT", kAttrNormal, {"A.txt"}},
      {"C:\\Datos\\sub", kAttrNormal, {}},
      {"C:\\Datos\\sub", kAttrDirectory, {"Sub"}},
      {"C:\\Datos\\sistema.dll", kAttrSystem, {}},  // hidden as well
      {"C:\\Datos\\sistema.dll", kAttrSystem | kAttrHidden, {"sistema.dll"}},
      {"C:\\Datos\\Sub\\", kAttrNormal, {}},
      {"C:\\Falta\\", kAttrDirectory, {}},
      {"C:\\Falta\\x.txt", kAttrNormal, {}},
  };
  for (const auto& k : cases) EXPECT_EQ(ListDirectory(k.path, k.filter), k.listing) << k.path;
}

// New files carry the archive bit on top of their other attributes; folders, the drive's root
// among them, report only the directory bit.
TEST_F(FilesTest, AttributesAndTheirReset) {
  struct Case {
    std::string path;
    int attributes;
  } cases[] = {
      {"C:\\Datos\\A.txt", kAttrArchive},
      {"C:\\Datos\\lectura.txt", kAttrArchive | kAttrReadOnly},
      {"C:\\Datos\\.oculto", kAttrArchive | kAttrHidden},
      {"C:\\Datos\\sistema.dll", kAttrArchive | kAttrHidden | kAttrSystem},
      {"C:\\Datos\\Sub", kAttrDirectory},
      {"C:\\", kAttrDirectory},
  };
  for (const auto& k : cases) EXPECT_EQ(GetAttributes(k.path), k.attributes) << k.path;
  EXPECT_EQ(ErrorOf([] { GetAttributes("C:\\Datos\\falta"); }), kErrFileNotFound);

  // Making sistema.dll read-only as well shows that a reset clears read-only, hidden and system
  // together, leaving only archive.
  machine.SetReadOnly("C:\\Datos\\sistema.dll", true);
  ResetAttributes("C:\\Datos\\sistema.dll");
  ResetAttributes("C:\\Datos\\lectura.txt");
  EXPECT_EQ(GetAttributes("C:\\Datos\\sistema.dll"), kAttrArchive);
  EXPECT_EQ(GetAttributes("C:\\Datos\\lectura.txt"), kAttrArchive);
  EXPECT_EQ(ErrorOf([] { ResetAttributes("C:\\Datos\\falta"); }), kErrFileNotFound);
}

// The cases run in order on one machine, so later ones see earlier effects: "make existing" needs
// Sub, which "remove" deletes after it; an expected error of 0 means the action succeeds.
TEST_F(FilesTest, ChangesRaiseWindowsErrors) {
  // A folder with a file in it, for the removal of a folder that is not empty.
  machine.WriteFile("C:\\Datos\\Llena\\x.txt", "x");
  struct Case {
    const char* what;
    std::function<void()> action;
    int error;
  } cases[] = {
      {"delete", [] { DeleteFile("C:\\Datos\\A.TXT"); }, 0},
      {"delete missing", [] { DeleteFile("C:\\Datos\\falta.txt"); }, kErrFileNotFound},
      {"delete read-only", [] { DeleteFile("C:\\Datos\\lectura.txt"); }, kErrPathFileAccess},
      {"delete folder", [] { DeleteFile("C:\\Datos\\Sub"); }, kErrPathFileAccess},
      {"delete on no drive", [] { DeleteFile("Q:\\x"); }, kErrDeviceUnavailable},
      {"make", [] { MakeFolder("C:\\Datos\\Nueva"); }, 0},
      {"make existing", [] { MakeFolder("C:\\datos\\SUB"); }, kErrPathFileAccess},
      {"make over a file", [] { MakeFolder("C:\\Datos\\b.txt"); }, kErrPathFileAccess},
      {"make without parent", [] { MakeFolder("C:\\Falta\\Nueva"); }, kErrPathNotFound},
      {"make under a file", [] { MakeFolder("C:\\Datos\\b.txt\\Nueva"); }, kErrPathNotFound},
      {"make root", [] { MakeFolder("C:\\"); }, kErrPathFileAccess},
      {"remove", [] { RemoveFolder("C:\\Datos\\Sub"); }, 0},
      {"remove not empty", [] { RemoveFolder("C:\\Datos\\Llena"); }, kErrPathFileAccess},
      {"remove missing", [] { RemoveFolder("C:\\Datos\\Falta"); }, kErrPathNotFound},
      {"remove a file", [] { RemoveFolder("C:\\Datos\\b.txt"); }, kErrPathNotFound},
  };
  for (const auto& k : cases) EXPECT_EQ(ErrorOf(k.action), k.error) << k.what;
  // Successful actions took effect, and refused ones left their targets as they were.
  EXPECT_FALSE(machine.Exists("C:\\Datos\\A.txt"));
  EXPECT_TRUE(machine.Exists("C:\\Datos\\lectura.txt"));
  EXPECT_TRUE(machine.IsFolder("C:\\Datos\\Nueva"));
  EXPECT_FALSE(machine.Exists("C:\\Datos\\Sub"));
  EXPECT_TRUE(machine.Exists("C:\\Datos\\Llena\\x.txt"));
}

TEST_F(FilesTest, BytesWrittenInPlaceAndReadBack) {
  // Writing at offset 3 of the one-byte file extends it with zero bytes: "b", two NULs and "XY",
  // five bytes, read back through another case spelling.
  WriteBytesAt("C:\\Datos\\b.txt", 3, "XY");
  EXPECT_EQ(ReadFileBytes("C:\\DATOS\\B.TXT"), std::string("b\0\0XY", 5));
  EXPECT_EQ(ErrorOf([] { WriteBytesAt("C:\\Datos\\falta.txt", 0, "x"); }), kErrFileNotFound);
  EXPECT_EQ(ErrorOf([] { ReadFileBytes("C:\\Datos\\falta.txt"); }), kErrFileNotFound);
  // Reading a folder is refused as an access error, not reported as missing.
  EXPECT_EQ(ErrorOf([] { ReadFileBytes("C:\\Datos\\Sub"); }), kErrPathFileAccess);
}

TEST_F(FilesTest, StagedFileAppearsWholeOrNotAtAll) {
  const std::string folder = machine.HostPath("C:\\Datos");
  // The folder's exact names before, to show that no staging file is left behind whether the stage
  // is dropped, committed or refused.
  const auto before = testkit::HostFolderNames(folder);
  {
    StagedFile staged("C:\\Datos\\b.txt");
    staged.Write("nuevo", 5);
    // Until Commit the target keeps its old content.
    EXPECT_EQ(machine.ReadFile("C:\\Datos\\b.txt"), "b");  // not yet
  }  // dropped without commit
  EXPECT_EQ(testkit::HostFolderNames(folder), before);
  EXPECT_EQ(machine.ReadFile("C:\\Datos\\b.txt"), "b");
  {
    StagedFile staged("C:\\Datos\\b.txt");
    staged.Write("nuevo", 5);
    staged.Commit();
  }
  EXPECT_EQ(machine.ReadFile("C:\\Datos\\b.txt"), "nuevo");
  EXPECT_EQ(testkit::HostFolderNames(folder), before);
  {
    StagedFile staged("C:\\Datos\\lectura.txt");
    staged.Write("nuevo", 5);
    // Committing over a read-only file fails with permission denied and keeps the old content.
    EXPECT_EQ(ErrorOf([&] { staged.Commit(); }), kErrPermissionDenied);
  }
  EXPECT_EQ(machine.ReadFile("C:\\Datos\\lectura.txt"), "r");
  EXPECT_EQ(testkit::HostFolderNames(folder), before);
  // A missing parent folder fails when the stage is made, before any write.
  EXPECT_EQ(ErrorOf([] { StagedFile staged("C:\\Falta\\x.txt"); }), kErrPathNotFound);
}

}  // namespace
