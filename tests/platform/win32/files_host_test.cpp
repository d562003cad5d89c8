// What only Windows' own file calls show: files held open by other programs, names in the ANSI
// code page, device names and network paths.
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#undef DeleteFile

#include <functional>

#include "kit/raised.h"
#include "kit/fake_wine.h"
#include "kit/other_program.h"
#include "kit/test_machine.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace {

using namespace platform;

using testkit::ErrorOf;

// Another program's handle on a file, sharing only reading.
struct HeldOpen {
  explicit HeldOpen(const std::string& host)
      : handle(CreateFileA(host.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~HeldOpen() { CloseHandle(handle); }
  HANDLE handle;
};

TEST(WindowsFiles, AFileHeldOpenIsNeitherDeletedNorReplaced) {
  testkit::TestMachine machine;
  machine.WriteFile("C:\\Datos\\abierto.dll", "viejo");
  machine.WriteFile("C:\\Datos\\nuevo.dll", "nuevo");
  HeldOpen held(machine.HostPath("C:\\Datos\\abierto.dll"));
  ASSERT_NE(held.handle, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ErrorOf([] { DeleteFile("C:\\Datos\\abierto.dll"); }), kErrPermissionDenied);
  EXPECT_EQ(ErrorOf([] {
              StagedFile staged("C:\\Datos\\abierto.dll");
              staged.Write("nuevo", 5);
              staged.Commit();
            }),
            kErrPermissionDenied);
  EXPECT_EQ(ErrorOf([] { CopyFileReplacing("C:\\Datos\\nuevo.dll", "C:\\Datos\\abierto.dll"); }),
            kErrPermissionDenied);
  EXPECT_EQ(ErrorOf([] { WriteBytesAt("C:\\Datos\\abierto.dll", 0, "MZ"); }), kErrPermissionDenied);
  EXPECT_EQ(machine.ReadFile("C:\\Datos\\abierto.dll"), "viejo");
  EXPECT_EQ(ListDirectory("C:\\Datos\\", kAttrHidden | kAttrSystem),
            (std::vector<std::string>{"abierto.dll", "nuevo.dll"}))
      << "no staged file left behind";
}

TEST(WindowsFiles, ARunningProgramIsInUse) {
  testkit::TestMachine machine;
  testkit::FakeWine recorder;
  machine.WriteFile("C:\\Datos\\TELMIRA.EXE", recorder.ProgramBytes());
  testkit::OtherProgram running(machine.HostPath("C:\\Datos\\TELMIRA.EXE"), testkit::OtherProgram::Hold::Run);
  EXPECT_TRUE(FileInUse("C:\\Datos\\TELMIRA.EXE"));
  EXPECT_EQ(ErrorOf([] { DeleteFile("C:\\Datos\\TELMIRA.EXE"); }), kErrPermissionDenied);
  EXPECT_TRUE(machine.Exists("C:\\Datos\\TELMIRA.EXE"));
}

// Windows refuses a file held open by anyone, this process included.
TEST(WindowsFiles, ThisProcesssOwnHandleCountsToo) {
  testkit::TestMachine machine;
  machine.WriteFile("C:\\Datos\\b.txt", "b");
  HeldOpen own(machine.HostPath("C:\\Datos\\b.txt"));
  EXPECT_TRUE(FileInUse("C:\\Datos\\b.txt"));
  EXPECT_EQ(ErrorOf([] { DeleteFile("C:\\Datos\\b.txt"); }), kErrPermissionDenied);
}

TEST(WindowsFiles, NamesInTheAnsiCodePage) {
  testkit::TestMachine machine;
  machine.MakeFolders("C:\\Datos");
  {
    StagedFile staged("C:\\Datos\\Año Óptica €.txt");
    staged.Write("x", 1);
    staged.Commit();
  }
  EXPECT_EQ(ListDirectory("C:\\Datos\\", kAttrNormal), std::vector<std::string>{"Año Óptica €.txt"});
  EXPECT_EQ(GetFileAttributesA("C:\\Datos\\A\xF1o \xD3ptica \x80.txt") & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_EQ(ReadFileBytes("C:\\DATOS\\AÑO ÓPTICA €.TXT"), "x");
}

TEST(WindowsFiles, NamesTheMachineCannotHoldOrThatAreDevices) {
  testkit::TestMachine machine;
  machine.MakeFolders("C:\\Datos");
  for (const char* path : {"C:\\Datos\\cara 😀.txt", "C:\\Datos\\Ω.txt", "C:\\Datos\\NUL", "C:\\Datos\\com1.txt",
                           "\\\\.\\C:\\Datos", "\\\\?\\C:\\Datos"}) {
    EXPECT_EQ(ErrorOf([&] { HostPath(path); }), kErrBadFileName) << path;
  }
}

// Windows says the network path was not found (52), Wine that the path was not found (76).
// Either way it lists as a folder that is not there and nothing is made there.
TEST(WindowsFiles, ANetworkPathThatCannotBeReached) {
  testkit::TestMachine machine;
  const std::string share = "\\\\servidor-que-no-existe.invalid\\compartida";
  for (const std::string& path : {share + "\\Datos\\", share + "\\Datos", share + "\\"}) {
    EXPECT_TRUE(ListDirectory(path, kAttrDirectory).empty()) << path;  // like a folder not there
  }
  const int error = ErrorOf([&] { MakeFolder(share + "\\Datos"); });
  EXPECT_TRUE(error == kErrBadFileName || error == kErrPathNotFound) << error;
}

}  // namespace
