// One session with a mail server: a composed message goes out over it, and the session stays
// open for the next one until it is closed (which says goodbye to the server).
#pragma once

#include <optional>
#include <string>

#include "report/mail_composer.h"

namespace report {

struct SendLimits {
  int connect_ms = 30000;
  int total_ms = 120000;
  std::string trusted_certificates;  // PEM file of further authorities; empty for none
};

class SmtpSession {
 public:
  SmtpSession() = default;
  ~SmtpSession() { Close(); }
  SmtpSession(const SmtpSession&) = delete;
  SmtpSession& operator=(const SmtpSession&) = delete;

  // Sends a message that has no problem; nothing when the server took it, otherwise why not. A
  // server offering STARTTLS is spoken to securely, and only when its certificate checks out;
  // with INSTALAR_SMTP_TLS=obligatorio nothing goes to a server that offers no STARTTLS.
  std::optional<std::string> Send(const ComposedMail& mail, const SendLimits& limits);
  void Close();

 private:
  void* curl_ = nullptr;  // libcurl's handle, which keeps the connection between messages
};

}  // namespace report
