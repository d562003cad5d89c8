// The report mail as the mail component builds it from its members: the message text and its
// envelope, or why it cannot be sent.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/net.h"
#include "report/regional.h"

namespace report {

// The members a message is built from.
struct MailFields {
  std::string sender;      // "addr", "\"addr\"" or "Name <addr>"
  std::string server;      // host[:port]
  std::string subject;
  std::string recipient;   // "addr" or "Name <addr>"
  std::string stamp;       // starts the Message-ID
  std::string blind_copy;  // further recipients, separated by ";" or ","
  std::string copy;        // further recipients named in a Cc line
  std::vector<std::string> headers;  // extra "Name: value" lines; empty ones are skipped
  std::vector<std::string> body;     // joined as they are
};

// A built message with its envelope.
struct ComposedMail {
  std::string text;
  std::string from;             // envelope sender address
  std::vector<std::string> to;  // envelope recipients
  std::optional<ServerAddress> server;
  std::string problem;          // why it cannot be sent; empty when it can
};

// The message of `fields`, dated `now`. The body travels 7-bit clean: quoted-printable when it
// holds anything but short lines of US-ASCII.
ComposedMail ComposeMail(const MailFields& fields, const LocalTime& now);

// True for the header fields the composer writes itself, which an extra header line may not name.
bool IsOwnField(std::string_view name);

}  // namespace report
