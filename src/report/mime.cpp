/*
 * Builds and checks the parts of a mail message: UTF-8 checking and repair, line-end normalising,
 * mailbox parsing and formatting, header fields with encoded words, quoted-printable bodies and
 * the Date value. SequenceAt is the one UTF-8 decoder; IsValidUtf8, RepairUtf8 and EncodedWords
 * step through text by its sequence lengths, so an encoded word never splits a character. Header
 * values pass through OneLine first, so a value's CR and LF become blanks rather than line breaks.
 */
#include "report/mime.h"

#include <array>

#include "platform/text.h"
#include "report/net.h"

namespace report::mime {

namespace {

constexpr std::string_view kCrLf = "\r\n";

// Length of the valid UTF-8 sequence at text[i], or 0 when it is not valid.
std::size_t SequenceAt(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = byte(i);
  if (c < 0x80) return 1;
  std::size_t len;
  unsigned int min_second = 0x80, max_second = 0xBF;
  // Lead bytes C0, C1 and F5 to FF reach the last branch and give 0. The second-byte bounds reject
  // overlong and out-of-range forms: E0 80 80 fails because E0 needs a second byte of at least A0.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) min_second = 0xA0;   // no overlong forms
    if (c == 0xED) max_second = 0x9F;   // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) min_second = 0x90;
    if (c == 0xF4) max_second = 0x8F;   // nothing above U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid, which also keeps the reads below in
  // range.
  if (i + len > text.size()) return 0;
  if (byte(i + 1) < min_second || byte(i + 1) > max_second) return 0;
  for (std::size_t k = 2; k < len; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return len;
}

bool IsAtext(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
}

bool IsPlainAscii(std::string_view text) {
  for (unsigned char c : text) {
    if ((c < 0x20 && c != '\t') || c > 0x7E) return false;
  }
  return true;
}

std::string_view Trim(std::string_view text) { return platform::Trim(text, " \t"); }

// The text of a quoted string without its quotes and escapes.
std::string Unquote(std::string_view quoted) {
  std::string out;
  // Skips the outer quotes; a backslash takes the next character literally unless that is the
  // closing quote: "a\"b" gives a"b.
  for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
    if (quoted[i] == '\\' && i + 2 < quoted.size()) ++i;
    out += quoted[i];
  }
  return out;
}

bool IsQuoted(std::string_view text) {
  return text.size() >= 2 && text.front() == '"' && text.back() == '"';
}

// Line breaks and control characters as blanks: a header value is one line.
std::string OneLine(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // CR LF gives one blank
    out += ((c < 0x20 && c != '\t') || c == 0x7F) ? ' ' : static_cast<char>(c);
  }
  return out;
}

std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Each three bytes give four characters, and a short last group is padded with '=': "Ma" gives
  // "TWE=".
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    unsigned int n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t len = SequenceAt(text, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string RepairUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t len = SequenceAt(text, i);
    // Each invalid byte is replaced on its own and scanning resumes at the next byte: a lone C3
    // followed by 'A' gives U+FFFD then 'A'.
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text.substr(i, len));
      i += len;
    }
  }
  return out;
}

std::string CrLfLines(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A CR swallows a following LF, so "a\rb\nc\r\n" becomes "a\r\nb\r\nc\r\n" without doubling
    // the last break.
    if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += kCrLf;
    } else if (c == '\n') {
      out += kCrLf;
    } else {
      out += c;
    }
  }
  return out;
}

bool IsAddrSpec(std::string_view address) {
  // Allows at most 254 octets in all and 64 before the last '@', which splits local part from
  // domain; an '@' left in the local part fails the atext check.
  if (address.size() > 254) return false;
  const auto at = address.rfind('@');
  if (at == std::string_view::npos || at == 0 || at > 64) return false;
  const std::string_view local = address.substr(0, at);
  const std::string_view domain = address.substr(at + 1);
  if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string_view::npos) return false;
  for (char c : local) {
    if (c != '.' && !IsAtext(c)) return false;
  }
  // A bracketed domain is either "IPv6:" plus text holding a colon that IsHostName accepts, or
  // digits and dots only; a bare domain may hold no colon.
  if (domain.size() > 2 && domain.front() == '[' && domain.back() == ']') {
    std::string_view literal = domain.substr(1, domain.size() - 2);
    if (literal.substr(0, 5) == "IPv6:") {
      literal.remove_prefix(5);
      return literal.find(':') != std::string_view::npos && IsHostName(literal);
    }
    for (char c : literal) {
      if ((c < '0' || c > '9') && c != '.') return false;
    }
    return !literal.empty();
  }
  return domain.find(':') == std::string_view::npos && IsHostName(domain);
}

Mailbox ParseMailbox(std::string_view text) {
  Mailbox box;
  for (unsigned char c : text) {
    // Any control character other than tab leaves the whole mailbox invalid with empty fields,
    // before any trimming.
    if ((c < 0x20 && c != '\t') || c == 0x7F) return box;  // a mailbox is one line of text
  }
  text = Trim(text);
  const auto lt = text.rfind('<');
  if (!text.empty() && text.back() == '>' && lt != std::string_view::npos) {
    box.address = std::string(text.substr(lt + 1, text.size() - lt - 2));
    const std::string_view display = Trim(text.substr(0, lt));
    box.display = IsQuoted(display) ? Unquote(display) : std::string(display);
  } else if (IsQuoted(text)) {
    box.address = Unquote(text);
    box.display = box.address;
  } else {
    box.address = std::string(text);
  }
  box.valid = IsAddrSpec(box.address);
  return box;
}

