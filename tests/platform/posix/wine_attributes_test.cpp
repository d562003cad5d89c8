// Wine's view of the prefix's files: a name that starts with a dot is hidden without any stored
// attribute; a drive whose target is missing is a drive without its medium.
#include <gtest/gtest.h>

#include <functional>

#include "kit/test_machine.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace {

using namespace platform;

TEST(WineAttributes, DotNamesAreHidden) {
  testkit::TestMachine machine;
  machine.WriteFile("C:\\Datos\\.oculto", "h");
  machine.WriteFile("C:\\Datos\\visible.txt", "v");
  machine.MakeFolders("C:\\Datos\\.cache");
  struct Case {
    const char* path;
    int attributes;
  } cases[] = {
      {"C:\\Datos\\.oculto", kAttrArchive | kAttrHidden},
      {"C:\\Datos\\.cache", kAttrDirectory | kAttrHidden},
      {"C:\\Datos\\visible.txt", kAttrArchive},
  };
  for (const auto& k : cases) EXPECT_EQ(GetAttributes(k.path), k.attributes) << k.path;
  using V = std::vector<std::string>;
  EXPECT_EQ(ListDirectory("C:\\Datos\\", kAttrNormal), V{"visible.txt"});
  EXPECT_EQ(ListDirectory("C:\\Datos\\", kAttrHidden | kAttrDirectory),
            (V{".", "..", ".cache", ".oculto", "visible.txt"}));
}

TEST(WineDrives, ADriveWithoutItsMediumIsNotReady) {
  testkit::TestMachine machine;
  machine.AddDrive('E', /*ready=*/false);
  const std::function<void()> actions[] = {
      [] { DeleteFile("E:\\x"); },
      [] { MakeFolder("E:\\Nueva"); },
      [] { ListDirectory("E:\\", kAttrDirectory); },
      [] { GetAttributes("E:\\x.txt"); },
  };
  for (const auto& action : actions) {
    try {
      action();
      ADD_FAILURE() << "no error on a drive that is not ready";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), kErrDiskNotReady);
    }
  }
}

}  // namespace
