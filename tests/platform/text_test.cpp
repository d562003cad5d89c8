/*
 * Tests the text helpers: CP1252 to UTF-8 conversion in both directions, where unmappable or cut
 * input becomes '?', uppercasing and case-insensitive comparison of UTF-8, and counting and
 * slicing by character rather than by byte. It also covers Trim with a chosen set of blanks and
 * the 64-bit Fnv1a hash.
 */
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
    // Each row converts both ways, so either direction failing shows up.
    EXPECT_EQ(platform::Utf8ToCp1252(k.utf8), k.ansi);
  }
  EXPECT_EQ(platform::Utf8ToCp1252("a\xE2\x88\x9E b"), "a? b");  // ∞ has no ANSI form
  EXPECT_EQ(platform::Utf8ToCp1252("\xC3"), "?");                 // cut sequence
}

TEST(Text, UpperCaseAndCharacters) {
  // ÿ becomes Ÿ, while ß, ÷ and µ stay as they are.
  EXPECT_EQ(platform::UpperCase("año ÿ straße ÷ µ"), "AÑO Ÿ STRAßE ÷ µ");
  EXPECT_TRUE(platform::EqualNoCase("C:\\Programas\\Óptica", "c:\\PROGRAMAS\\óPTICA"));
  EXPECT_FALSE(platform::EqualNoCase("Vimo", "Vimos"));
  EXPECT_EQ(platform::CharCount("Añoñ"), 4u);
  EXPECT_EQ(platform::LeftChars("Añoñ", 2), "Añ");
  // The start is zero-based and counted in characters: from position 1, two characters of "Añoñ"
  // give "ño".
  EXPECT_EQ(platform::MidChars("Añoñ", 1, 2), "ño");
  // A length past the end gives only what remains, here the last character.
  EXPECT_EQ(platform::MidChars("Añoñ", 3, 9), "ñ");
  EXPECT_EQ(platform::LeftChars("ab", 9), "ab");
}

// The product's Trim removes blanks only; mail and console texts also drop tabs.
TEST(Text, TrimRemovesTheGivenBlanksAtBothEnds) {
  struct Case {
    std::string text;
    std::string blanks;
    std::string trimmed;
  } cases[] = {
      {"  Fac_Dlls  ", " ", "Fac_Dlls"},
      {" \tFac_Dlls\t ", " ", "\tFac_Dlls\t"},
      {" \tFac Dlls\t ", " \t", "Fac Dlls"},
      {"sin blancos", " ", "sin blancos"},
      {"    ", " ", ""},
      {"", " ", ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    EXPECT_EQ(platform::Trim(k.text, k.blanks), k.trimmed);
  }
  // With no blank set given, spaces are removed.
  EXPECT_EQ(platform::Trim("  Vimo_ "), "Vimo_");
}

// The published FNV-1a test values: a wrong constant changes every name made from the hash.
TEST(Text, Fnv1aGivesThePublishedValues) {
  EXPECT_EQ(platform::Fnv1a(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(platform::Fnv1a("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(platform::Fnv1a("foobar"), 0x85944171f73967e8ULL);
}

}  // namespace
