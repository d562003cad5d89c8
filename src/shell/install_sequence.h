// The work of the progress and finish steps of the wizard.
#pragma once

#include <string>
#include <vector>

#include "ui/ui.h"

namespace shell {

class Installer;

// Progress step: asks the maker's web server for the public address, runs the package's install
// script, then moves the wizard to its finish step. An error raised by the script is not caught:
// the finish step is never reached and no report is sent.
void InstallSequence(Installer& installer);

// The one message, before the finish screen, that names the files an install left as they were
// and says what to do about them.
// After each file, the programs that hold it where they are known: " (lo usa TELMIRA.exe y
// Visor.exe)".
std::string FilesLeftText(const std::vector<ui::FileLeft>& files);

// Finish step, before its text is shown: the installation report to the support mailbox.
void FinishSequence(Installer& installer);

}  // namespace shell
