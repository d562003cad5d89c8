// The installer: wires the machine, a front end and the installer's main window together.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <new>
#include <string>

#include "package_name.h"
#include "platform/clock.h"
#include "platform/console_input.h"
#include "platform/desktop.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "shell/installer.h"
#include "ui/console/console_front_end.h"
#include "ui/ui.h"

#if INSTALAR_CON_GRAFICA
#include "ui/fltk/fltk_front_end.h"
#endif

namespace {

// The terminal when asked for, or when there is no display to draw on. A window asked for
// explicitly that cannot be drawn ends the program with a message saying why.
bool UseConsole() {
#if INSTALAR_CON_GRAFICA
  const std::string interface = platform::RuntimeSetting("INSTALAR_INTERFAZ");
  if (interface == "consola") return true;
  const auto display = platform::GetEnv("DISPLAY");
  const bool has_display = display && !display->empty() && ui::fltk::FltkFrontEnd::OpenDisplay();
  if (has_display) return false;
  if (interface == "grafica") {
    std::cerr << "No se puede abrir la pantalla gráfica"
              << (display && !display->empty() ? " \"" + *display + "\"" : std::string(" (DISPLAY no está definida)"))
              << " para mostrar la ventana de instalación.\n"
                 "Compruebe la variable DISPLAY, o use INSTALAR_INTERFAZ=consola para instalar desde el terminal.\n";
    std::exit(ui::kExitAfterMessage);
  }
  return true;
#else
  return true;
#endif
}

// The runtime's number for a fault of its own.
constexpr int kErrInternal = 51;

// An error nothing handled: shown the way the runtime reports it, then the program ends.
[[noreturn]] void ReportRuntimeError(ui::Ui& ui, int number, const std::string& description) {
  ui.MsgBox("Se ha producido el error '" + std::to_string(number) + "' en tiempo de ejecución:\r\n\r\n" +
                description,
            ui::MsgIcon::Critical);
  ui.End(ui::kExitRuntimeError);
}

template <typename FrontEnd>
[[noreturn]] void RunWith(FrontEnd& front_end) {
  ui::Ui ui(front_end);
  shell::Installer installer(ui, platform::SystemClock(), platform::SystemDesktop(), kBuildPackageName,
                             {kBuildArchiveSha256, kBuildDescriptorSha256});
  front_end.Attach(ui, installer);
  try {
    front_end.Run();
  } catch (const platform::RuntimeError& error) {
    ReportRuntimeError(ui, error.number(), error.description());
  } catch (const std::bad_alloc&) {
    ReportRuntimeError(ui, platform::kErrOutOfMemory, platform::ErrorDescription(platform::kErrOutOfMemory));
  } catch (const std::exception&) {
    // Any other fault the installer did not foresee is an error nothing handled, not a crash.
    ReportRuntimeError(ui, kErrInternal, platform::ErrorDescription(kErrInternal));
  }
}

}  // namespace

int main() {
  if (UseConsole()) {
    // One front end for the whole run; it ends the process itself.
    static ui::console::ConsoleFrontEnd console(std::cin, std::cout, platform::DiscardPendingInput);
    RunWith(console);
  }
#if INSTALAR_CON_GRAFICA
  static ui::fltk::FltkFrontEnd graphical;
  RunWith(graphical);
#endif
}
