// The installation report against real HTTP and SMTP servers on loopback.
#include "report/report.h"

#include <gtest/gtest.h>

#include <memory>

#include "kit/loopback.h"
#include "kit/scoped_env.h"
#include "kit/scripted_front_end.h"
#include "kit/test_machine.h"
#include "report/public_address.h"

namespace {

using testkit::LoopbackServer;
using testkit::ScopedEnv;

// Recipient of every report, compared with the To header and with RCPT TO.
constexpr const char* kSupport = "soporte@example.test";
// Sender mailbox setting; it appears as MAIL FROM, as the From address and as its display name.
constexpr const char* kSender = "instalaciones@example.test";
// Short bounds for servers that never answer.
constexpr report::TransferLimits kQuick{1000, 1500};

// The clock given to every report. The expected body, Date header and Message-ID stamp below all
// follow from this one moment.
report::LocalTime FifthOfMarch() { return {2025, 3, 5, 10, 0, 7, 60}; }

// One run on a test machine: the window, the facts of a run that reached the finish step, and
// the settings that point the installer at the loopback servers.
class ReportRun : public ::testing::Test {
 protected:
  // Regional forms are removed so the body uses the fallback date and time forms, "05/03/2025" and
  // "10:00:07".
  ReportRun() {
    testkit::WithoutRegionalForms(machine);
    facts.app_code = "VIMO";
    facts.update_title = "INSTALACION VIMO v2.5.2 (3) del 19/01/2025";
    facts.current_version_text = "2.5.1";
  }

  void UseServers(const LoopbackServer* web, const LoopbackServer& mail) {
    // Without a web server the setting still names a fixed loopback address, but no LoopbackServer
    // of this test is behind it.
    web_setting.emplace("INSTALAR_SERVIDOR_WEB", web ? web->Setting() : std::string("127.0.0.1:9"));
    smtp_setting.emplace("INSTALAR_SERVIDOR_SMTP", mail.Setting());
  }

  // The address request and the report, as the install and finish sequence make them; gives
  // the report's last stage.
  int FetchAndReport(const std::string& recipient = kSupport) {
    // The address has to be in facts before the report is built from them; the install step
    // fetches it first and the finish step sends the report.
    facts.public_address = report::FetchPublicAddress(tui.ui, kQuick);
    report::InstallReport report(facts, tui.ui, FifthOfMarch);
    // Wider than kQuick, so a full SMTP exchange on loopback finishes within the limits.
    report.Mail1.SetTimeouts(5000, 10000);
    report.SendReport(recipient);
    return report.ReportState;
  }

  testkit::TestMachine machine;
  testkit::TestUi tui;
  report::ReportFacts facts;
  // The proxy variables are removed for the fixture's life, so the address request goes straight
  // to the loopback server.
  ScopedEnv no_proxy{"http_proxy", std::nullopt};
  ScopedEnv no_proxy_upper{"HTTP_PROXY", std::nullopt};
  ScopedEnv no_all_proxy{"all_proxy", std::nullopt};
  testkit::ScopedSetting sender{"INSTALAR_BUZON_REMITENTE", kSender};
  std::optional<testkit::ScopedSetting> web_setting, smtp_setting;
};

std::string ExpectedBody(const std::string& ip_text, const std::string& version_text) {
  // ip_text is inserted as received. A page ending in CR LF therefore leaves an empty line before
  // "Programa:", because the body adds its own CR LF after it.
  return "Fecha:             05/03/2025\r\n"
         "Hora:              10:00:07\r\n"
         "IP:                " + ip_text + "\r\n"
         "Programa: VIMO\r\n"
         "Actualización: INSTALACION VIMO v2.5.2 (3) del 19/01/2025\r\n"
         "Versión actual: " + version_text + "\r\n"
         "Programa:          VIMO\r\n";
}

struct BodyCase {
  const char* name;
  std::string address_page;  // what the web server answers
  std::string installed;     // CurrentVersionText
  std::string ip_text;       // how the address stands in the received body
  std::string version_text;
};
void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

class ReportBody : public ReportRun, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(ReportBody, ArrivesAsOneProperMailWithTheFiveLines) {
  const BodyCase& c = GetParam();
  LoopbackServer web(200, c.address_page);
  LoopbackServer mail({"smtp"});
  UseServers(&web, mail);
  facts.current_version_text = c.installed;

