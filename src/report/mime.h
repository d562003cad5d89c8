// The pieces of an Internet mail message: addresses, header fields, body encodings, dates.
#pragma once

#include <string>
#include <string_view>

#include "report/regional.h"

namespace report::mime {

bool IsValidUtf8(std::string_view text);
// Invalid UTF-8 sequences become U+FFFD.
std::string RepairUtf8(std::string_view text);

// Every line end (CR LF, a lone CR, a lone LF) as CR LF.
std::string CrLfLines(std::string_view text);

// A mailbox: "addr", "Name <addr>", "\"Name\" <addr>", or a quoted "\"addr\"", whose text is then
// both the display name and the address.
struct Mailbox {
  std::string display;
  std::string address;
  bool valid = false;
};
Mailbox ParseMailbox(std::string_view text);

// local@domain with an atom or dot-atom local part and a host name or address literal domain;
// no blanks, quotes, angle brackets or control characters.
bool IsAddrSpec(std::string_view address);

// A mailbox as a header value: the address alone, or the display name (quoted, or encoded when it
// is not plain ASCII) followed by the address in angle brackets.
std::string FormatMailbox(const Mailbox& mailbox);

// One header field "Name: value" with CR LF; line breaks and control characters of the value
// become blanks, and a value that is not plain ASCII, or too long for one line, is sent as
// folded UTF-8 encoded words.
std::string HeaderField(std::string_view name, std::string_view value);

// Encoded words (=?UTF-8?B?...?=) for a text, folded with CR LF and a blank between them.
std::string EncodedWords(std::string_view text);

// A header line from a caller ("Name: value"): a field name of printable characters without a
// colon, then a colon. False for anything else, also when it holds a CR or LF.
bool IsHeaderLine(std::string_view line);

// Quoted-printable form of a text whose lines end in CR LF.
std::string QuotedPrintable(std::string_view crlf_text);

// True when a CR LF text can travel as 7bit: US-ASCII only, no NUL, no CR or LF outside a line
// break and no line over 998 octets.
bool Fits7bit(std::string_view crlf_text);

// "Wed, 05 Mar 2025 10:00:07 +0100".
std::string MailDate(const LocalTime& t);

}  // namespace report::mime
