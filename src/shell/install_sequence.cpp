#include "shell/install_sequence.h"

#include <string>

#include "shell/installer.h"

#if INSTALAR_CON_SCRIPTS
#include "scripts/install_script.h"
#endif
#if INSTALAR_CON_DB
#include "db/probe.h"
#endif

namespace shell {

void InstallSequence(Installer& installer) {
  InstallState& state = installer.State();
#if INSTALAR_CON_SCRIPTS
  deploy::Context ctx = installer.Context();
  scripts::ScriptServices services;
#if INSTALAR_CON_DB
  ui::Ui& ui = installer.Ui();
  services.probe_article_layout = [&ui] { return db::ProbeArticleLayout(ui); };
#endif
  scripts::RunInstallScript(ctx, services);
#endif
  state.WizardStep = std::to_string(std::stoi(state.WizardStep) + 1);
  installer.ShowStep(std::stoi(state.WizardStep));
}

void FinishSequence(Installer&) {}

}  // namespace shell
