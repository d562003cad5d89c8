/*
 * Converts between Windows-1252 and UTF-8, and gives case-insensitive name matching and counting
 * by characters over UTF-8. Decode is the one reader of UTF-8 that conversion, upper-casing,
 * counting and slicing share. It never reads past the text and turns each malformed byte into a
 * one-byte kInvalid, so every loop moves forward. Upper-casing covers only ASCII and the Latin
 * letters handled in UpperCodePoint, and NameLookup builds its case rule on it.
 */
#include "platform/text.h"

#include <cstdint>

namespace platform {
namespace {

// Windows-1252 bytes 0x80..0x9F; the five bytes without a character keep their C1 code.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Above every Unicode code point, so it never equals a decoded character.
constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes one code point at `pos`; an invalid sequence gives kInvalid and length 1.
char32_t Decode(std::string_view s, std::size_t pos, std::size_t& length) {
  auto b0 = static_cast<unsigned char>(s[pos]);
  length = 1;
  if (b0 < 0x80) return b0;
  int extra;
  char32_t cp;
  // Lead bytes 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms;
  // 0xF5 and above would give values beyond Unicode.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    extra = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    extra = 2;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    extra = 3;
    cp = b0 & 0x07;
  } else {
    return kInvalid;
  }
  // The last continuation byte lies at pos + extra, so it must be inside the text; a sequence cut
  // short at the end reads as one invalid byte.
  if (pos + extra >= s.size()) return kInvalid;
  for (int i = 1; i <= extra; ++i) {
    auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) return kInvalid;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values beyond Unicode are not characters.
  if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return kInvalid;
  length = extra + 1;
  return cp;
}

char32_t UpperCodePoint(char32_t cp) {
  if (cp >= 'a' && cp <= 'z') return cp - 0x20;
  // Lowercase letters in this range lie 0x20 above their capitals; 0xF7 is not a letter.
  if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) return cp - 0x20;
  switch (cp) {
    case 0xFF: return 0x178;  // ÿ
    case 0x161: return 0x160;  // š
    case 0x153: return 0x152;  // œ
    case 0x17E: return 0x17D;  // ž
    default: return cp;
  }
}

// Byte offset of the n-th code point (or the end).
std::size_t OffsetOfChar(std::string_view utf8, std::size_t n) {
  std::size_t pos = 0;
  // Invalid bytes count as one character each, as CharCount counts them; an n past the end gives
  // the text's size.
  while (n > 0 && pos < utf8.size()) {
    std::size_t length;
    Decode(utf8, pos, length);
    pos += length;
    --n;
  }
  return pos;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Cp1252ToUtf8(std::string_view ansi) {
  std::string out;
  out.reserve(ansi.size());
  // Bytes below 0x80 are copied, 0x80 to 0x9F go through the table at index b - 0x80, and 0xA0 and
  // above are the code point of the same value, so 0xE9 becomes C3 A9.
  for (char c : ansi) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x80) out += c;
    else if (b < 0xA0) AppendUtf8(out, kCp1252High[b - 0x80]);
    else AppendUtf8(out, b);
  }
  return out;
}

std::string Utf8ToCp1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    std::size_t length;
    char32_t cp = Decode(utf8, pos, length);
    pos += length;
    if (cp == kInvalid) {
      out += '?';
    } else if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out += static_cast<char>(cp);
    } else {
      char byte = '?';
      for (int i = 0; i < 32; ++i) {
        if (kCp1252High[i] == cp) {
          byte = static_cast<char>(0x80 + i);
          break;
        }
      }
      out += byte;
    }
  }
  return out;
}

std::string UpperCase(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    std::size_t length;
    char32_t cp = Decode(utf8, pos, length);
    // A malformed byte is copied unchanged.
    if (cp == kInvalid) out += utf8[pos];
    else AppendUtf8(out, UpperCodePoint(cp));
    pos += length;
  }
  return out;
}

bool EqualNoCase(std::string_view a, std::string_view b) { return UpperCase(a) == UpperCase(b); }

NameLookup::NameLookup(std::string_view wanted) : wanted_(wanted), wanted_upper_(UpperCase(wanted)) {}

bool NameLookup::Offer(std::string_view candidate) {
  // Once the exact spelling has been met, nothing can replace it.
  if (exact_) return false;
  if (candidate == wanted_) {
    chosen_ = candidate;
    found_ = exact_ = true;
    return true;
  }
  // A later case match wins only when it sorts before the current one in byte order: for wanted
  // "Readme", offering "README" then "ReadMe" keeps "README", since 'E' is below 'e'.
  if (found_ && candidate >= chosen_) return false;
  if (UpperCase(candidate) != wanted_upper_) return false;
  chosen_ = candidate;
  found_ = true;
  return true;
}

std::size_t CharCount(std::string_view utf8) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < utf8.size(); ++count) {
    std::size_t length;
    Decode(utf8, pos, length);
    pos += length;
  }
  return count;
}

std::string LeftChars(std::string_view utf8, std::size_t n) {
  return std::string(utf8.substr(0, OffsetOfChar(utf8, n)));
}

std::string MidChars(std::string_view utf8, std::size_t start, std::size_t n) {
  std::size_t from = OffsetOfChar(utf8, start);
  std::string_view rest = utf8.substr(from);
  // n is counted from the rest of the text, so a start past the end gives the empty text.
  return std::string(rest.substr(0, OffsetOfChar(rest, n)));
}

std::string_view Trim(std::string_view text, std::string_view blanks) {
  const std::size_t first = text.find_first_not_of(blanks);
  // Empty or all-blank text gives an empty view; otherwise the result views the caller's text.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::uint64_t Fnv1a(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  // Each byte is mixed in before the multiply, so the hash depends on the order of the bytes as
  // well as their values.
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

}  // namespace platform
