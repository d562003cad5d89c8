// The work of the progress and finish steps of the wizard.
#pragma once

namespace shell {

class Installer;

// Progress step: runs the package's install script, then moves the wizard to its finish step.
void InstallSequence(Installer& installer);

// Finish step, before its text is shown: the installation report.
void FinishSequence(Installer& installer);

}  // namespace shell
