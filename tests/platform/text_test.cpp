#include <gtest/gtest.h>

#include "platform/text.h"

namespace {

TEST(Text, Cp1252RoundTrip) {
  struct Case {
    std::string ansi;
    std::string utf8;
  } cases[] = {
      {"Configuraci\xF3n", "Configuración"},
      {"\x80 \x9F \xD1", "€ Ÿ Ñ"},
      {"plain", "plain"},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(platform::Cp1252ToUtf8(k.ansi), k.utf8);
    EXPECT_EQ(platform::Utf8ToCp1252(k.utf8), k.ansi);
  }
  EXPECT_EQ(platform::Utf8ToCp1252("a\xE2\x88\x9E b"), "a? b");  // ∞ has no ANSI form
  EXPECT_EQ(platform::Utf8ToCp1252("\xC3"), "?");                 // cut sequence
}

TEST(Text, UpperCaseAndCharacters) {
  EXPECT_EQ(platform::UpperCase("año ÿ straße ÷ µ"), "AÑO Ÿ STRAßE ÷ µ");
  EXPECT_TRUE(platform::EqualNoCase("C:\\Programas\\Óptica", "c:\\PROGRAMAS\\óPTICA"));
  EXPECT_FALSE(platform::EqualNoCase("Vimo", "Vimos"));
  EXPECT_EQ(platform::CharCount("Añoñ"), 4u);
  EXPECT_EQ(platform::LeftChars("Añoñ", 2), "Añ");
  EXPECT_EQ(platform::MidChars("Añoñ", 1, 2), "ño");
  EXPECT_EQ(platform::MidChars("Añoñ", 3, 9), "ñ");
  EXPECT_EQ(platform::LeftChars("ab", 9), "ab");
}

}  // namespace
