// The current user's hive as Wine keeps it: $WINEPREFIX/user.reg, a text file of
// "[key\\path] time" sections and "name"="value" lines with C-like escapes. Read afresh at each
// call, never written; a damaged file yields what can still be read.
#include "platform/settings_store.h"

#include <fstream>
#include <iterator>
#include <string_view>

#include "platform/environment.h"
#include "platform/text.h"

namespace platform {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Text of registry code units (UTF-16) as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string FromUnits(const std::u16string& units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

// Appends a character of the file that is not escaped: ASCII as it is, other bytes as UTF-8
// when they form a character, otherwise as Latin-1.
void AppendRaw(std::string_view line, std::size_t& pos, std::u16string& out) {
  auto b = static_cast<unsigned char>(line[pos]);
  if (b >= 0xC2 && b <= 0xF4) {
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
    char32_t cp = b & (0x3F >> extra);
    bool ok = pos + extra < line.size();
    for (int k = 1; ok && k <= extra; ++k) {
      auto c = static_cast<unsigned char>(line[pos + k]);
      ok = (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (ok) {
      if (cp >= 0x10000) {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
      } else {
        out += static_cast<char16_t>(cp);
      }
      pos += extra + 1;
      return;
    }
  }
  out += static_cast<char16_t>(b);
  ++pos;
}

// Reads escaped text from `pos` up to the delimiter `end`, the way Wine reads its own files:
// \a \b \e \f \n \r \t \v, \x with up to four hex digits, \ with up to three octal digits, and a
// backslash before any other character stands for that character. False when the delimiter is
// missing (a cut line); pos is then past the text.
bool ParseEscaped(std::string_view line, std::size_t& pos, char end, std::u16string& out) {
  while (pos < line.size() && line[pos] != end) {
    if (line[pos] != '\\') {
      AppendRaw(line, pos, out);
      continue;
    }
    if (++pos >= line.size()) return false;
    char c = line[pos];
    switch (c) {
      case 'a': out += u'\a'; ++pos; break;
      case 'b': out += u'\b'; ++pos; break;
      case 'e': out += char16_t(0x1B); ++pos; break;
      case 'f': out += u'\f'; ++pos; break;
      case 'n': out += u'\n'; ++pos; break;
      case 'r': out += u'\r'; ++pos; break;
      case 't': out += u'\t'; ++pos; break;
      case 'v': out += u'\v'; ++pos; break;
      case 'x': {
        ++pos;
        if (pos >= line.size() || HexValue(line[pos]) < 0) {
          out += u'x';
          break;
        }
        unsigned value = 0;
        for (int k = 0; k < 4 && pos < line.size() && HexValue(line[pos]) >= 0; ++k)
          value = value * 16 + HexValue(line[pos++]);
        out += static_cast<char16_t>(value);
        break;
      }
      default:
        if (c >= '0' && c <= '7') {
          unsigned value = 0;
          for (int k = 0; k < 3 && pos < line.size() && line[pos] >= '0' && line[pos] <= '7'; ++k)
            value = value * 8 + (line[pos++] - '0');
          out += static_cast<char16_t>(value);
        } else {
          AppendRaw(line, pos, out);
        }
    }
  }
  if (pos >= line.size()) return false;
  ++pos;  // the delimiter
  return true;
}

void SkipBlanks(std::string_view line, std::size_t& pos) {
  while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
}

// The string value of a "name"=... line, or nothing for another type or a damaged line.
bool ParseValueLine(std::string_view line, std::string& name, std::string& value) {
  std::size_t pos = 0;
  std::u16string units;
  if (line[0] == '@') {
    pos = 1;
  } else {
    pos = 1;
    if (!ParseEscaped(line, pos, '"', units)) return false;
  }
  name = FromUnits(units);
  SkipBlanks(line, pos);
  if (pos >= line.size() || line[pos] != '=') return false;
  ++pos;
  SkipBlanks(line, pos);
  std::string_view rest = line.substr(pos);
  for (std::string_view tag : {"\"", "str:\"", "str(2):\""}) {
    if (rest.substr(0, tag.size()) != tag) continue;
    pos += tag.size();
    units.clear();
    if (!ParseEscaped(line, pos, '"', units)) return false;
    // A program sees a string up to its first null character.
    if (auto nul = units.find(char16_t(0)); nul != std::u16string::npos) units.resize(nul);
    value = FromUnits(units);
    return true;
  }
  return false;
}

std::string ReadHiveValue(const std::string& key_path, const std::string& value_name) {
  std::ifstream in(PrefixFolder() + "/user.reg", std::ios::binary);
  if (!in) return {};
  const std::string wanted_key = UpperCase(key_path);
  const std::string wanted_name = UpperCase(value_name);
  std::string result;
  bool in_key = false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) continue;
    std::string_view text = std::string_view(line).substr(start);
    if (text[0] == '[') {
      std::size_t pos = 1;
      std::u16string units;
      in_key = ParseEscaped(text, pos, ']', units) && UpperCase(FromUnits(units)) == wanted_key;
    } else if (in_key && (text[0] == '"' || text[0] == '@')) {
      std::string name, value;
      if (ParseValueLine(text, name, value) && UpperCase(name) == wanted_name) result = value;
    }
  }
  return result;
}

}  // namespace

std::string ReadUserValue(const std::string& key_path, const std::string& value_name) {
  return ReadHiveValue(key_path, value_name);
}

}  // namespace platform