std::string FormatMailbox(const Mailbox& mailbox) {
  const std::string display = RepairUtf8(OneLine(mailbox.display));
  // A display name that is blank after cleaning gives the bare address; a plain ASCII one is
  // quoted, with '"' and '\' escaped.
  if (Trim(display).empty()) return mailbox.address;
  std::string phrase;
  if (IsPlainAscii(display)) {
    phrase = "\"";
    for (char c : display) {
      if (c == '"' || c == '\\') phrase += '\\';
      phrase += c;
    }
    phrase += '"';
  } else {
    phrase = EncodedWords(display);
  }
  return phrase + " <" + mailbox.address + ">";
}

std::string EncodedWords(std::string_view text) {
  const std::string valid = RepairUtf8(text);
  std::string out;
  constexpr std::size_t kChunk = 45;  // 60 base64 characters: each word stays within 75
  for (std::size_t i = 0; i < valid.size();) {
    std::size_t end = i;
    while (end < valid.size()) {
      const std::size_t len = SequenceAt(valid, end);
      // Grows the chunk by whole sequences while it stays within 45 bytes; RepairUtf8 left no
      // invalid sequence, so each step advances.
      if (end + len - i > kChunk) break;
      end += len;
    }
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + Base64(std::string_view(valid).substr(i, end - i)) + "?=";
    i = end;
  }
  return out;
}

std::string HeaderField(std::string_view name, std::string_view value) {
  const std::string line = OneLine(value);
  std::string field(name);
  field += ": ";
  // The 998-octet limit counts "Name: " too; a longer or non-ASCII value goes out as folded
  // encoded words instead.
  if (IsPlainAscii(line) && field.size() + line.size() <= 998) {
    field += line;
  } else {
    field += EncodedWords(line);
  }
  field += kCrLf;
  return field;
}

bool IsHeaderLine(std::string_view line) {
  const auto colon = line.find(':');
  // The first colon ends the name, so the name cannot contain one; a line with an empty name or no
  // colon is rejected.
  if (colon == 0 || colon == std::string_view::npos) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (c < 33 || c > 126) return false;
  }
  return line.find_first_of("\r\n") == std::string_view::npos;
}

std::string QuotedPrintable(std::string_view crlf_text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  std::size_t start = 0;
  while (start < crlf_text.size()) {
    auto end = crlf_text.find(kCrLf, start);
    const bool has_break = end != std::string_view::npos;
    if (!has_break) end = crlf_text.size();
    const std::string_view line = crlf_text.substr(start, end - start);
    std::string current;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(line[i]);
      const bool last = i + 1 == line.size();
      std::string piece;
      // Printable ASCII other than '=' passes, and so do blank and tab unless they end the line:
      // "café =" gives "caf=C3=A9 =3D".
      if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last)) {
        piece = static_cast<char>(c);
      } else {
        piece = {'=', kHex[c >> 4], kHex[c & 15]};
      }
      // A soft break ("=" and CR LF) goes before any piece that would push the line past 75
      // characters, so no line exceeds 76 and no =XX escape is split.
      if (current.size() + piece.size() > 75) {
        out += current + "=\r\n";
        current.clear();
      }
      current += piece;
    }
    out += current;
    if (has_break) out += kCrLf;
    // Steps past the CR LF; text without a final break ends with its last line, which then gets no
    // CR LF.
    start = has_break ? end + 2 : end;
  }
  return out;
}

bool Fits7bit(std::string_view crlf_text) {
  std::size_t line = 0;
  for (std::size_t i = 0; i < crlf_text.size(); ++i) {
    const auto c = static_cast<unsigned char>(crlf_text[i]);
    if (c == '\r' && i + 1 < crlf_text.size() && crlf_text[i + 1] == '\n') {
      line = 0;
      ++i;
      continue;
    }
    // A lone CR or LF, a NUL, or any byte of 0x80 and above rules out 7bit, and so does a 999th
    // octet on one line.
    if (c == 0 || c >= 0x80 || c == '\r' || c == '\n') return false;
    if (++line > 998) return false;
  }
  return true;
}

std::string MailDate(const LocalTime& t) {
  static constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  auto two = [](int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
  // The sign is written apart from the absolute offset: -90 minutes gives "-0130" and 60 gives
  // "+0100".
  const int offset = t.utc_offset_minutes < 0 ? -t.utc_offset_minutes : t.utc_offset_minutes;
  return std::string(kDays[t.Weekday()]) + ", " + two(t.day) + " " + kMonths[t.month - 1] + " " +
         std::to_string(t.year) + " " + two(t.hour) + ":" + two(t.minute) + ":" + two(t.second) + " " +
         (t.utc_offset_minutes < 0 ? "-" : "+") + two(offset / 60) + two(offset % 60);
}

}  // namespace report::mime
