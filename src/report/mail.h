// The SMTP mail component of the main window (Mail1): message members addressed by id, a
// blocking-mode switch, a numeric option, an action property whose assignment starts a stage,
// and a completion event.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "report/regional.h"

namespace report {

// Member ids.
enum MailMember : int {
  kMailSender = 15,       // sender mailbox: "addr", "\"addr\"" or "Name <addr>"
  kMailProgramTag = 17,   // tag of the sending program; kept, never sent
  kMailHeaderCount = 19,  // number of extra header lines (setting it shortens or lengthens the list)
  kMailServer = 20,       // mail server, host[:port], port 25 unless given
  kMailSubject = 28,
  kMailRecipient = 30,    // "addr" or "Name <addr>"
  kMailStamp = 35,        // the message's stamp; it starts the Message-ID
  kMailBlindCopy = 36,    // further recipients not named in the message, separated by ";" or ","
  kMailCopy = 37,         // further recipients named in a Cc line, separated by ";" or ","
  kMailHeaders = 59,      // extra header lines "Name: value", by position
  kMailBody = 61,         // body text by position; the pieces are joined as they are
};

// Action codes: what an assignment to the action property starts.
enum MailAction : int {
  kMailCompose = 3,   // build the message from the members
  kMailClose = 8,     // end the session with the server and drop the message
  kMailDeliver = 15,  // send the built message once
};

// Error numbers the component raises or records.
enum MailError : int {
  kMailErrBusy = 30001,       // a stage is still running (non-blocking mode)
  kMailErrNoMessage = 30002,  // deliver without a built message
  kMailErrAddress = 30003,    // sender, recipient or server not valid: nothing sent
  kMailErrDelivery = 30004,   // the server could not be reached or refused the message
};

class MailComponent {
 public:
  MailComponent();
  // Waits for a running stage and ends an open session.
  ~MailComponent();
  MailComponent(const MailComponent&) = delete;
  MailComponent& operator=(const MailComponent&) = delete;

  // Members by id. Plain members ignore an index; the header lines (59) and the body (61) take a
  // position from 0 to their current count (the count appends). Raises 380 for an unknown id, a
  // position out of range, or a header line that is not "Name: value" on one line or names a
  // field the component writes itself.
  void Set(int member, const std::string& value);
  void Set(int member, int index, const std::string& value);
  std::string Get(int member, int index = 0) const;
  int HeaderCount() const;
  int BodyCount() const;

  void SetBlocking(bool blocking);
  bool Blocking() const;
  // Called again and again while a stage of blocking mode waits for the server (the window's
  // message pump), so that the window stays drawn and answering; may be empty. The stage then
  // runs beside the calling thread, which only pumps until it has ended.
  void SetWhileWaiting(std::function<void()> while_waiting);
  void SetOption(int option);  // option flags of the caller, kept with the component
  int Option() const;

  // Starts a stage. In blocking mode the stage has ended when this returns, and no completion
  // event is raised (the caller goes on itself). Otherwise the stage runs in the background and
  // the completion event comes through DispatchEvents. Raises 380 for an unknown code,
  // kMailErrBusy while a stage runs and kMailErrNoMessage for a delivery without a built message.
  // A delivery that fails is not raised: it is recorded in LastError, and the message counts as
  // sent (it is never sent twice).
  void SetAction(int action);
  int Action() const;

  // The completion event.
  void SetDoneHandler(std::function<void()> handler);
  // Raises the completion event of a finished background stage on the calling thread.
  void DispatchEvents();
  bool Busy() const;

  // The outcome of the last stage: 0, or one of the MailError numbers with a description.
  int LastError() const;
  std::string LastErrorText() const;
  // The message as built by the last compose (empty before, and after close).
  std::string Message() const;

  // Time bounds of a delivery.
  void SetTimeouts(int connect_ms, int total_ms);
  // Authorities (a PEM file) that vouch for a mail server offering STARTTLS besides the
  // machine's own; empty for the setting INSTALAR_CERTIFICADOS. A server whose certificate does
  // not check out gets nothing.
  void SetTrustedCertificates(const std::string& pem_file);
  // Where the Date line and the Message-ID take the time from.
  void SetClock(NowFunction now);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace report
