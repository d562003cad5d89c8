// Runs the installer with a front end until the program ends.
#pragma once

#include <exception>
#include <new>
#include <optional>
#include <string>

#include "package_name.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/errors.h"
#include "shell/installer.h"
#include "ui/ui.h"

namespace app {

// What the command line asked of the run.
struct Options {
  std::optional<std::string> folder;  // the folder field's text instead of the proposed folder
};

// An error nothing handled: shown the way the runtime reports it, then the program ends.
[[noreturn]] inline void ReportRuntimeError(ui::Ui& ui, int number, const std::string& description) {
  ui.MsgBox("Se ha producido el error '" + std::to_string(number) + "' en tiempo de ejecución:\r\n\r\n" +
                description,
            ui::MsgIcon::Critical);
  ui.End(ui::kExitRuntimeError);
}

template <typename FrontEnd>
[[noreturn]] void RunWith(FrontEnd& front_end, const Options& options) {
  ui::Ui ui(front_end);
  shell::Installer installer(ui, platform::SystemClock(), platform::SystemDesktop(), kBuildPackageName,
                             {kBuildArchiveSha256, kBuildDescriptorSha256});
  if (options.folder) installer.AskForFolder(*options.folder);
  front_end.Attach(ui, installer);
  try {
    front_end.Run();
  } catch (const platform::RuntimeError& error) {
    ReportRuntimeError(ui, error.number(), error.description());
  } catch (const std::bad_alloc&) {
    ReportRuntimeError(ui, platform::kErrOutOfMemory, platform::ErrorDescription(platform::kErrOutOfMemory));
  } catch (const std::exception&) {
    // Any other fault the installer did not foresee is an error nothing handled, not a crash.
    ReportRuntimeError(ui, platform::kErrInternal, platform::ErrorDescription(platform::kErrInternal));
  }
}

}  // namespace app
