#include "report/mail_sender.h"

#include <curl/curl.h>

#include "platform/environment.h"
#include "report/net.h"

namespace report {

namespace {

// The value of INSTALAR_SMTP_TLS that forbids sending in clear.
constexpr const char* kTlsRequired = "obligatorio";

struct Upload {
  std::string_view data;
  std::size_t pos = 0;
};

std::size_t ReadUpload(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* upload = static_cast<Upload*>(user);
  const std::size_t n = std::min(size * count, upload->data.size() - upload->pos);
  upload->data.copy(buffer, n, upload->pos);
  upload->pos += n;
  return n;
}

}  // namespace

std::optional<std::string> SmtpSession::Send(const ComposedMail& mail, const SendLimits& limits) {
  EnsureCurl();
  if (curl_) {
    curl_easy_reset(curl_);  // keeps the open connection
  } else {
    curl_ = curl_easy_init();
    if (!curl_) {
      return "No se pudo iniciar la conexión";
    }
  }
  const std::string url = "smtp://" + mail.server->UrlHost() + ":" + std::to_string(mail.server->port);
  const std::string mail_from = "<" + mail.from + ">";
  curl_slist* recipients = nullptr;
  for (const auto& address : mail.to) recipients = curl_slist_append(recipients, ("<" + address + ">").c_str());
  Upload upload{mail.text};
  char error[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "smtp");
  curl_easy_setopt(curl_, CURLOPT_PROXY, "");  // the mail server is reached directly
  // Secure whenever the server offers it; with the setting, never in clear: a server (or someone
  // between) that offers no STARTTLS gets nothing.
  const bool required = platform::RuntimeSetting("INSTALAR_SMTP_TLS") == kTlsRequired;
  curl_easy_setopt(curl_, CURLOPT_USE_SSL, static_cast<long>(required ? CURLUSESSL_ALL : CURLUSESSL_TRY));
  // The server's certificate is checked against the machine's authorities and the maker's own.
  TrustAuthorities(curl_, limits.trusted_certificates.empty() ? platform::RuntimeSetting("INSTALAR_CERTIFICADOS")
                                                           : limits.trusted_certificates);
  curl_easy_setopt(curl_, CURLOPT_MAIL_FROM, mail_from.c_str());
  curl_easy_setopt(curl_, CURLOPT_MAIL_RCPT, recipients);
  curl_easy_setopt(curl_, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl_, CURLOPT_READFUNCTION, ReadUpload);
  curl_easy_setopt(curl_, CURLOPT_READDATA, &upload);
  curl_easy_setopt(curl_, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(mail.text.size()));
  curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_ms));
  curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total_ms));
  curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, error);
  const CURLcode result = curl_easy_perform(curl_);
  curl_easy_setopt(curl_, CURLOPT_MAIL_RCPT, nullptr);
  curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, nullptr);
  curl_slist_free_all(recipients);
  if (result != CURLE_OK) {
    Close();  // a broken session is not kept
    if (result == CURLE_USE_SSL_FAILED && required)
      return std::string("el servidor de correo no ofrece una conexión segura (STARTTLS) y INSTALAR_SMTP_TLS la exige; "
                         "no se envía nada");
    return std::string(*error ? error : curl_easy_strerror(result));
  }
  return std::nullopt;
}

void SmtpSession::Close() {
  if (curl_) curl_easy_cleanup(curl_);  // says goodbye to the server
  curl_ = nullptr;
}

}  // namespace report
