/*
 * Composes and sends the installation report mail and logs what came of it. InstallReport wires
 * its MailComponent to the clock, to Mail1_Done as the completion handler and to the window's
 * DoEvents. SendReport fills the mail's fields and starts the compose stage. Mail1_Done then moves
 * ReportState through deliver and close, and in blocking mode it starts each next stage by a
 * direct call. The free SendReport builds one report, sends it and records the outcome.
 */
#include "report/report.h"

#include <exception>
#include <utility>

#include "platform/environment.h"
#include "platform/install_log.h"

namespace report {

std::string ReportStamp(const LocalTime& t) {
  // The time part is SecondsSinceMidnight, which ranges from 0 to 86399.
  return std::to_string(t.year) + std::to_string(t.month) + std::to_string(t.day) +
         std::to_string(t.SecondsSinceMidnight()) + "Ondexa";
}

InstallReport::InstallReport(ReportFacts facts, ui::Ui& ui, NowFunction now)
    : facts_(std::move(facts)), ui_(ui), now_(std::move(now)) {
  Mail1.SetClock(now_);
  Mail1.SetDoneHandler([this] { Mail1_Done(); });
  // The window goes on being drawn and answering while the server is waited for; the press
  // that reached the finish step still holds both buttons disabled.
  Mail1.SetWhileWaiting([this] { ui_.DoEvents(); });
}

void InstallReport::SendReport(const std::string& recipient) {
  // Without a public address the mail is not even composed, and the free SendReport logs that case
  // on its own.
  if (facts_.public_address.empty()) return;
  Mail1.SetBlocking(true);

  const LocalTime now = now_();
  Mail1.Set(kMailRecipient, recipient);
  Mail1.Set(kMailSubject, "Actualización Programa");
  Mail1.Set(kMailProgramTag, "Ondexa v3");
  Mail1.Set(kMailCopy, "");
  Mail1.Set(kMailBlindCopy, "");
  // The header count read back is used as the index of the new header, which places X-Mailer after
  // any headers already held.
  const int header = std::stoi(Mail1.Get(kMailHeaderCount));
  Mail1.Set(kMailHeaders, header, "X-Mailer: Mabry");
  Mail1.Set(kMailServer, platform::RuntimeSetting("INSTALAR_SERVIDOR_SMTP"));
  // The sender setting is put between double quotes.
  Mail1.Set(kMailSender, "\"" + platform::RuntimeSetting("INSTALAR_BUZON_REMITENTE") + "\"");
  Mail1.Set(kMailStamp, ReportStamp(now));
  // The body parts go in indexes 0 to 4; parts 1 to 4 each begin with a CRLF, so they follow on
  // new lines.
  Mail1.Set(kMailBody, 0,
            "Fecha:             " + ShortDateText(now) + "\r\nHora:              " + TimeText(now) +
                "\r\nIP:                " + facts_.public_address);
  Mail1.Set(kMailBody, 1, "\r\nPrograma: " + facts_.app_code);
  Mail1.Set(kMailBody, 2, "\r\nActualización: " + facts_.update_title);
  Mail1.Set(kMailBody, 3,
            "\r\nVersión actual: " +
                (facts_.current_version_text.empty() ? std::string("NO DISPONIBLE") : facts_.current_version_text));
  Mail1.Set(kMailBody, 4, "\r\nPrograma:          " + facts_.app_code);

  // The state is set before the action starts, so Mail1_Done finds the stage it has to follow.
  ReportState = kReportComposing;
  Mail1.SetAction(kMailCompose);
  if (Mail1.Blocking()) Mail1_Done();
}

void InstallReport::Mail1_Done() {
  try {
    switch (ReportState) {
      case kReportComposing:
        ReportState = kReportDelivering;
        Mail1.SetOption(64);
        Mail1.SetAction(kMailDeliver);
        // In blocking mode the next stage is started by this direct call; the chain ends when
        // kReportClosed reaches the default branch.
        if (Mail1.Blocking()) Mail1_Done();
        break;
      case kReportDelivering:
        ReportState = kReportClosed;
        Mail1.SetAction(kMailClose);
        if (Mail1.Blocking()) Mail1_Done();
        break;
      default:
        break;
    }
  } catch (const std::exception&) {
    // The report is a courtesy to the maker: a failure here never reaches the user.
  }
}

void SendReport(const ReportFacts& facts, ui::Ui& ui, const std::string& recipient) {
  InstallReport report(facts, ui);
  report.SendReport(recipient);
  // A LastError of 0 counts as sent.
  if (facts.public_address.empty()) platform::LogEvent("informe: no se envía, no hay dirección pública");
  else if (report.Mail1.LastError() == 0) platform::LogEvent("informe: enviado a " + recipient);
  else platform::LogEvent("informe: no se pudo enviar (" + report.Mail1.LastErrorText() + ")");
}

}  // namespace report
