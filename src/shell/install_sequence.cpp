#include "shell/install_sequence.h"

#include <string>

#include "db/probe.h"
#include "scripts/install_script.h"
#include "shell/installer.h"

namespace shell {

void InstallSequence(Installer& installer) {
  InstallState& state = installer.State();
  deploy::Context ctx = installer.Context();
  scripts::ScriptServices services;
  ui::Ui& ui = installer.Ui();
  services.probe_article_layout = [&ui] { return db::ProbeArticleLayout(ui); };
  scripts::RunInstallScript(ctx, services);

  state.WizardStep = std::to_string(std::stoi(state.WizardStep) + 1);
  installer.ShowStep(std::stoi(state.WizardStep));
}

void FinishSequence(Installer&) {}

}  // namespace shell
