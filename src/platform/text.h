// Text helpers: the machine's text files are ANSI (Windows-1252); the installer works in UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

std::string Cp1252ToUtf8(std::string_view ansi);
// Characters without a Windows-1252 form become '?'.
std::string Utf8ToCp1252(std::string_view utf8);

// Upper case of ASCII and Latin-1 letters in UTF-8 text, as Windows upper-cases names.
std::string UpperCase(std::string_view utf8);
bool EqualNoCase(std::string_view a, std::string_view b);

// The one rule by which a name finds an entry among names that may differ only in letter case
// (a folder's files, an archive's entries): the exact spelling wins; otherwise the first such name
// in byte order. Offer every name met, in any order; the choice does not depend on that order.
class NameLookup {
 public:
  explicit NameLookup(std::string_view wanted);
  // True when `candidate` becomes the chosen name.
  bool Offer(std::string_view candidate);
  bool found() const { return found_; }
  bool exact() const { return exact_; }
  const std::string& chosen() const { return chosen_; }

 private:
  std::string wanted_;
  std::string wanted_upper_;
  std::string chosen_;
  bool found_ = false;
  bool exact_ = false;
};

// Number of characters (code points) and the first n characters of UTF-8 text.
std::size_t CharCount(std::string_view utf8);
std::string LeftChars(std::string_view utf8, std::size_t n);
std::string MidChars(std::string_view utf8, std::size_t start, std::size_t n);  // start from 0

// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, char32_t code_point);

// The text without the leading and trailing characters of `blanks`: by default the blank only,
// as the product's Trim removes; mail and console texts also drop tabs.
std::string_view Trim(std::string_view text, std::string_view blanks = " ");

// The 64-bit FNV-1a hash of the text's bytes: a short name that stays the same for one text.
std::uint64_t Fnv1a(std::string_view text);

}  // namespace platform
