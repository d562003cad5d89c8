// The settings store is the registry's current-user hive.
#include <gtest/gtest.h>

#include "kit/test_machine.h"
#include "platform/settings_store.h"

namespace {

// Writes with one spelling and reads back with every part in another case, the user key path and
// value name too; the overwrite then shows that a read returns the newest value.
TEST(SettingsStore, ReadsTheRegistryWithoutRegardToCase) {
  testkit::TestMachine machine;
  // ANSI text as the products store it: accented letters, the euro sign, quotes, a tab.
  const std::string tricky = "Pequeña \"Óptica\" C:\\x\t€ \001a";
  machine.SetSetting("PruebaInstalar", "BDD", "Ruta", tricky);
  machine.SetUserValue("Software\\PruebaInstalar\\International", "sShortDate", "dd/MM/yyyy");
  EXPECT_EQ(platform::GetSetting("pruebainstalar", "bdd", "RUTA"), tricky);
  EXPECT_EQ(platform::ReadUserValue("SOFTWARE\\pruebainstalar\\international", "sshortdate"), "dd/MM/yyyy");
  machine.SetSetting("PruebaInstalar", "BDD", "Ruta", "segunda");
  EXPECT_EQ(platform::GetSetting("PruebaInstalar", "BDD", "Ruta"), "segunda");
}

TEST(SettingsStore, MissingSettingsReadEmpty) {
  testkit::TestMachine machine;
  machine.SetSetting("PruebaInstalar", "BDD", "Ruta", "C:\\Datos");
  struct Case {
    const char* app;
    const char* section;
    const char* key;
  } cases[] = {
      {"PruebaInstalar", "BDD", "Otra"},
      {"PruebaInstalar", "VERSION", "Ruta"},
      {"PruebaInstalarFalta", "BDD", "Ruta"},
      {"PruebaInstalar", "BDD", "Rüta 😀"},  // a name the ANSI store cannot hold
  };
  // Each case misses in one part only (a key, a section, an application, or a name outside the
  // ANSI store), and each one reads as an empty string.
  for (const auto& k : cases) EXPECT_EQ(platform::GetSetting(k.app, k.section, k.key), "") << k.key;
}

TEST(SettingsStore, TheTestsSettingsAreGoneAfterwards) {
  {
    testkit::TestMachine machine;
    machine.SetSetting("PruebaInstalarTemporal", "BDD", "Ruta", "C:\\Datos");
    EXPECT_EQ(platform::GetSetting("PruebaInstalarTemporal", "BDD", "Ruta"), "C:\\Datos");
  }
  // A new machine, made after the first is destroyed, reads nothing, so the first removed the
  // setting it wrote.
  testkit::TestMachine machine;
  EXPECT_EQ(platform::GetSetting("PruebaInstalarTemporal", "BDD", "Ruta"), "");
}

}  // namespace
