#include "report/mail.h"

#include <curl/curl.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "platform/environment.h"
#include "report/mime.h"
#include "report/net.h"

namespace report {

namespace {

// Fields the component writes itself; an extra header line may not name them.
constexpr std::string_view kOwnFields[] = {"Date", "From", "To", "Cc", "Bcc", "Subject", "Message-ID",
                                           "MIME-Version", "Content-Type", "Content-Transfer-Encoding"};

std::vector<std::string> SplitList(const std::string& list) {
  std::vector<std::string> items;
  std::string item;
  auto flush = [&] {
    const auto first = item.find_first_not_of(" \t");
    if (first != std::string::npos) items.push_back(item.substr(first, item.find_last_not_of(" \t") - first + 1));
    item.clear();
  };
  for (char c : list) {
    if (c == ';' || c == ',') flush();
    else item += c;
  }
  flush();
  return items;
}

std::string RandomHex(int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device device;
  std::string out;
  for (int i = 0; i < digits; ++i) out += kHex[device() & 15];
  return out;
}

// A built message with its envelope.
struct Built {
  std::string text;
  std::string from;                 // envelope sender address
  std::vector<std::string> to;      // envelope recipients
  std::optional<ServerAddress> server;
  std::string problem;              // why it cannot be sent; empty when it can
};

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

struct MailComponent::Impl {
  // Members; the calling thread's alone.
  std::string sender, program_tag, server, subject, recipient, stamp, blind_copy, copy;
  std::vector<std::string> headers, body;
  bool blocking = false;
  std::function<void()> while_waiting;
  int option = 0;
  int action = 0;
  std::function<void()> done;
  int connect_ms = 30000;
  int total_ms = 120000;
  std::string trusted_certificates;
  NowFunction now = LocalNow;

  // Stage state, shared with a stage running in the background.
  mutable std::mutex mutex;
  std::condition_variable stage_ended;
  bool busy = false;
  bool event_pending = false;
  std::optional<Built> message;  // built and not yet sent
  std::string message_text;
  CURL* session = nullptr;       // the open session with the server, between delivery and close
  int last_error = 0;
  std::string last_error_text;
  std::thread worker;

  void Record(int number, std::string text) {
    std::lock_guard lock(mutex);
    last_error = number;
    last_error_text = std::move(text);
  }

  Built Compose() const;
  void Deliver(const Built& built);
  void Close();
  void Run(std::function<void()> stage);
};

Built MailComponent::Impl::Compose() const {
  Built built;
  const mime::Mailbox from = mime::ParseMailbox(sender);
  const mime::Mailbox to = mime::ParseMailbox(recipient);
  std::vector<mime::Mailbox> copies, blind;
  for (const auto& item : SplitList(copy)) copies.push_back(mime::ParseMailbox(item));
  for (const auto& item : SplitList(blind_copy)) blind.push_back(mime::ParseMailbox(item));
  built.server = ParseServer(server, 25);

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
  built.to.insert(built.to.begin(), to.address);

  const LocalTime t = now();
  std::string id_left;
  for (char c : stamp) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) id_left += c;
  }
  id_left += (id_left.empty() ? "" : ".") + RandomHex(16);
  const std::string id_right = from.valid ? from.address.substr(from.address.rfind('@') + 1) : "localhost";

  std::string text = mime::HeaderField("Date", mime::MailDate(t));
  if (from.valid) text += "From: " + mime::FormatMailbox(from) + "\r\n";
  if (to.valid) text += "To: " + mime::FormatMailbox(to) + "\r\n";
  std::string copy_line;
  for (const auto& box : copies) {
    if (box.valid) copy_line += (copy_line.empty() ? "" : ",\r\n ") + mime::FormatMailbox(box);
  }
  if (!copy_line.empty()) text += "Cc: " + copy_line + "\r\n";
  text += mime::HeaderField("Subject", subject);
  text += "Message-ID: <" + id_left + "@" + id_right + ">\r\n";
  for (const auto& line : headers) {
    if (line.empty()) continue;
    const auto colon = line.find(':');
    const auto value = line.find_first_not_of(" \t", colon + 1);
    text += mime::HeaderField(line.substr(0, colon), value == std::string::npos ? "" : line.substr(value));
  }

