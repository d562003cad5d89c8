// The installer: wires the machine, a front end and the installer's main window together.
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "package_name.h"
#include "platform/console_input.h"
#include "platform/environment.h"
#include "platform/install_log.h"
#include "platform/text.h"
#include "run.h"

namespace {

// What the command line asks for. Without arguments the program is the wizard as always.
struct Switches {
  bool unattended = false;
  std::optional<std::string> folder;
  std::optional<std::string> log;
  bool help = false;
  std::string unknown;  // the first argument that is no switch of the program
};

// A switch's name compared without regard to letter case, as Windows programs do.
bool IsSwitch(const std::string& arg, const std::string& name, std::string* value = nullptr) {
  // Without a value pointer the whole argument must equal the name, so "/SILENCIOSO=x" does not
  // match and is kept as an unknown argument.
  if (!value) return platform::EqualNoCase(arg, name);
  const std::string head = name + "=";
  // Only the "name=" head is compared without regard to case. The rest is kept as written, so
  // "/carpeta=C:\Prog" yields "C:\Prog", and "/CARPETA=" yields an empty value that is still set.
  if (arg.size() < head.size() || !platform::EqualNoCase(arg.substr(0, head.size()), head)) return false;
  *value = arg.substr(head.size());
  return true;
}

Switches ReadSwitches(const std::vector<std::string>& args) {
  Switches s;
  for (const std::string& arg : args) {
    std::string value;
    // A repeated switch overwrites the earlier value. Only the first argument that matches no
    // switch is kept, for the error message.
    if (IsSwitch(arg, "/SILENCIOSO")) {
      s.unattended = true;
    } else if (IsSwitch(arg, "/CARPETA", &value)) {
      s.folder = value;
    } else if (IsSwitch(arg, "/REGISTRO", &value)) {
      s.log = value;
    } else if (arg == "/?" || arg == "-?") {
      s.help = true;
    } else if (s.unknown.empty()) {
      s.unknown = arg;
    }
  }
  return s;
}

const char* const kUsage =
    "Uso: instalar [/SILENCIOSO] [/CARPETA=<carpeta>] [/REGISTRO=<fichero>]\n"
    "\n"
    "Sin opciones se muestra el asistente de instalación.\n"
    "  /SILENCIOSO           instala sin ventana ni preguntas: cada pantalla toma el botón de Intro y cada\n"
    "                        pregunta su respuesta predeterminada; los mensajes van al registro y a la consola\n"
    "  /CARPETA=<carpeta>    la carpeta del programa, comprobada como si se escribiera en su campo\n"
    "  /REGISTRO=<fichero>   el registro de la instalación (un fichero normal, nunca un enlace); con /SILENCIOSO\n"
    "                        y sin él, un registro nuevo cuya ruta se escribe al empezar\n"
    "  /?                    esta ayuda\n"
    "\n"
    "Estado de salida:\n"
    "  0  instalada\n"
    "  1  terminada antes de cambiar nada (entrega o carpeta rechazadas, otra copia en marcha, opción desconocida)\n"
    "  2  error: la instalación no terminó y se restauró la versión anterior\n"
    "  3  cancelada por el usuario antes de instalar\n"
    "  4  instalada, pero quedaron ficheros en uso sin reemplazar\n";

// The digests of the delivery, for the log's first line.
std::string Delivery() {
  // Either digest may be empty on its own and is then printed as "-". Only when both are empty
  // does the line say there are none.
  const std::string archive = kBuildArchiveSha256, descriptor = kBuildDescriptorSha256;
  if (archive.empty() && descriptor.empty()) return "sin huellas de entrega";
  return "huellas SHA-256 archivo " + (archive.empty() ? std::string("-") : archive) + ", Setup.lst " +
         (descriptor.empty() ? std::string("-") : descriptor);
}

}  // namespace

int main(int argc, char** argv) {
  const Switches switches = ReadSwitches(platform::CommandLineArguments(argc, argv));
  // The usage is printed in both cases. The status is 0 only when no argument was unknown, so "/?
  // /x" still ends with the after-message code.
  if (switches.help || !switches.unknown.empty()) {
    platform::UseConsole();
    if (!switches.unknown.empty()) std::cout << "Opción desconocida: " << switches.unknown << "\n\n";
    std::cout << kUsage << std::flush;
    platform::ReleaseConsole();
    return switches.unknown.empty() ? 0 : ui::kExitAfterMessage;
  }

  // ChooseInterface may end the program itself when a window was asked for and cannot open. The
  // console is attached here, before any of the writes below.
  const app::Interface interface = app::ChooseInterface(switches.unattended);
  if (interface != app::Interface::Window) platform::UseConsole();
  // An explicit /REGISTRO path comes first. An unattended run with no log path gets a new log, and
  // an interactive run keeps whatever path InstallLogPath already gives.
  if (switches.log) {
    platform::SetInstallLogPath(*switches.log);
  } else if (switches.unattended && platform::InstallLogPath().empty()) {
    platform::UseNewInstallLog();
  }
  // Read after that choice, so the refusal message and the unattended notice both name the path
  // actually used.
  const std::string log = platform::InstallLogPath();
  if (!platform::OpenInstallLog()) {
    // Asked to keep a log it cannot write, the program changes nothing.
    platform::UseConsole();
    const std::string why = platform::InstallLogRefusal();
    std::cout << "No se puede abrir el registro de la instalación " << log << (why.empty() ? "" : ": " + why)
              << ".\nNo se ha cambiado nada.\n" << std::flush;
    platform::ReleaseConsole();
    return ui::kExitAfterMessage;
  }
  // The path is printed only for unattended runs that have a log path.
  if (switches.unattended && !log.empty()) std::cout << "Registro de la instalación: " << log << "\n" << std::flush;
  // The log's first line records the version, the package name, the delivery digests and whether
  // the run is unattended.
  platform::LogStart(std::string("instalar ") + INSTALAR_VERSION + ", paquete '" + kBuildPackageName + "', " +
                     Delivery() + (switches.unattended ? ", desatendida" : ""));

  // RunWith never returns, so main needs no return statement after it.
  app::RunWith(app::FrontEndFor(interface), app::Options{switches.folder});
}
