// The mail component on its own: members, stages and events, and what it lets into a message.
#include "report/mail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include "kit/eventually.h"
#include "kit/loopback.h"
#include "kit/scoped_env.h"
#include "platform/errors.h"
#include "report/mime.h"
#include "report/net.h"

namespace {

using testkit::LoopbackServer;

// Sets every member a compose needs, a fixed clock so the message date never varies, and both
// timeouts; tests that set a member after Fill replace its value.
void Fill(report::MailComponent& mail, const std::string& server) {
  mail.Set(report::kMailServer, server);
  mail.Set(report::kMailSender, "Instalaciones <instalaciones@example.test>");
  mail.Set(report::kMailRecipient, "soporte@example.test");
  mail.Set(report::kMailSubject, "Prueba");
  mail.Set(report::kMailBody, 0, "línea\r\n");
  mail.SetClock([] { return report::LocalTime{2025, 3, 5, 10, 0, 7}; });
  mail.SetTimeouts(5000, 10000);
}

// With blocking off, SetAction returns before its stage ends; the test pumps DispatchEvents every
// 5 ms for up to 20 s until the done handler has added an event.
TEST(MailComponent, OutsideBlockingModeStagesEndWithTheCompletionEvent) {
  LoopbackServer server({"smtp"});
  report::MailComponent mail;
  Fill(mail, server.Setting());
  std::vector<int> events;  // the action each completion event followed
  // Reading Action inside the handler records which stage each completion event belongs to.
  mail.SetDoneHandler([&] { events.push_back(mail.Action()); });
  mail.SetBlocking(false);
  ASSERT_FALSE(mail.Blocking());

  for (int action : {report::kMailCompose, report::kMailDeliver, report::kMailClose}) {
    // The count taken before each action makes the wait end on this action's event, not on an
    // earlier one.
    const std::size_t before = events.size();
    mail.SetAction(action);
    ASSERT_TRUE(testkit::Eventually(
        [&] {
          mail.DispatchEvents();
          return events.size() != before;
        },
        std::chrono::seconds(20), std::chrono::milliseconds(5)))
        << "no event after action " << action;
  }

  // Exactly one event per stage, in the order the actions were set.
  EXPECT_EQ(events, (std::vector<int>{report::kMailCompose, report::kMailDeliver, report::kMailClose}));
  EXPECT_EQ(mail.LastError(), 0) << mail.LastErrorText();
  ASSERT_EQ(server.Mails().size(), 1u);
  EXPECT_EQ(server.Mails()[0].Field("body"), "línea\r\n");
  EXPECT_EQ(server.Mails()[0].Field("from.display"), "Instalaciones");
}

// In blocking mode each SetAction finishes before returning. After one delivery there is no
// message left, so a second Deliver throws kMailErrNoMessage instead of sending again, and the
// server still holds one mail after Close.
TEST(MailComponent, MessageIsDeliveredOnlyOnce) {
  LoopbackServer server({"smtp"});
  report::MailComponent mail;
  Fill(mail, server.Setting());
  mail.SetBlocking(true);
  mail.SetAction(report::kMailCompose);
  mail.SetAction(report::kMailDeliver);

  try {
    mail.SetAction(report::kMailDeliver);
    ADD_FAILURE() << "a second delivery was accepted";
  } catch (const platform::RuntimeError& e) {
    EXPECT_EQ(e.number(), report::kMailErrNoMessage);
  }
  mail.SetAction(report::kMailClose);
  EXPECT_EQ(server.Mails().size(), 1u);
}

TEST(MailComponent, UsesStartTlsWhenTheServerOffersIt) {
  const std::string tls = REPORT_TLS_FOLDER;
  LoopbackServer server({"smtp-tls", tls + "/cert.pem", tls + "/key.pem"});
  // One server serves both runs: the first trusts its certificate through SetTrustedCertificates,
  // the second trusts nothing and must fail.
  for (bool trusted : {true, false}) {
    SCOPED_TRACE(trusted ? "trusted certificate" : "unknown certificate");
    // Mails are counted before each run because the server keeps those of earlier runs.
    const std::size_t before = server.Mails().size();
    report::MailComponent mail;
    Fill(mail, server.NamedSetting());
    if (trusted) mail.SetTrustedCertificates(tls + "/cert.pem");
    mail.SetBlocking(true);
    for (int action : {report::kMailCompose, report::kMailDeliver, report::kMailClose}) mail.SetAction(action);

    const auto mails = server.Mails();
    if (trusted) {
      EXPECT_EQ(mail.LastError(), 0) << mail.LastErrorText();
      ASSERT_EQ(mails.size(), before + 1);
      EXPECT_EQ(mails.back().Field("tls"), "yes");
    } else {
      // Never sent in clear to a server that offered a secure channel it could not prove.
      EXPECT_EQ(mail.LastError(), report::kMailErrDelivery);
      EXPECT_EQ(mails.size(), before);
    }
  }
}

// With the setting, a mail server that offers no STARTTLS (or whose offer someone in between took
// out) gets nothing, not even the envelope; a server that offers it gets the mail securely.
// Without it, the mail goes in clear to such a server, as it always has.
TEST(MailComponent, RequiredTlsSendsNothingInClear) {
  const std::string tls = REPORT_TLS_FOLDER;
  LoopbackServer plain({"smtp"});
  LoopbackServer secure({"smtp-tls", tls + "/cert.pem", tls + "/key.pem"});
  struct Case {
    const char* name;
    const char* setting;  // INSTALAR_SMTP_TLS; nullptr for unset
    const LoopbackServer& server;
    bool delivered;
    const char* tls;
  };
  // Unset, the mail goes to a plain server in clear ("no"); required with a plain server, delivery
  // fails and nothing arrives; required with a STARTTLS server, it arrives over TLS ("yes").
  const Case cases[] = {
      {"not required, no STARTTLS", nullptr, plain, true, "no"},
      {"required, no STARTTLS", "obligatorio", plain, false, ""},
      {"required, STARTTLS", "obligatorio", secure, true, "yes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A nullptr setting is mapped to nullopt so that the variable is unset for that case; the
    // scope restores it after each iteration.
    testkit::ScopedSetting setting("INSTALAR_SMTP_TLS", c.setting ? std::optional<std::string>(c.setting) : std::nullopt);
    const std::size_t before = c.server.Mails().size();
    report::MailComponent mail;
    Fill(mail, c.server.NamedSetting());
    // Every case trusts the certificate, so only the setting and the server's offer decide the
    // outcome.
    mail.SetTrustedCertificates(tls + "/cert.pem");
    mail.SetBlocking(true);
    for (int action : {report::kMailCompose, report::kMailDeliver, report::kMailClose}) mail.SetAction(action);
    const auto mails = c.server.Mails();
    if (c.delivered) {
      EXPECT_EQ(mail.LastError(), 0) << mail.LastErrorText();
      ASSERT_EQ(mails.size(), before + 1);
      EXPECT_EQ(mails.back().Field("tls"), c.tls);
    } else {
      EXPECT_EQ(mail.LastError(), report::kMailErrDelivery);
      // The failure text must name STARTTLS, so the refusal is told apart from other delivery
      // errors.
      EXPECT_NE(mail.LastErrorText().find("STARTTLS"), std::string::npos) << mail.LastErrorText();
      EXPECT_EQ(mails.size(), before);
    }
  }
}

// A server that takes no 8-bit data it was not told of (RFC 6152) gets the accented text
// encoded, and the text arrives as written.
TEST(MailComponent, AccentedTextPassesAServerThatRefusesUndeclared8BitData) {
  LoopbackServer server({"smtp-estricto"});
  report::MailComponent mail;
  Fill(mail, server.Setting());
  mail.Set(report::kMailSubject, "Actualización Programa");
  mail.Set(report::kMailBody, 1, "Versión actual: 2.5.1 — año\r\n");
  mail.SetBlocking(true);
  for (int action : {report::kMailCompose, report::kMailDeliver, report::kMailClose}) mail.SetAction(action);

  EXPECT_EQ(mail.LastError(), 0) << mail.LastErrorText();
  ASSERT_EQ(server.Mails().size(), 1u);
  const auto received = server.Mails()[0];
  EXPECT_EQ(received.Field("body"), "línea\r\nVersión actual: 2.5.1 — año\r\n");
  EXPECT_EQ(received.Field("header.Subject"), "Actualización Programa");
  EXPECT_EQ(received.Field("defects"), "");
  const std::string raw = received.Field("raw");
  // Every raw byte below 0x80 shows that the accented subject and body were encoded, not sent as
  // 8-bit data.
  EXPECT_TRUE(std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
}

// A mail server whose certificate comes from the maker's own authority is trusted once the
// setting names that authority's file, besides the machine's list; never without it, and never
// by another authority's file. Refused means nothing sent, not even in clear.
TEST(MailComponent, PrivateAuthorityIsTrustedThroughTheSetting) {
  const std::string tls = REPORT_TLS_FOLDER;
  // No SetTrustedCertificates call in this test: beyond the machine's list, trust comes only from
  // INSTALAR_CERTIFICADOS.
  LoopbackServer server({"smtp-tls", tls + "/servidor.pem", tls + "/servidor-key.pem"});
  struct Case {
    const char* name;
    std::optional<std::string> setting;
    bool delivered;
  };
  const Case cases[] = {
      {"the maker's authority", tls + "/autoridad.pem", true},
      {"no setting", std::nullopt, false},
      {"another authority", tls + "/cert.pem", false},
      {"a file that is not there", tls + "/no-existe.pem", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An unset setting, a file of another authority and a file that does not exist must all end in
    // kMailErrDelivery with no mail received.
    testkit::ScopedSetting setting("INSTALAR_CERTIFICADOS", c.setting);
    const std::size_t before = server.Mails().size();
    report::MailComponent mail;
    Fill(mail, server.NamedSetting());
    mail.SetBlocking(true);
    for (int action : {report::kMailCompose, report::kMailDeliver, report::kMailClose}) mail.SetAction(action);
    if (c.delivered) {
      EXPECT_EQ(mail.LastError(), 0) << mail.LastErrorText();
      ASSERT_EQ(server.Mails().size(), before + 1);
      EXPECT_EQ(server.Mails().back().Field("tls"), "yes");
    } else {
      EXPECT_EQ(mail.LastError(), report::kMailErrDelivery);
      EXPECT_EQ(server.Mails().size(), before);
    }
  }
}

// Each value that would add a header line, leave a header without a name or colon, replace a
// header the component writes itself, skip past the end of a list, give a bad count or name an
// unknown member throws kErrInvalidPropertyValue on a fresh component; SetAction(4) throws too.
TEST(MailComponent, RefusesMembersThatWouldBreakTheMessage) {
  struct Case {
    const char* name;
    int member;
    int index;
    std::string value;
  };
  const Case cases[] = {
      {"header with a line break", report::kMailHeaders, 0, "X-A: b\r\nBcc: otro@example.test"},
      {"header without a name", report::kMailHeaders, 0, ": b"},
      {"header without a colon", report::kMailHeaders, 0, "X-Mailer Mabry"},
      {"header the component writes", report::kMailHeaders, 0, "subject: otro"},
      {"header past the end", report::kMailHeaders, 1, "X-A: b"},
      {"body past the end", report::kMailBody, 2, "x"},
      {"count that is no number", report::kMailHeaderCount, 0, "-1"},
      {"unknown member", 99, 0, "x"},
  };
  for (const auto& c : cases) {
    report::MailComponent mail;
    try {
      mail.Set(c.member, c.index, c.value);
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const platform::RuntimeError& e) {
      EXPECT_EQ(e.number(), platform::kErrInvalidPropertyValue) << c.name;
    }
  }
  report::MailComponent mail;
  EXPECT_THROW(mail.SetAction(4), platform::RuntimeError);
}

TEST(MailComponent, HeaderValuesStayOnTheirOwnLine) {
  report::MailComponent mail;
  Fill(mail, "127.0.0.1:25");
  // The CR LF and the bare LF in the subject must become spaces, keeping "Bcc:" and "X: y" inside
  // the Subject line instead of starting headers of their own.
  mail.Set(report::kMailSubject, "Hola\r\nBcc: otro@example.test\nX: y");
  // Escaped quotes in a quoted display name must pass through unchanged.
  mail.Set(report::kMailSender, "\"Ofi \\\"Uno\\\"\" <instalaciones@example.test>");
  // A non-ASCII header value must be written as a UTF-8 base64 encoded word, so the head stays
  // 7-bit.
  mail.Set(report::kMailHeaders, 0, "X-Equipo: Óptica Núñez");
  mail.SetBlocking(true);
  mail.SetAction(report::kMailCompose);

  const std::string message = mail.Message();
  // The head is cut after the CR LF that ends the last header, so searches for "\r\n...\r\n" can
  // still match that last line.
  const std::string head = message.substr(0, message.find("\r\n\r\n") + 2);
  EXPECT_EQ(head.find("\r\nBcc:"), std::string::npos);
  EXPECT_EQ(head.find("\r\nX: y"), std::string::npos);
  EXPECT_NE(head.find("\r\nSubject: Hola Bcc: otro@example.test X: y\r\n"), std::string::npos);
  EXPECT_NE(head.find("\r\nFrom: \"Ofi \\\"Uno\\\"\" <instalaciones@example.test>\r\n"), std::string::npos);
  EXPECT_NE(head.find("\r\nX-Equipo: =?UTF-8?B?"), std::string::npos);
  for (std::size_t i = 0; i < head.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(head[i]);
    EXPECT_TRUE(c < 0x80) << "raw byte in the header at " << i;
  }
}

// Each body must end in exactly one CR LF: a bare LF or CR becomes CR LF, a missing one is added,
// and one already there is not doubled.
TEST(MailComponent, ShortBodiesEndWithOneLineBreak) {
  struct Case {
    std::string body;
    std::string sent;  // the body as the message carries it
  } cases[] = {
      {"x", "x\r\n"}, {"\n", "\r\n"}, {"\r", "\r\n"}, {"ok", "ok\r\n"}, {"o\r\n", "o\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    report::MailComponent mail;
    Fill(mail, "127.0.0.1:25");
    mail.Set(report::kMailBody, 0, c.body);
    mail.SetBlocking(true);
    mail.SetAction(report::kMailCompose);
    const std::string message = mail.Message();
    // The body starts 4 bytes after this match, past the blank line that ends the headers.
    const std::size_t start = message.find("\r\n\r\n");
    ASSERT_NE(start, std::string::npos);
    EXPECT_EQ(message.substr(start + 4), c.sent);
  }
}

// ParseMailbox takes a bare address, an angle address or a display name with one; a quoted address
// alone becomes both address and display. A CR LF that would smuggle an SMTP command, a blank, an
// underscore in the domain, a missing part, a leading or doubled period, a stray ">", a non-ASCII
// local part or empty text makes it invalid.
TEST(Mailboxes, AreReadAndCheckedBeforeAnythingIsSent) {
  struct Case {
    const char* text;
    bool valid;
    const char* address;
    const char* display;
  };
  const Case cases[] = {
      {"soporte@example.test", true, "soporte@example.test", ""},
      {"\"instalaciones@example.test\"", true, "instalaciones@example.test", "instalaciones@example.test"},
      {"Soporte Técnico <soporte@example.test>", true, "soporte@example.test", "Soporte Técnico"},
      {"\"Ofi, \\\"Uno\\\"\" <a.b+c@[127.0.0.1]>", true, "a.b+c@[127.0.0.1]", "Ofi, \"Uno\""},
      {"  soporte@sub.example.test  ", true, "soporte@sub.example.test", ""},
      {"soporte@[IPv6:::1]", true, "soporte@[IPv6:::1]", ""},
      {"soporte@example.test\r\nRCPT TO:<x@y>", false, "", ""},
      {"<soporte@example.test>", true, "soporte@example.test", ""},
      {"x <soporte@example.test>\r\nRCPT TO:<otro@example.test>", false, "", ""},
      {"sop orte@example.test", false, "", ""},
      {"soporte@exa_mple.test", false, "", ""},
      {"soporte", false, "", ""},
      {"@example.test", false, "", ""},
      {".soporte@example.test", false, "", ""},
      {"sop..orte@example.test", false, "", ""},
      {"soporte@example.test>", false, "", ""},
      {"niño@example.test", false, "", ""},
      {"", false, "", ""},
  };
  for (const auto& c : cases) {
    const auto box = report::mime::ParseMailbox(c.text);
    EXPECT_EQ(box.valid, c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(box.address, c.address) << c.text;
      EXPECT_EQ(box.display, c.display) << c.text;
    }
  }
}

// ParseServer applies the default port given (25 here). A bare "::1" is taken whole as the host,
// so an IPv6 port needs brackets. Ports 0 and 65536, an empty port, user or path parts, blanks, an
// unclosed bracket, and a bracketed name that is no IPv6 address are all refused.
TEST(ServerSettings, TakeAHostAndAPortOnly) {
  struct Case {
    const char* setting;
    bool valid;
    const char* host;
    int port;
  };
  const Case cases[] = {
      {"correo.example.test", true, "correo.example.test", 25},
      {"correo.example.test:2525", true, "correo.example.test", 2525},
      {"127.0.0.1:587", true, "127.0.0.1", 587},
      {"[::1]", true, "::1", 25},
      {"[::1]:2525", true, "::1", 2525},
      {"::1", true, "::1", 25},
      {"user@correo.example.test", false, "", 0},
      {"correo.example.test/ruta", false, "", 0},
      {"correo.example.test:0", false, "", 0},
      {"correo.example.test:65536", false, "", 0},
      {"correo.example.test:", false, "", 0},
      {"correo example", false, "", 0},
      {"[::1", false, "", 0},
      {"[correo]:25", false, "", 0},
      {"", false, "", 0},
  };
  for (const auto& c : cases) {
    // Each case checks has_value before reading host and port, so a refused setting never reaches
    // the dereference.
    const auto server = report::ParseServer(c.setting, 25);
    ASSERT_EQ(server.has_value(), c.valid) << c.setting;
    if (c.valid) {
      EXPECT_EQ(server->host, c.host) << c.setting;
      EXPECT_EQ(server->port, c.port) << c.setting;
    }
  }
}

}  // namespace
