/*
 * Does the work of the wizard's progress and finish steps. InstallSequence fetches the public
 * address, runs the package's install script on the folder in the form field, completes the
 * install journal, warns about files left, and advances WizardStep. Its ShowStep call reaches step
 * 4, whose FinishSequence sends the report built from the state filled in by the earlier steps.
 */
#include "shell/install_sequence.h"

#include <string>

#include "db/probe.h"
#include "platform/environment.h"
#include "report/public_address.h"
#include "report/report.h"
#include "scripts/install_script.h"
#include "shell/installer.h"
#include "shell/undo.h"

namespace shell {

std::string FilesLeftText(const std::vector<ui::FileLeft>& files) {
  std::string text = files.size() == 1 ? "No se ha podido reemplazar este fichero porque está en uso:"
                                       : "No se han podido reemplazar estos ficheros porque están en uso:";
  // Each file goes on its own line, followed by the text for its programs. The wording is singular
  // only for exactly one file.
  for (const auto& file : files) text += "\r\n" + file.path + ui::ProgramsText(file.programs);
  return text + "\r\n\r\nCierre los programas que " + (files.size() == 1 ? "lo usan" : "los usan") +
         " y vuelva a instalar la actualización.";
}

void InstallSequence(Installer& installer) {
  InstallState& state = installer.State();
  ui::Ui& ui = installer.Ui();
  // Kept in the window's hidden label too, where the address has always been shown.
  state.PublicAddress = report::FetchPublicAddress(ui);
  ui.main.LbIPPublica.SetCaption(state.PublicAddress);

  deploy::Context ctx = installer.Context();
  // The folder is read from the form field at this moment, not from InstallFolder.
  const scripts::Update update{state.PackageName, state.UpdateVersion, ui.main.txtDirectorioUbi.Text()};
  scripts::ScriptServices services;
  // The probe is deferred; the database is touched only if the script calls it.
  services.probe_article_layout = [&ui] { return db::ProbeArticleLayout(ui); };
  scripts::RunInstallScript(ctx, update, services);
  // This is reached only when the script returns. An error the script raises skips the journal
  // completion, the warning and the step change.
  CompleteInstallJournal();
  if (!ui.FilesLeft().empty()) ui.MsgBox(FilesLeftText(ui.FilesLeft()), ui::MsgIcon::Exclamation);

  // WizardStep is text, and std::stoi raises on text that holds no number. From step 3 this gives
  // "4", and ShowStep(4) runs FinishSequence while still inside ShowStep(3).
  state.WizardStep = std::to_string(std::stoi(state.WizardStep) + 1);
  installer.ShowStep(std::stoi(state.WizardStep));
}

void FinishSequence(Installer& installer) {
  const InstallState& state = installer.State();
  const report::ReportFacts facts{state.PublicAddress, state.AppCode, state.UpdateTitle, state.CurrentVersionText};
  // The mailbox comes from the INSTALAR_BUZON_SOPORTE runtime setting.
  report::SendReport(facts, installer.Ui(), platform::RuntimeSetting("INSTALAR_BUZON_SOPORTE"));
}

}  // namespace shell
