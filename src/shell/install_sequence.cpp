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

void InstallSequence(Installer& installer) {
  InstallState& state = installer.State();
  ui::Ui& ui = installer.Ui();
  report::FetchPublicAddress(state, ui);

  deploy::Context ctx = installer.Context();
  scripts::ScriptServices services;
  services.probe_article_layout = [&ui] { return db::ProbeArticleLayout(ui); };
  scripts::RunInstallScript(ctx, services);
  CompleteInstallJournal();

  state.WizardStep = std::to_string(std::stoi(state.WizardStep) + 1);
  installer.ShowStep(std::stoi(state.WizardStep));
}

void FinishSequence(Installer& installer) {
  report::SendReport(installer.State(), installer.Ui(), platform::RuntimeSetting("INSTALAR_BUZON_SOPORTE"));
}

}  // namespace shell
