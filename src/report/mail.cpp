// The mail component: its member store and the stages an action starts (compose, deliver,
// close), run on the calling thread or beside it while the window keeps working.
#include "report/mail.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/errors.h"
#include "report/mail_composer.h"
#include "report/mail_sender.h"
#include "report/mime.h"

namespace report {

// Holds the members a caller sets and the state a stage shares with its worker; fields above the
// mutex are used only on the calling thread, those below it under the mutex.
struct MailComponent::Impl {
  // Members; the calling thread's alone.
  MailFields fields;
  std::string program_tag;  // kept, never sent
  bool blocking = false;
  // Called repeatedly on the calling thread while a blocking stage runs; without it a blocking
  // stage runs inline.
  std::function<void()> while_waiting;
  int option = 0;
  int action = 0;
  std::function<void()> done;
  SendLimits limits;
  NowFunction now = LocalNow;

  // Stage state, shared with a stage running in the background.
  mutable std::mutex mutex;
  std::condition_variable stage_ended;
  // True from just before a worker starts until its stage has ended; SetAction refuses a new
  // action while it holds.
  bool busy = false;
  // Set by a non-blocking stage when it ends, and consumed by DispatchEvents, which then calls
  // done.
  bool event_pending = false;
  std::optional<ComposedMail> message;  // built and not yet sent
  std::string message_text;
  SmtpSession session;  // open between a delivery and the close
  int last_error = 0;
  std::string last_error_text;
  // The last stage's thread; it is joined before the next one starts, on dispatch and on
  // destruction.
  std::thread worker;

  void Record(int number, std::string text) {
    std::lock_guard lock(mutex);
    last_error = number;
    last_error_text = std::move(text);
  }

