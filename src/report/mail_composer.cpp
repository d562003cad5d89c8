/*
 * Turns the component's members into a ready message and its SMTP envelope. Addresses are parsed
 * and checked, the Message-ID is made from the stamp and random hex digits, and header and body
 * are put together with the mime helpers. A failed check never stops the build; it only fills the
 * problem text.
 */
#include "report/mail_composer.h"

#include <random>

#include "platform/text.h"
#include "report/mime.h"

namespace report {

namespace {

// Fields the composer writes itself.
constexpr std::string_view kOwnFields[] = {"Date", "From", "To", "Cc", "Bcc", "Subject", "Message-ID",
                                           "MIME-Version", "Content-Type", "Content-Transfer-Encoding"};

// Splits on each ';' and ',' and trims blanks and tabs, dropping empty items: "a@x; b@y,," gives
// two.
std::vector<std::string> SplitList(const std::string& list) {
  std::vector<std::string> items;
  std::string item;
  auto flush = [&] {
    const std::string_view trimmed = platform::Trim(item, " \t");
    if (!trimmed.empty()) items.emplace_back(trimmed);
    item.clear();
  };
  for (char c : list) {
    if (c == ';' || c == ',') flush();
    else item += c;
  }
  flush();
  return items;
}

// Each digit takes the low four bits of a fresh random_device draw, so 16 digits carry 64 random
// bits.
std::string RandomHex(int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device device;
  std::string out;
  for (int i = 0; i < digits; ++i) out += kHex[device() & 15];
  return out;
}

}  // namespace

ComposedMail ComposeMail(const MailFields& fields, const LocalTime& t) {
  ComposedMail built;
  const mime::Mailbox from = mime::ParseMailbox(fields.sender);
  const mime::Mailbox to = mime::ParseMailbox(fields.recipient);
  std::vector<mime::Mailbox> copies, blind;
  for (const auto& item : SplitList(fields.copy)) copies.push_back(mime::ParseMailbox(item));
  for (const auto& item : SplitList(fields.blind_copy)) blind.push_back(mime::ParseMailbox(item));
  built.server = ParseServer(fields.server, 25);

  // Later checks overwrite earlier ones, so when several fail the problem names the last: a bad
  // server wins over a bad recipient, which wins over a bad sender.
  if (!from.valid) built.problem = "Remitente no válido";
  if (!to.valid) built.problem = "Destinatario no válido";
  for (const auto* list : {&copies, &blind}) {
    for (const auto& box : *list) {
      if (!box.valid) built.problem = "Destinatario no válido";
      built.to.push_back(box.address);
    }
  }
  if (!built.server) built.problem = "Servidor de correo no válido";
  built.from = from.address;
  // The main recipient goes first, ahead of the Cc and then the Bcc addresses; those stay in the
  // envelope even when invalid, with the problem text set.
  built.to.insert(built.to.begin(), to.address);

  std::string id_left;
  // Only ASCII letters and digits of the stamp are kept: stamp "R-12/3" with random digits d gives
  // "R123.d", and an empty result leaves just d.
  for (char c : fields.stamp) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) id_left += c;
  }
  id_left += (id_left.empty() ? "" : ".") + RandomHex(16);
  // The sender's domain after its last '@', or "localhost" when the sender did not parse.
  const std::string id_right = from.valid ? from.address.substr(from.address.rfind('@') + 1) : "localhost";

  std::string text = mime::HeaderField("Date", mime::MailDate(t));
  if (from.valid) text += "From: " + mime::FormatMailbox(from) + "\r\n";
  if (to.valid) text += "To: " + mime::FormatMailbox(to) + "\r\n";
  std::string copy_line;
  for (const auto& box : copies) {
    if (box.valid) copy_line += (copy_line.empty() ? "" : ",\r\n ") + mime::FormatMailbox(box);
  }
  if (!copy_line.empty()) text += "Cc: " + copy_line + "\r\n";
  text += mime::HeaderField("Subject", fields.subject);
  text += "Message-ID: <" + id_left + "@" + id_right + ">\r\n";
  // Blind-copy addresses appear in no header line, only in the envelope. Each extra line's name is
  // the text before its first colon, and its value starts at the first non-blank after it.
  for (const auto& line : fields.headers) {
    if (line.empty()) continue;
    const auto colon = line.find(':');
    const auto value = line.find_first_not_of(" \t", colon + 1);
    text += mime::HeaderField(line.substr(0, colon), value == std::string::npos ? "" : line.substr(value));
  }

  std::string body_text;
  for (const auto& piece : fields.body) body_text += piece;
  // Bad UTF-8 becomes U+FFFD and every line end becomes CR LF; the last line then gets its own CR
  // LF.
  body_text = mime::CrLfLines(mime::RepairUtf8(body_text));
  if (!body_text.empty() && !body_text.ends_with("\r\n")) body_text += "\r\n";
  // Sent 7-bit clean: a server that takes no 8-bit data gets the accented text encoded.
  const bool plain = mime::Fits7bit(body_text);
  text += "MIME-Version: 1.0\r\n";
  text += "Content-Type: text/plain; charset=UTF-8\r\n";
  text += plain ? "Content-Transfer-Encoding: 7bit\r\n" : "Content-Transfer-Encoding: quoted-printable\r\n";
  text += "\r\n";
  text += plain ? body_text : mime::QuotedPrintable(body_text);
  built.text = std::move(text);
  return built;
}

// Compares without regard to case, so "message-id" also counts as the composer's own.
bool IsOwnField(std::string_view name) {
  for (auto own : kOwnFields) {
    if (platform::EqualNoCase(name, own)) return true;
  }
  return false;
}

}  // namespace report
