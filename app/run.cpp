#include "run.h"

#include <cstdlib>
#include <exception>
#include <iostream>
#include <new>

#include "package_name.h"
#include "platform/clock.h"
#include "platform/console_input.h"
#include "platform/desktop.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "shell/installer.h"
#include "ui/console/console_front_end.h"
#include "window.h"

namespace app {
namespace {

// An error nothing handled: shown the way the runtime reports it, then the program ends.
[[noreturn]] void ReportRuntimeError(ui::Ui& ui, int number, const std::string& description) {
  ui.MsgBox("Se ha producido el error '" + std::to_string(number) + "' en tiempo de ejecución:\r\n\r\n" +
                description,
            ui::MsgIcon::Critical);
  ui.End(ui::kExitRuntimeError);
}

}  // namespace

Interface ChooseInterface(bool unattended) {
  if (unattended) return Interface::Unattended;
  if (!BuildHasWindow()) return Interface::Console;
  const std::string interface = platform::RuntimeSetting("INSTALAR_INTERFAZ");
  if (interface == "consola") return Interface::Console;
  if (WindowCanOpen()) return Interface::Window;
  if (interface == "grafica") {
    const auto display = platform::GetEnv("DISPLAY");
    std::cerr << "No se puede abrir la pantalla gráfica"
              << (display && !display->empty() ? " \"" + *display + "\"" : std::string(" (DISPLAY no está definida)"))
              << " para mostrar la ventana de instalación.\n"
                 "Compruebe la variable DISPLAY, o use INSTALAR_INTERFAZ=consola para instalar desde el terminal.\n";
    std::exit(ui::kExitAfterMessage);
  }
  return Interface::Console;
}

ui::FrontEnd& FrontEndFor(Interface interface) {
  if (interface == Interface::Window) return WindowFrontEnd();
  // One front end for the whole run; it ends the process itself.
  static ui::console::ConsoleFrontEnd console(std::cin, std::cout, platform::DiscardPendingInput);
  if (interface == Interface::Unattended) console.SetUnattended();
  return console;
}

void RunWith(ui::FrontEnd& front_end, const Options& options) {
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
  std::abort();  // a front end's Run never comes back
}

}  // namespace app
