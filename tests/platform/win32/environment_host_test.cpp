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

// The elevated program's settings are the machine's (HKLM\SOFTWARE\Corvena\Instalar, which
// only administrators write), never the environment of whoever started it.
TEST(Environment, SettingsComeFromTheMachineNotTheCallersEnvironment) {
  testkit::ScopedEnv smtp("INSTALAR_SERVIDOR_SMTP", "10.9.9.9:25");
  testkit::ScopedEnv scale("INSTALAR_ESCALA_TIEMPO", "7");
  EXPECT_NE(platform::RuntimeSetting("INSTALAR_SERVIDOR_SMTP"), "10.9.9.9:25");
  EXPECT_NE(platform::TimeScale(), 7);

  // A name no other test reads: the key is the machine's, shared by every test program.
  const wchar_t* name = L"INSTALAR_PRUEBA_AJUSTE";
  testkit::ScopedEnv callers("INSTALAR_PRUEBA_AJUSTE", "del que llama");
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Corvena\\Instalar", 0, nullptr, 0,
                            KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(platform::RuntimeSetting("INSTALAR_PRUEBA_AJUSTE"), "");
  const std::wstring value = L"A\u00f1o \u20ac del equipo";
  ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  EXPECT_EQ(platform::RuntimeSetting("INSTALAR_PRUEBA_AJUSTE"), "Año € del equipo");
  // A value of another type is no setting.
  const DWORD number = 5;
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
  EXPECT_EQ(platform::RuntimeSetting("INSTALAR_PRUEBA_AJUSTE"), "");
  RegDeleteValueW(key, name);
  RegCloseKey(key);
}

TEST(Environment, VariablesInTheAnsiCodePage) {
  testkit::ScopedEnv accented("INSTALAR_PRUEBA_TEXTO", "Año € ñ");
  EXPECT_EQ(platform::GetEnv("INSTALAR_PRUEBA_TEXTO"), std::optional<std::string>("Año € ñ"));
  char raw[32];
  DWORD n = GetEnvironmentVariableA("INSTALAR_PRUEBA_TEXTO", raw, sizeof raw);
  EXPECT_EQ(std::string(raw, n), "A\xF1o \x80 \xF1") << "programs see it in code page 1252";
}

}  // namespace