  std::string body_text;
  for (const auto& piece : body) body_text += piece;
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

void MailComponent::Impl::Deliver(const Built& built) {
  if (!built.problem.empty()) {
    Record(kMailErrAddress, built.problem);
    return;
  }
  EnsureCurl();
  if (session) {
    curl_easy_reset(session);  // keeps the open connection
  } else {
    session = curl_easy_init();
    if (!session) {
      Record(kMailErrDelivery, "No se pudo iniciar la conexión");
      return;
    }
  }
  const std::string url = "smtp://" + built.server->UrlHost() + ":" + std::to_string(built.server->port);
  const std::string mail_from = "<" + built.from + ">";
  curl_slist* recipients = nullptr;
  for (const auto& address : built.to) recipients = curl_slist_append(recipients, ("<" + address + ">").c_str());
  Upload upload{built.text};
  char error[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(session, CURLOPT_URL, url.c_str());
  curl_easy_setopt(session, CURLOPT_PROTOCOLS_STR, "smtp");
  curl_easy_setopt(session, CURLOPT_PROXY, "");  // the mail server is reached directly
  curl_easy_setopt(session, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
  // The server's certificate is checked against the machine's authorities and the maker's own.
  TrustAuthorities(session, trusted_certificates.empty() ? platform::RuntimeSetting("INSTALAR_CERTIFICADOS")
                                                         : trusted_certificates);
  curl_easy_setopt(session, CURLOPT_MAIL_FROM, mail_from.c_str());
  curl_easy_setopt(session, CURLOPT_MAIL_RCPT, recipients);
  curl_easy_setopt(session, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(session, CURLOPT_READFUNCTION, ReadUpload);
  curl_easy_setopt(session, CURLOPT_READDATA, &upload);
  curl_easy_setopt(session, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(built.text.size()));
  curl_easy_setopt(session, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(session, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect_ms));
  curl_easy_setopt(session, CURLOPT_TIMEOUT_MS, static_cast<long>(total_ms));
  curl_easy_setopt(session, CURLOPT_ERRORBUFFER, error);
  const CURLcode result = curl_easy_perform(session);
  curl_easy_setopt(session, CURLOPT_MAIL_RCPT, nullptr);
  curl_easy_setopt(session, CURLOPT_ERRORBUFFER, nullptr);
  curl_slist_free_all(recipients);
  if (result != CURLE_OK) {
    Record(kMailErrDelivery, *error ? error : curl_easy_strerror(result));
    curl_easy_cleanup(session);  // a broken session is not kept
    session = nullptr;
  }
}

void MailComponent::Impl::Close() {
  if (session) curl_easy_cleanup(session);  // says goodbye to the server
  session = nullptr;
  std::lock_guard lock(mutex);
  message.reset();
  message_text.clear();
}

void MailComponent::Impl::Run(std::function<void()> stage) {
  if (blocking && !while_waiting) {
    stage();
    return;
  }
  if (worker.joinable()) worker.join();
  {
    std::lock_guard lock(mutex);
    busy = true;
  }
  // A stage of blocking mode raises no completion event: its caller goes on itself.
  const bool raise_event = !blocking;
  worker = std::thread([this, raise_event, stage = std::move(stage)] {
    stage();
    std::lock_guard lock(mutex);
    busy = false;
    event_pending = raise_event;
    stage_ended.notify_all();
  });
  if (!blocking) return;
  // The server may keep any exchange waiting (libcurl waits for some replies inside a single
  // call), so the window is let work here, on the calling thread, until the stage has ended.
  std::unique_lock lock(mutex);
  while (busy) {
    if (stage_ended.wait_for(lock, std::chrono::milliseconds(platform::kResponsiveSliceMs),
                             [this] { return !busy; })) {
      break;
    }
    lock.unlock();
    while_waiting();
    lock.lock();
  }
  lock.unlock();
  worker.join();
}

MailComponent::MailComponent() : impl_(std::make_unique<Impl>()) {}

MailComponent::~MailComponent() {
  if (impl_->worker.joinable()) impl_->worker.join();
  if (impl_->session) curl_easy_cleanup(impl_->session);
}

void MailComponent::Set(int member, const std::string& value) { Set(member, 0, value); }

void MailComponent::Set(int member, int index, const std::string& value) {
  Impl& m = *impl_;
  auto place = [&](std::vector<std::string>& list) {
    if (index < 0 || index > static_cast<int>(list.size())) platform::Raise(platform::kErrInvalidPropertyValue);
    if (index == static_cast<int>(list.size())) list.push_back(value);
    else list[index] = value;
  };
  switch (member) {
    case kMailSender: m.sender = value; break;
    case kMailProgramTag: m.program_tag = value; break;
    case kMailServer: m.server = value; break;
    case kMailSubject: m.subject = value; break;
    case kMailRecipient: m.recipient = value; break;
    case kMailStamp: m.stamp = value; break;
    case kMailBlindCopy: m.blind_copy = value; break;
    case kMailCopy: m.copy = value; break;
    case kMailHeaderCount: {
      if (value.empty() || value.size() > 4 || value.find_first_not_of("0123456789") != std::string::npos) {
        platform::Raise(platform::kErrInvalidPropertyValue);
      }
      m.headers.resize(std::stoul(value));
      break;
    }
    case kMailHeaders: {
      if (!value.empty()) {
        if (!mime::IsHeaderLine(value)) platform::Raise(platform::kErrInvalidPropertyValue);
        const std::string name = value.substr(0, value.find(':'));
        for (auto own : kOwnFields) {
          if (platform::EqualNoCase(name, own)) platform::Raise(platform::kErrInvalidPropertyValue);
        }
      }
      place(m.headers);
      break;
    }
    case kMailBody: place(m.body); break;
    default: platform::Raise(platform::kErrInvalidPropertyValue);
  }
}

std::string MailComponent::Get(int member, int index) const {
  const Impl& m = *impl_;
  auto at = [&](const std::vector<std::string>& list) {
    if (index < 0 || index >= static_cast<int>(list.size())) platform::Raise(platform::kErrInvalidPropertyValue);
    return list[index];
  };
  switch (member) {
    case kMailSender: return m.sender;
    case kMailProgramTag: return m.program_tag;
    case kMailServer: return m.server;
    case kMailSubject: return m.subject;
    case kMailRecipient: return m.recipient;
    case kMailStamp: return m.stamp;
    case kMailBlindCopy: return m.blind_copy;
    case kMailCopy: return m.copy;
    case kMailHeaderCount: return std::to_string(m.headers.size());
    case kMailHeaders: return at(m.headers);
    case kMailBody: return at(m.body);
    default: platform::Raise(platform::kErrInvalidPropertyValue);
  }
}

int MailComponent::HeaderCount() const { return static_cast<int>(impl_->headers.size()); }
int MailComponent::BodyCount() const { return static_cast<int>(impl_->body.size()); }
void MailComponent::SetBlocking(bool blocking) { impl_->blocking = blocking; }
void MailComponent::SetWhileWaiting(std::function<void()> while_waiting) {
  impl_->while_waiting = std::move(while_waiting);
}
bool MailComponent::Blocking() const { return impl_->blocking; }
void MailComponent::SetOption(int option) { impl_->option = option; }
int MailComponent::Option() const { return impl_->option; }
int MailComponent::Action() const { return impl_->action; }
void MailComponent::SetDoneHandler(std::function<void()> handler) { impl_->done = std::move(handler); }
void MailComponent::SetTimeouts(int connect_ms, int total_ms) {
  impl_->connect_ms = connect_ms;
  impl_->total_ms = total_ms;
}
void MailComponent::SetTrustedCertificates(const std::string& pem_file) {
  impl_->trusted_certificates = pem_file;
}
void MailComponent::SetClock(NowFunction now) { impl_->now = std::move(now); }

void MailComponent::SetAction(int action) {
  Impl& m = *impl_;
  if (action != kMailCompose && action != kMailDeliver && action != kMailClose) {
    platform::Raise(platform::kErrInvalidPropertyValue);
  }
  std::unique_lock lock(m.mutex);
  if (m.busy) platform::Raise(kMailErrBusy, "Ya hay una operación en curso");
  m.action = action;
  switch (action) {
    case kMailCompose: {
      lock.unlock();
      Built built = m.Compose();
      lock.lock();
      m.last_error = built.problem.empty() ? 0 : kMailErrAddress;
      m.last_error_text = built.problem;
      m.message_text = built.text;
      m.message = std::move(built);
      lock.unlock();
      m.Run([] {});
      break;
    }
    case kMailDeliver: {
      if (!m.message) platform::Raise(kMailErrNoMessage, "No hay ningún mensaje preparado");
      auto built = std::make_shared<Built>(std::move(*m.message));
      m.message.reset();  // a message is sent once
      m.last_error = 0;
      m.last_error_text.clear();
      lock.unlock();
      m.Run([&m, built] { m.Deliver(*built); });
      break;
    }
    case kMailClose:
      lock.unlock();
      m.Run([&m] { m.Close(); });
      break;
  }
}

void MailComponent::DispatchEvents() {
  Impl& m = *impl_;
  {
    std::lock_guard lock(m.mutex);
    if (!m.event_pending || m.busy) return;
    m.event_pending = false;
  }
  if (m.worker.joinable()) m.worker.join();
  if (m.done) m.done();
}

bool MailComponent::Busy() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->busy;
}

int MailComponent::LastError() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->last_error;
}

std::string MailComponent::LastErrorText() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->last_error_text;
}

std::string MailComponent::Message() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->message_text;
}

}  // namespace report
