// The installer's own folder and the machine, as Windows gives them.
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

#include "kit/scoped_env.h"
#include "platform/environment.h"

namespace {

TEST(Environment, InstallerFolderIsTheExecutablesFolder) {
  char exe[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
  ASSERT_GT(n, 0u);
  std::string folder(exe, n);
  folder.erase(folder.rfind('\\'));
  EXPECT_EQ(platform::InstallerFolder(), folder);
  platform::SetInstallerFolder("C:\\Instalar");
  EXPECT_EQ(platform::InstallerFolder(), "C:\\Instalar");
  platform::SetInstallerFolder("");
  EXPECT_EQ(platform::InstallerFolder(), folder);
}

TEST(Environment, VariablesInTheAnsiCodePage) {
  testkit::ScopedEnv accented("INSTALAR_PRUEBA_TEXTO", "Año € ñ");
  EXPECT_EQ(platform::GetEnv("INSTALAR_PRUEBA_TEXTO"), std::optional<std::string>("Año € ñ"));
  char raw[32];
  DWORD n = GetEnvironmentVariableA("INSTALAR_PRUEBA_TEXTO", raw, sizeof raw);
  EXPECT_EQ(std::string(raw, n), "A\xF1o \x80 \xF1") << "programs see it in code page 1252";
}

}  // namespace
