// The installer: wires the machine, a front end and the installer's main window together.
#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/console_input.h"
#include "platform/environment.h"
#include "run.h"
#include "ui/console/console_front_end.h"
#include "window.h"

namespace {

// The terminal when asked for, or when there is no display to draw on. A window asked for
// explicitly that cannot be drawn ends the program with a message saying why.
bool UseConsole() {
  if (!app::BuildHasWindow()) return true;
  const std::string interface = platform::RuntimeSetting("INSTALAR_INTERFAZ");
  if (interface == "consola") return true;
  const auto display = platform::GetEnv("DISPLAY");
  const bool has_display = display && !display->empty() && app::WindowCanOpen();
  if (has_display) return false;
  if (interface == "grafica") {
    std::cerr << "No se puede abrir la pantalla gráfica"
              << (display && !display->empty() ? " \"" + *display + "\"" : std::string(" (DISPLAY no está definida)"))
              << " para mostrar la ventana de instalación.\n"
                 "Compruebe la variable DISPLAY, o use INSTALAR_INTERFAZ=consola para instalar desde el terminal.\n";
    std::exit(ui::kExitAfterMessage);
  }
  return true;
}

}  // namespace

int main() {
  if (UseConsole()) {
    // One front end for the whole run; it ends the process itself.
    static ui::console::ConsoleFrontEnd console(std::cin, std::cout, platform::DiscardPendingInput);
    app::RunWith(console);
  }
  app::RunInWindow();
}