  // kReportClosed is the last stage of a delivered report; the NoAddress cases expect 0 instead.
  EXPECT_EQ(FetchAndReport(), report::kReportClosed);

  // The fetched address is kept exactly as the page sent it; line ends are made CR LF only inside
  // the mail, so "\n\r" arrives as "\r\n\r\n".
  EXPECT_EQ(facts.public_address, c.address_page);
  EXPECT_TRUE(tui.front.boxes().empty());
  const auto mails = mail.Mails();
  ASSERT_EQ(mails.size(), 1u);
  const auto& m = mails[0];
  EXPECT_EQ(m.Field("body"), ExpectedBody(c.ip_text, c.version_text));
  EXPECT_EQ(m.Field("header.Subject"), "Actualización Programa");
  EXPECT_EQ(m.Field("header.X-Mailer"), "Mabry");
  EXPECT_EQ(m.Field("header.To"), kSupport);
  EXPECT_EQ(m.Field("from.address"), kSender);
  EXPECT_EQ(m.Field("from.display"), kSender);
  EXPECT_EQ(m.Field("header.Date"), "Wed, 05 Mar 2025 10:00:07 +0100");
  // The Message-ID holds ReportStamp of the report's moment, traced in the ReportStamp test below.
  EXPECT_NE(m.Field("header.Message-ID").find("20253536007Ondexa"), std::string::npos);
  EXPECT_EQ(m.Field("defects"), "");
  EXPECT_EQ(m.Field("mail_from"), kSender);
  EXPECT_EQ(m.Field("rcpt_tos"), kSupport);
  // The raw message: CR LF everywhere, the subject encoded.
  const std::string raw = m.Field("raw");
  // Every LF must follow a CR and every CR must precede an LF; the assert names the first position
  // that breaks this.
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\n') {
      ASSERT_TRUE(i > 0 && raw[i - 1] == '\r') << "bare LF at " << i;
    } else if (raw[i] == '\r') {
      ASSERT_TRUE(i + 1 < raw.size() && raw[i + 1] == '\n') << "bare CR at " << i;
    }
  }
  // The subject holds a non-ASCII letter, so it must travel as a base64 UTF-8 encoded word.
  EXPECT_NE(raw.find("\r\nSubject: =?UTF-8?B?"), std::string::npos);
  EXPECT_NE(raw.find("\r\nContent-Type: text/plain; charset=UTF-8\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportBody,
    ::testing::Values(
        BodyCase{"TrailingBreakKept", "203.0.113.7\r\n", "2.5.1", "203.0.113.7\r\n", "2.5.1"},
        BodyCase{"NoInstalledVersion", "203.0.113.7", "", "203.0.113.7", "NO DISPONIBLE"},
        BodyCase{"BareLineFeedsBecomeCrLf", "203.0.113.7\n\rx", "2.5.1", "203.0.113.7\r\n\r\nx", "2.5.1"},
        // Lines that would end the message early or speak to the server arrive as text.
        BodyCase{"DotLinesIntact", "203.0.113.7\r\n.\r\n.hidden\r\nQUIT\r\n", "2.5.1",
                 "203.0.113.7\r\n.\r\n.hidden\r\nQUIT\r\n", "2.5.1"},
        // Too long for one line of an 8bit mail: it travels encoded and arrives whole.
        BodyCase{"LongLine", std::string(1200, '7'), "2.5.1", std::string(1200, '7'), "2.5.1"}),
    [](const auto& info) { return info.param.name; });

struct SilentCase {
  const char* name;
  std::vector<std::string> web;  // loopback_servers.py mode of the web server
  int status;                    // for an HTTP server
  std::string body;
};
void PrintTo(const SilentCase& c, std::ostream* os) { *os << c.name; }

class NoAddress : public ReportRun, public ::testing::WithParamInterface<SilentCase> {};

// Each way of failing to get an address gives an empty address, no mail, stage 0 and no message
// box.
TEST_P(NoAddress, LeavesTheAddressEmptyAndSendsNothing) {
  const SilentCase& c = GetParam();
  // An empty mode list means a plain HTTP server with the case's status and body; otherwise the
  // server runs in the named mode.
  std::unique_ptr<LoopbackServer> web = c.web.empty() ? std::make_unique<LoopbackServer>(c.status, c.body)
                                                      : std::make_unique<LoopbackServer>(c.web);
  LoopbackServer mail({"smtp"});
  UseServers(web.get(), mail);

  EXPECT_EQ(FetchAndReport(), 0);

  EXPECT_EQ(facts.public_address, "");
  EXPECT_TRUE(mail.Mails().empty());
  EXPECT_TRUE(tui.front.boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, NoAddress,
                         ::testing::Values(SilentCase{"EmptyBody", {}, 200, ""},
                                           SilentCase{"ErrorStatus", {}, 500, "203.0.113.7"},
                                           SilentCase{"NeverAnswers", {"silent"}, 0, ""},
                                           SilentCase{"Refused", {"closed"}, 0, ""}),
                         [](const auto& info) { return info.param.name; });

TEST_F(ReportRun, AddressPageIsAskedForOverIpv6Too) {
  // The server listens on "::1" only, so the answer can come only over IPv6; Requests() also shows
  // the path asked for.
  LoopbackServer web(200, "2001:db8::7", "::1");
  LoopbackServer mail({"smtp"});
  UseServers(&web, mail);

  EXPECT_EQ(report::FetchPublicAddress(tui.ui, kQuick), "2001:db8::7");
  EXPECT_EQ(web.Requests(), "/VovavuIP.asp\n");
}

// The window is let work while the request waits for the server: here the server answers only
// once the window has been let work during the wait, so without that the request runs out of
// time and no address comes.
TEST_F(ReportRun, WindowIsLetWorkWhileTheAddressRequestWaits) {
  // A held server keeps the request unanswered until Release() is called.
  LoopbackServer web(200, "203.0.113.7", "127.0.0.1", /*held=*/true);
  LoopbackServer mail({"smtp"});
  UseServers(&web, mail);
  int pumps_while_waiting = 0;
  // Pumps before the request reached the server are not counted; the third pump after it releases
  // the answer.
  tui.front.on_pump = [&] {
    if (web.Requests().empty()) return;
    if (++pumps_while_waiting == 3) web.Release();
  };

  // Long limits, so a wait that stays inside the request's own loop never reaches the third pump,
  // and the failure shows as a missing address, not as a timeout.
  const std::string address = report::FetchPublicAddress(tui.ui, {5000, 20000});

  EXPECT_GE(pumps_while_waiting, 3);
  EXPECT_EQ(address, "203.0.113.7");
  EXPECT_EQ(web.Requests(), "/VovavuIP.asp\n");
}

TEST_F(ReportRun, AnsiAnswerIsReadAsWindowsText) {
  // Bytes 0xE1 and 0xE9 are not valid UTF-8 here; they are read in the Windows code page and come
  // back as UTF-8 "áé".
  LoopbackServer web(200, "IP \xe1\xe9");
  LoopbackServer mail({"smtp"});
  UseServers(&web, mail);

  EXPECT_EQ(report::FetchPublicAddress(tui.ui, kQuick), "IP áé");
}

struct FailureCase {
  const char* name;
  std::vector<std::string> mail_server;
  std::string recipient;
  int error;  // what the component records
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class DeliveryFailure : public ReportRun, public ::testing::WithParamInterface<FailureCase> {};

// The user sees nothing of a report that cannot be delivered, and the chain still ends.
TEST_P(DeliveryFailure, ChangesNothingForTheUser) {
  const FailureCase& c = GetParam();
  LoopbackServer web(200, "203.0.113.7");
  LoopbackServer mail(c.mail_server);
  UseServers(&web, mail);

  // The same steps as FetchAndReport, but with shorter timeouts and with the report kept so
  // Mail1's error can be read.
  facts.public_address = report::FetchPublicAddress(tui.ui, kQuick);
  report::InstallReport report(facts, tui.ui, FifthOfMarch);
  report.Mail1.SetTimeouts(2000, 3000);
  report.SendReport(c.recipient);

  EXPECT_EQ(report.ReportState, report::kReportClosed);
  EXPECT_TRUE(tui.front.boxes().empty());
  // LastErrorText is streamed only to explain a mismatch.
  EXPECT_EQ(report.Mail1.LastError(), c.error) << report.Mail1.LastErrorText();
  EXPECT_TRUE(mail.Mails().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeliveryFailure,
    ::testing::Values(FailureCase{"RecipientRefused", {"smtp", kSupport}, kSupport, report::kMailErrDelivery},
                      FailureCase{"ServerRefusesConnection", {"closed"}, kSupport, report::kMailErrDelivery},
                      FailureCase{"ServerNeverAnswers", {"silent"}, kSupport, report::kMailErrDelivery},
                      FailureCase{"RecipientCarriesACommand", {"smtp"},
                                  "soporte@example.test>\r\nRCPT TO:<otro@example.test", report::kMailErrAddress}),
    [](const auto& info) { return info.param.name; });

TEST_F(ReportRun, HeaderLineGoesAfterTheComponentsOwn) {
  LoopbackServer mail({"smtp"});
  UseServers(nullptr, mail);
  facts.public_address = "203.0.113.7";
  report::InstallReport report(facts, tui.ui, FifthOfMarch);
  // A header set at index 0 before sending stays first; the report adds its own header after it,
  // which makes the count 2.
  report.Mail1.Set(report::kMailHeaders, 0, "X-Priority: 3");

  report.SendReport(kSupport);

  EXPECT_EQ(report.Mail1.Get(report::kMailHeaderCount), "2");
  EXPECT_EQ(report.Mail1.Get(report::kMailHeaders, 1), "X-Mailer: Mabry");
  ASSERT_EQ(mail.Mails().size(), 1u);
  const std::string raw = mail.Mails()[0].Field("raw");
  EXPECT_LT(raw.find("X-Priority: 3\r\n"), raw.find("X-Mailer: Mabry\r\n"));
  EXPECT_TRUE(report.Mail1.Blocking());
  EXPECT_EQ(report.Mail1.Option(), 64);
}

struct HandlerCase {
  int on_entry;
  int after;
};

class CompletionHandler : public ReportRun, public ::testing::WithParamInterface<HandlerCase> {};

// Entered with nothing composed: delivery fails inside the handler, which stops quietly.
TEST_P(CompletionHandler, StateDecidesAndFailuresAreSwallowed) {
  // Mail1_Done is called directly, with no message composed; in blocking mode the delivery it
  // tries fails inside the handler.
  report::InstallReport report(facts, tui.ui, FifthOfMarch);
  report.Mail1.SetBlocking(true);
  report.ReportState = GetParam().on_entry;

  report.Mail1_Done();

  EXPECT_EQ(report.ReportState, GetParam().after);
  EXPECT_TRUE(tui.front.boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, CompletionHandler,
                         ::testing::Values(HandlerCase{2, 1}, HandlerCase{1, 3}, HandlerCase{3, 3},
                                           HandlerCase{0, 0}, HandlerCase{7, 7}));

// Traced for the first case: year 2025, month 3 and day 5 without leading zeros give "202535";
// 10*3600+0*60+7 = 36007 seconds; the fixed suffix follows. Midnight gives 0 and 00:01:05 gives
// 65, so the stamp's length varies.
TEST(ReportStamp, IsDateWithoutZerosThenSecondsSinceMidnight) {
  struct Case {
    report::LocalTime t;
    const char* stamp;
  };
  const Case cases[] = {
      {{2025, 3, 5, 10, 0, 7}, "20253536007Ondexa"},
      {{2024, 12, 31, 23, 59, 59}, "2024123186399Ondexa"},
      {{2025, 12, 31, 0, 0, 0}, "20251231" "0Ondexa"},
      {{2026, 1, 1, 0, 1, 5}, "20261165Ondexa"},
  };
  for (const auto& c : cases) EXPECT_EQ(report::ReportStamp(c.t), c.stamp);
}

}  // namespace
