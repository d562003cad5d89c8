// The user's settings hive read from user.reg in Wine's format.
#include <gtest/gtest.h>

#include <random>

#include "kit/test_machine.h"
#include "platform/settings_store.h"

namespace {

// A hive as Wine writes it, with its escapes.
const std::string kHive =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to \\\\User\\\\S-1-5-21-1-2-3-1000\n"
    "\n"
    "#arch=win32\n"
    "\n"
    "[Control Panel\\\\International] 1700000000\n"
    "#time=1da0f2b3c4d5e6f\n"
    "\"sDecimal\"=\",\"\n"
    "\"sShortDate\"=\"dd/MM/yyyy\"\n"
    "\n"
    "[Software\\\\VB and VBA Program Settings\\\\Vimo\\\\BDD] 1700000000\n"
    "#time=1da0f2b3c4d5e6f\n"
    "@=\"por defecto\"\n"
    "\"Cliente\"=\"Peque\\x00f1a \\xd3ptica\"\n"
    "\"Comillas\"=\"a\\tb\\\\c\\\"d\"\n"
    "\"Dword\"=dword:00000001\n"
    "\"Expand\"=str(2):\"%SystemRoot%\\\\x\"\n"
    "\"Octal\"=\"x\\1y\\0017\"\n"
    "\"Raro\"=\"\\xd83d\\xde00 \\x4e2d\"\n"
    "\"Ubicacion\"=\"C:\\\\Programas\\\\Vimo\\\\Datos\\\\\"\n"
    "\n"
    "[Software\\\\VB and VBA Program Settings\\\\Vimo\\\\BDD\\\\Sub] 1700000000\n"
    "\"Ubicacion\"=\"otra\"\n";

// One lookup: the key path and value name passed to ReadUserValue, and the text it must return. An
// empty value stands for absent or not a text.
struct Expected {
  std::string key;
  std::string name;
  std::string value;
};

// The rows cover case-insensitive keys and names, escapes decoded into UTF-8, the default value
// under an empty name, and a dword read as empty. They also cover a missing name, a key the hive
// lacks even though it has a subkey, and a subkey's own value. In "x\1y\0017" an octal escape
// takes at most three digits, so "\0017" gives \001 followed by '7'. In "Peque\x00f1a" the four
// hex digits are consumed before 'a'.
const std::vector<Expected> kExpected = {
    {"Control Panel\\International", "sShortDate", "dd/MM/yyyy"},
    {"control panel\\INTERNATIONAL", "SDECIMAL", ","},
    {"Software\\VB and VBA Program Settings\\Vimo\\BDD", "Cliente", "Pequeña Óptica"},
    {"Software\\VB and VBA Program Settings\\Vimo\\BDD", "Comillas", "a\tb\\c\"d"},
    {"Software\\VB and VBA Program Settings\\Vimo\\BDD", "Expand", "%SystemRoot%\\x"},
    {"Software\\VB and VBA Program Settings\\Vimo\\BDD", "Octal", "x\001y\0017"},
    {"Software\\VB and VBA Program Settings\\Vimo\\BDD", "Raro", "😀 中"},
    {"Software\\VB and VBA Program Settings\\Vimo\\BDD", "Ubicacion", "C:\\Programas\\Vimo\\Datos\\"},
    {"Software\\VB and VBA Program Settings\\Vimo\\BDD", "", "por defecto"},
    {"Software\\VB and VBA Program Settings\\Vimo\\BDD", "Dword", ""},  // not a text
    {"Software\\VB and VBA Program Settings\\Vimo\\BDD", "Falta", ""},
    {"Software\\VB and VBA Program Settings\\Vimo", "Ubicacion", ""},
    {"Software\\VB and VBA Program Settings\\Vimo\\BDD\\Sub", "ubicacion", "otra"},
};

TEST(SettingsStore, ReadsWinesOwnFormat) {
  testkit::TestMachine machine;
  machine.WriteRawUserReg(kHive);
  for (const auto& e : kExpected)
    EXPECT_EQ(platform::ReadUserValue(e.key, e.name), e.value) << e.key << " / " << e.name;
  // GetSetting finds the value under "Software\VB and VBA Program Settings" even though
  // application, section and name differ from the hive in case.
  EXPECT_EQ(platform::GetSetting("VIMO", "bdd", "UBICACION"), "C:\\Programas\\Vimo\\Datos\\");
  // A section the hive lacks gives an empty text, not an error.
  EXPECT_EQ(platform::GetSetting("Vimo", "VERSION", "Vimo"), "");
}

TEST(SettingsStore, ReadsWhatTheKitWritesAndSeesChangesAtOnce) {
  testkit::TestMachine machine;
  // Quotes, a backslash, a tab, characters beyond one byte and a control character must all
  // survive the kit's writer and the reader.
  const std::string tricky = "Pequeña \"Óptica\" C:\\x\t€ 😀 \001a";
  machine.SetSetting("Factu", "BDD", "Ruta", tricky);
  // Wine's escapes: a four-digit form where a hex digit follows, quotes and backslashes escaped.
  EXPECT_NE(testkit::TestMachine::UserRegText({{"K", "n", "ñañ"}}).find("\"n\"=\"\\x00f1a\\xf1\""),
            std::string::npos);
  EXPECT_EQ(platform::GetSetting("factu", "bdd", "ruta"), tricky);
  machine.SetSetting("Factu", "BDD", "Ruta", "segunda");
  // The second write is seen at once, so the value cannot have been kept from the first read.
  EXPECT_EQ(platform::GetSetting("Factu", "BDD", "Ruta"), "segunda");
}

TEST(SettingsStore, DamagedHiveGivesWholeValuesOrNothing) {
  testkit::TestMachine machine;
  EXPECT_EQ(platform::GetSetting("Vimo", "BDD", "Ubicacion"), "");  // empty hive
  // Cut anywhere: every value is read whole or not at all.
  for (std::size_t length = 0; length <= kHive.size(); ++length) {
    machine.WriteRawUserReg(kHive.substr(0, length));
    for (const auto& e : kExpected) {
      std::string value = platform::ReadUserValue(e.key, e.name);
      if (!value.empty()) {
        EXPECT_EQ(value, e.value) << "cut at " << length << ": " << e.name;
      }
    }
  }
  // Garbage of every kind, and the hive with bytes overwritten by noise.
  std::mt19937 random(12345);
  std::vector<std::string> damaged = {
      std::string("\0\0\0[\0\"", 6), "[", "[Software\\\\VB", "\"a\"=\"\\", "\"a\"=\"\\x", "@=",
      "[]\n\"\"=\"\"\n", std::string(3000, '\\'), std::string(3000, '['),
  };
  for (int n = 0; n < 200; ++n) {
    std::string text = kHive;
    // Each of the 200 copies gets eight of its bytes replaced with random values.
    for (int k = 0; k < 8; ++k) text[random() % text.size()] = static_cast<char>(random() % 256);
    damaged.push_back(text);
  }
  for (const auto& text : damaged) {
    machine.WriteRawUserReg(text);
    for (const auto& e : kExpected) platform::ReadUserValue(e.key, e.name);  // must not crash
  }
  // An unclosed value with the same name follows the Sub key's complete one. The earlier value
  // "otra" must still be returned rather than lost or replaced.
  machine.WriteRawUserReg(kHive + "\"Ubicacion\"=\"cortad");
  EXPECT_EQ(platform::ReadUserValue("Software\\VB and VBA Program Settings\\Vimo\\BDD\\Sub",
                                    "Ubicacion"),
            "otra");
}

TEST(SettingsStore, MissingHiveReadsEmpty) {
  testkit::TestMachine machine;
  // With user.reg deleted, lookups give an empty text instead of failing.
  std::remove((machine.prefix() + "/user.reg").c_str());
  EXPECT_EQ(platform::GetSetting("Vimo", "BDD", "Ubicacion"), "");
}

}  // namespace
