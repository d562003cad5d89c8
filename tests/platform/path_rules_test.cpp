// Rules of Windows paths that hold on every host: names Windows refuses, drives the machine does
// not have, "." and "..".
#include <gtest/gtest.h>

#include <string>

#include "kit/raised.h"
#include "kit/test_machine.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace {

// The error a Windows path raises when the machine resolves it (0 for none).
int ResolveError(const std::string& windows_path) {
  return testkit::ErrorOf([&] { platform::HostPath(windows_path); });
}

TEST(HostPath, RefusesNamesWindowsRefusesOnEveryHost) {
  testkit::TestMachine machine;
  struct Case {
    const char* windows;
    int error;
  } cases[] = {
      {"C:\\a<b", 52}, {"C:\\a>b", 52},  {"C:\\a\"b", 52}, {"C:\\a|b", 52},  {"C:\\a?", 52},
      {"C:\\*.*", 52}, {"C:\\a:b", 52},  {"C:\\a\tb", 52}, {"", 52},         {"Q:\\Datos", 68},
      {"q:", 68},      {"C:\\Datos", 0}, {"c:\\", 0},      {"C:/Datos/x", 0},
  };
  for (const auto& k : cases) EXPECT_EQ(ResolveError(k.windows), k.error) << k.windows;
}

TEST(HostPath, DotsNeverClimbAboveTheDriveRoot) {
  testkit::TestMachine machine;
  machine.WriteFile("C:\\Programas\\Vimo\\datos.txt", "x");
  struct Case {
    const char* windows;
    const char* same_as;
  } cases[] = {
      {"C:\\..\\..\\Programas", "C:\\Programas"},
      {"C:\\Programas\\Vimo\\..\\..\\..\\Programas\\.\\Vimo", "C:\\Programas\\Vimo"},
      {"C:\\Programas\\Otra\\..\\Vimo\\datos.txt", "C:\\Programas\\Vimo\\datos.txt"},
      {"C:\\..", "C:\\"},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(platform::HostPath(k.windows), platform::HostPath(k.same_as)) << k.windows;
  }
  EXPECT_EQ(platform::ReadFileBytes("C:\\..\\Programas\\..\\..\\Programas\\Vimo\\datos.txt"), "x");
}

}  // namespace