  void Deliver(const ComposedMail& mail);
  void Close();
  void Run(std::function<void()> stage);
};

// A composed mail that carries an address problem is recorded as kMailErrAddress and never reaches
// the session; otherwise a failure text from Send becomes kMailErrDelivery.
void MailComponent::Impl::Deliver(const ComposedMail& mail) {
  if (!mail.problem.empty()) {
    Record(kMailErrAddress, mail.problem);
    return;
  }
  if (auto failure = session.Send(mail, limits)) Record(kMailErrDelivery, std::move(*failure));
}

// Closes the session first, outside the mutex, then drops any message still waiting to be sent and
// its text.
void MailComponent::Impl::Close() {
  session.Close();
  std::lock_guard lock(mutex);
  message.reset();
  message_text.clear();
}

void MailComponent::Impl::Run(std::function<void()> stage) {
  // Without a callback to keep the window working, a blocking stage simply runs here: no busy
  // flag, no thread and no event.
  if (blocking && !while_waiting) {
    stage();
    return;
  }
  if (worker.joinable()) worker.join();
  {
    std::lock_guard lock(mutex);
    // Busy is set before the thread exists, so Busy() and SetAction see the stage at once, even
    // before it starts.
    busy = true;
  }
  // A stage of blocking mode raises no completion event: its caller goes on itself.
  const bool raise_event = !blocking;
  worker = std::thread([this, raise_event, stage = std::move(stage)] {
    stage();
    std::lock_guard lock(mutex);
    busy = false;
    // Assigned, not combined: a blocking stage also clears an event still pending from an earlier
    // stage.
    event_pending = raise_event;
    stage_ended.notify_all();
  });
  if (!blocking) return;
  // The server may keep any exchange waiting (libcurl waits for some replies inside a single
  // call), so the window is let work here, on the calling thread, until the stage has ended.
  std::unique_lock lock(mutex);
  while (busy) {
    // Waits one slice at most; on timeout the lock is dropped while while_waiting runs, so the
    // worker can take it to finish.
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
  // A stage still running is waited for before the Impl, which its thread uses, is destroyed.
  if (impl_->worker.joinable()) impl_->worker.join();
}

void MailComponent::Set(int member, const std::string& value) { Set(member, 0, value); }

void MailComponent::Set(int member, int index, const std::string& value) {
  Impl& m = *impl_;
  // An index equal to the size appends, so lists grow one entry at a time; a negative index or one
  // beyond the size raises.
  auto place = [&](std::vector<std::string>& list) {
    if (index < 0 || index > static_cast<int>(list.size())) platform::Raise(platform::kErrInvalidPropertyValue);
    if (index == static_cast<int>(list.size())) list.push_back(value);
    else list[index] = value;
  };
  switch (member) {
    case kMailSender: m.fields.sender = value; break;
    case kMailProgramTag: m.program_tag = value; break;
    case kMailServer: m.fields.server = value; break;
    case kMailSubject: m.fields.subject = value; break;
    case kMailRecipient: m.fields.recipient = value; break;
    case kMailStamp: m.fields.stamp = value; break;
    case kMailBlindCopy: m.fields.blind_copy = value; break;
    case kMailCopy: m.fields.copy = value; break;
    case kMailHeaderCount: {
      // One to four digits only, so the count stays within 0..9999 and stoul cannot throw;
      // resizing drops trailing headers or adds empty ones.
      if (value.empty() || value.size() > 4 || value.find_first_not_of("0123456789") != std::string::npos) {
        platform::Raise(platform::kErrInvalidPropertyValue);
      }
      m.fields.headers.resize(std::stoul(value));
      break;
    }
    case kMailHeaders: {
      // An empty header is accepted as is; any other must be a header line whose name before the
      // first colon fails IsOwnField.
      if (!value.empty()) {
        if (!mime::IsHeaderLine(value)) platform::Raise(platform::kErrInvalidPropertyValue);
        const std::string name = value.substr(0, value.find(':'));
        if (IsOwnField(name)) platform::Raise(platform::kErrInvalidPropertyValue);
      }
      place(m.fields.headers);
      break;
    }
    case kMailBody: place(m.fields.body); break;
    default: platform::Raise(platform::kErrInvalidPropertyValue);
  }
}

std::string MailComponent::Get(int member, int index) const {
  const Impl& m = *impl_;
  auto at = [&](const std::vector<std::string>& list) {
    // Unlike Set, reading requires an existing entry; scalar members ignore the index.
    if (index < 0 || index >= static_cast<int>(list.size())) platform::Raise(platform::kErrInvalidPropertyValue);
    return list[index];
  };
  switch (member) {
    case kMailSender: return m.fields.sender;
    case kMailProgramTag: return m.program_tag;
    case kMailServer: return m.fields.server;
    case kMailSubject: return m.fields.subject;
    case kMailRecipient: return m.fields.recipient;
    case kMailStamp: return m.fields.stamp;
    case kMailBlindCopy: return m.fields.blind_copy;
    case kMailCopy: return m.fields.copy;
    case kMailHeaderCount: return std::to_string(m.fields.headers.size());
    case kMailHeaders: return at(m.fields.headers);
    case kMailBody: return at(m.fields.body);
    default: platform::Raise(platform::kErrInvalidPropertyValue);
  }
}

int MailComponent::HeaderCount() const { return static_cast<int>(impl_->fields.headers.size()); }
int MailComponent::BodyCount() const { return static_cast<int>(impl_->fields.body.size()); }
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
  impl_->limits.connect_ms = connect_ms;
  impl_->limits.total_ms = total_ms;
}
void MailComponent::SetTrustedCertificates(const std::string& pem_file) {
  impl_->limits.trusted_certificates = pem_file;
}
void MailComponent::SetClock(NowFunction now) { impl_->now = std::move(now); }

void MailComponent::SetAction(int action) {
  Impl& m = *impl_;
  // The action is checked before the lock, and an unknown one raises without changing Action().
  if (action != kMailCompose && action != kMailDeliver && action != kMailClose) {
    platform::Raise(platform::kErrInvalidPropertyValue);
  }
  std::unique_lock lock(m.mutex);
  if (m.busy) platform::Raise(kMailErrBusy, "Ya hay una operación en curso");
  m.action = action;
  switch (action) {
    case kMailCompose: {
      lock.unlock();
      // Composition runs on the calling thread in every mode, with the mutex released; the empty
      // stage only gives compose the same completion path as other actions.
      ComposedMail built = ComposeMail(m.fields, m.now());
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
      // Held in a shared pointer so the copyable stage function can carry it; the slot is emptied,
      // so a second deliver raises kMailErrNoMessage until the next compose.
      auto built = std::make_shared<ComposedMail>(std::move(*m.message));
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
    // Nothing is dispatched while a stage runs or when no event waits; done then runs on the
    // calling thread after the worker is joined.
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
