/*
 * Runs the installer's main window. Form_Load hides the window and arms Timer1, whose first tick
 * runs StartUp. StartUp takes the single-instance lock, resolves the archive and default folder,
 * lays out the wizard, checks the delivered archive and Setup.lst against the build's digests, and
 * shows step 1. SSCommand1_Click moves WizardStep, kept as text in state_, from 1 to 2, and from 2
 * to 3 once the folder checks pass; ShowStep(3) runs the install, which moves on to step 4. Fatal
 * conditions go through EndAfterMessage, which does not return.
 */
#include "shell/installer.h"

#include <cstdint>
#include <string_view>

#include "deploy/fs_helpers.h"
#include "platform/digest.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/install_log.h"
#include "platform/text.h"
#include "platform/windows_path.h"
#include "scripts/catalogue.h"
#include "shell/descriptor.h"
#include "shell/discovery.h"
#include "shell/install_sequence.h"
#include "shell/undo.h"

namespace shell {
namespace {

using scripts::FolderRule;
using scripts::FolderRuleOf;
using scripts::kPreInstallFolder;
using scripts::kUtilitiesFolder;
using scripts::LookUpPackage;
using scripts::PackageRow;
using ui::kCrLf;
// Held as std::string so that the messages below can join literals with +.
const std::string CRLF = kCrLf;

const char* const kSecondInstance = "Ya existe una versión ejecutándose.";
const char* const kFolderRequired = "Es necesaria la ubicación del programa.";
const std::string kFullPath =
    "La ruta de instalación deber ser completa e incluir la especificación de unidad " + CRLF + CRLF +
    "y la ruta de acceso al directorio a partir del directorio raíz." + CRLF + CRLF +
    "Ejemplo: C:\\PROGRAMAS\\MIPROGRAMA";
const char* const kCreateFolder = "El directorio especificado no existe. ¿Desea crearlo?";
// Below this size the digest check passes too quickly for a progress line.
constexpr std::uint64_t kQuietCheckSize = 32ull << 20;
const char* const kCancelQuestion = "¿Desea cancelar la actualización del programa?";

std::string ProductMissing(const std::string& app_code) {
  return "No se ha encontrado ninguna versión anterior del programa " + app_code + CRLF + CRLF +
         "Este fichero es una actualización." + CRLF + CRLF + "Ejecute el programa completo de Instalación.";
}

std::string ArchiveMissing(const std::string& archive_path) {
  return "No se ha encontrado el fichero " + CRLF + CRLF + archive_path + CRLF + CRLF + "necesario para la Instalación.";
}

std::string DescriptorMissing(const std::string& descriptor_path) {
  return "No se ha encontrado el fichero: " + CRLF + CRLF + descriptor_path + CRLF + CRLF +
         "La instalación no puede continuar.";
}

std::string NotThisDelivery(const std::string& path) {
  return "El fichero " + CRLF + CRLF + path + CRLF + CRLF +
         "no es el que corresponde a esta instalación: está dañado o ha sido cambiado." + CRLF + CRLF +
         "No se ha cambiado nada en el equipo. La instalación no puede continuar.";
}

// The numeric value of the step text; 0 when it holds no number.
int StepNumber(const std::string& text) {
  int value = 0;
  for (char c : text) {
    // Reading stops at the first non-digit. The > 1000 test stops growth long before int overflow.
    // Examples: "12a" gives 12, while "" and "-3" give 0.
    if (c < '0' || c > '9' || value > 1000) break;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

Installer::Installer(ui::Ui& ui, platform::Clock& clock, platform::Desktop& desktop, std::string package_name,
                     DeliveryDigests digests)
    : ui_(ui),
      clock_(clock),
      desktop_(desktop),
      package_name_(std::move(package_name)),
      digests_(std::move(digests)),
      browser_(ui, platform::InstallerFolder()) {}

Installer::~Installer() = default;

std::string Installer::InstanceIdentity() const {
  // The identity includes the package name, so only a second copy of the same package under the
  // same prefix folder is refused.
  return "instalar\n" + platform::PrefixFolder() + "\n" + package_name_;
}

void Installer::Form_Load() {
  ui_.main.SetVisible(false);
  // StartUp is deferred to the timer so that it runs after the load event has returned.
  ui_.main.Timer1.SetEnabled(true);
}

void Installer::Timer1_Timer() {
  // The timer is disabled before StartUp because StartUp pumps events (CheckArchive calls
  // DoEvents), and a second tick would run it again.
  ui_.main.Timer1.SetEnabled(false);
  StartUp();
}

void Installer::EndAfterMessage(const std::string& text) {
  ui_.MsgBox(text, ui::MsgIcon::Critical);
  // Because this never returns, the lines after each call to it run only when its condition was
  // false.
  ui_.End(ui::kExitAfterMessage);
}

void Installer::StartUp() {
  instance_lock_ = std::make_unique<platform::SingleInstanceLock>(InstanceIdentity());
  // The lock lives in instance_lock_ for as long as the Installer does.
  if (!instance_lock_->Acquired()) EndAfterMessage(kSecondInstance);

  state_.PackageName = package_name_;
  state_.WizardStep = "1";

  const std::string installer_folder = platform::InstallerFolder();
  const PackageRow* row = LookUpPackage(state_.PackageName);
  // A build for a package the catalogue does not know has no archive to install from.
  if (!row) EndAfterMessage(ArchiveMissing(state_.ArchivePath));
  state_.AppCode = row->app_code;
  state_.ArchivePath = platform::JoinPath(installer_folder, row->archive);

  auto& w = ui_.main;
  // A Utilities package gets a fixed folder, with the field locked and browsing disabled. A
  // Product package takes its folder from the installed product's settings.
  switch (FolderRuleOf(state_.PackageName, state_.AppCode)) {
    case FolderRule::Utilities:
      state_.DefaultFolder = kUtilitiesFolder;
      w.txtDirectorioUbi.SetLocked(true);
      w.cmdExaminar.SetEnabled(false);
      break;
    case FolderRule::PreInstall:
      state_.DefaultFolder = kPreInstallFolder;
      break;
    case FolderRule::Product: {
      const InstalledProduct product = FindInstalledFolder(state_.AppCode);
      state_.DefaultFolder = product.folder;
      // A missing product is only reported. The run continues with whatever folder was found,
      // which may be empty.
      if (!product.found) ui_.MsgBox(ProductMissing(state_.AppCode), ui::MsgIcon::Critical);
      break;
    }
  }

  if (!deploy::FileExists(state_.ArchivePath)) EndAfterMessage(ArchiveMissing(state_.ArchivePath));
  // Held from here to the end; one that cannot be opened is checked (and refused) as unreadable.
  try {
    // If the open fails, archive_file_ stays empty. CheckArchive then produces no digest and
    // refuses the delivery whenever an archive digest is set.
    archive_file_ = std::make_shared<platform::HeldFile>(state_.ArchivePath);
  } catch (const platform::RuntimeError&) {
    archive_file_.reset();
  }

  CentreWindow(ui_, w);
  w.SetVisible(true);
  w.BarraProgreso.SetVisible(false);
  w.LbCopiando.SetCaption("");
  w.LbTituloSuperior.SetCaption("INSTALACION VERSION " + state_.PackageName);

  const ui::Rect tab = w.sspanTab.Place();
  w.sspanTab.SetDisplayStyle(0);
  for (auto& panel : w.sspanPantallas) {
    panel.SetDisplayStyle(0);
    // Every panel is given the tab's size at its origin, so the panels overlap and ShowStep makes
    // one of them visible at a time.
    panel.Move(0, 0, tab.width, tab.height);
  }
  const ui::Rect screen0 = w.sspanPantallas[0].Place();
  // The labels are sized from the first panel, with a margin of 100 on each side.
  for (auto& label : w.Label1) label.Move(100, 100, screen0.width - 200, screen0.height);
  w.txtDirectorioUbi.Move(100, 2500);
  w.cmdExaminar.Move(4000, 2500);
  w.LbCopiando.Move(100, 2000);
  w.LbCopiando.SetForeColor(ui::kWhite);
  w.BarraProgreso.Move(400, 2500);
  for (auto& label : w.Label1) {
    label.SetForeColor(ui::kWhite);
    label.SetBorderStyle(0);
  }
  // The default folder is set first, so a fixed-folder package compares the command line's folder
  // against it.
  SetFolderField(state_.DefaultFolder);
  if (folder_asked_) {
    // A package whose folder is fixed takes no other, as its locked field takes no typing.
    if (w.txtDirectorioUbi.Locked() && platform::WindowsPath(*folder_asked_) != platform::WindowsPath(state_.DefaultFolder))
      EndAfterMessage("La carpeta de esta actualización es " + state_.DefaultFolder + " y no se puede cambiar.");
    SetFolderField(*folder_asked_);
  }

  const std::string descriptor = platform::JoinPath(installer_folder, "Setup.lst");
  if (!deploy::FileExists(descriptor)) EndAfterMessage(DescriptorMissing(descriptor));
  // Setup.lst is read once, checked and shown from those same bytes.
  std::string descriptor_bytes;
  try {
    descriptor_file_ = std::make_unique<platform::HeldFile>(descriptor);
    descriptor_bytes = descriptor_file_->ReadAll();
  } catch (const platform::RuntimeError&) {
    // With a descriptor digest, an unreadable Setup.lst is refused as the wrong delivery. Without
    // one, the error propagates out of StartUp.
    if (!digests_.descriptor.empty()) EndAfterMessage(NotThisDelivery(descriptor));
    throw;
  }
  // A mismatch ends the program here, so the undo and the parsing below never see an unchecked
  // delivery.
  CheckDelivery(descriptor, descriptor_bytes);
  // Only a checked delivery undoes what an earlier run left.
  UndoUnfinishedInstalls(ui_);
  // The bytes are converted from Windows-1252 to UTF-8 before parsing; they are the same bytes
  // that were hashed.
  ParseUpdateDescriptor(platform::Cp1252ToUtf8(descriptor_bytes), state_);

  // This caption replaces both "INSTALACION VERSION ..." and any progress text left by the check.
  state_.UpdateTitle = ComposeUpdateTitle(state_);
  w.LbTituloSuperior.SetCaption(state_.UpdateTitle);
  platform::LogEvent("inicio: paquete '" + state_.PackageName + "', " + state_.UpdateTitle + ", carpeta propuesta " +
                     state_.DefaultFolder + "; " + platform::HostDescription());

  ShowStep(1);
}

void Installer::CheckDelivery(const std::string& descriptor, const std::string& descriptor_bytes) {
  if (!digests_.archive.empty()) CheckArchive();
  if (!digests_.descriptor.empty() &&
      !platform::EqualNoCase(platform::Sha256OfBytes(descriptor_bytes), digests_.descriptor))
    EndAfterMessage(NotThisDelivery(descriptor));
}

void Installer::CheckArchive() {
  // A large archive takes seconds to read: the title line, already on screen, says how far the
  // check has gone until the update's title replaces it.
  auto& title = ui_.main.LbTituloSuperior;
  const std::string title_before = title.Caption();
  ui_.SetScreenPointer(ui::MousePointer::Hourglass);
  int shown = -1;
  std::string found;
  try {
    if (archive_file_) {
      found = platform::Sha256OfFile(*archive_file_, [&](std::uint64_t done, std::uint64_t total) {
        // Example: 50 MiB done of 200 MiB gives 25. An empty archive counts as 100.
        const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
        // Archives under 32 MiB never change the title, and a repeated percent is skipped, so
        // there are at most 101 updates.
        if (total < kQuietCheckSize || percent == shown) return;
        shown = percent;
        title.SetCaption("COMPROBANDO EL PAQUETE " + std::to_string(percent) + " %");
        // DoEvents lets the new caption paint during the read.
        ui_.DoEvents();
      });
    }
  } catch (const platform::RuntimeError&) {
    found.clear();  // unreadable: not the delivered file either
  }
  // The title is restored only if the progress text replaced it.
  if (shown >= 0) title.SetCaption(title_before);
  ui_.SetScreenPointer(ui::MousePointer::Default);
  // Digests are compared case-insensitively as hex text. An empty result never matches the
  // non-empty digest this is called with.
  if (!platform::EqualNoCase(found, digests_.archive)) EndAfterMessage(NotThisDelivery(state_.ArchivePath));
}

std::string Installer::StepText(int step) const {
  switch (step) {
    case 1:
      return CRLF + "Bienvenido" + CRLF + CRLF + "Bienvenido al asistente para la instalación de " +
             state_.PackageName + ", " + "que instalará los archivos necesarios en el sistema." + CRLF + CRLF +
             "Presione continuar para empezar";
    case 2:
      return CRLF + "Seleccione la carpeta de la aplicación" + CRLF + CRLF +
             "Utilice el campo siguiente para especificar la carpeta donde desea copiar los archivos de la "
             "aplicación." +
             CRLF + CRLF +
             "Para especificar una carpeta distinta, escriba un nuevo nombre o utilice el botón Examinar para "
             "seleccionar una carpeta existente.";
    case 3:
      return CRLF + "Realizando la actualización..." + CRLF + CRLF +
             "Espere unos momentos mientras el programa actualiza los ficheros necesarios." + CRLF + CRLF;
    case 4:
      // A file left as it was is not a success: the finish screen says what is left to do.
      if (!ui_.FilesLeft().empty())
        return CRLF + "Instalación terminada con ficheros sin actualizar" + CRLF + CRLF +
               "No se han podido reemplazar algunos ficheros porque estaban en uso. Cierre los programas que "
               "los usan y vuelva a instalar la actualización." +
               CRLF + CRLF + "Elija Cerrar para salir de la instalación.";
      return CRLF + "Instalación realizada satisfactoriamente" + CRLF + CRLF +
             "La instalación ha terminado y se ha instalado correctamente la aplicación." + CRLF + CRLF +
             "Elija Cerrar para salir de la instalación.";
    default:
      return {};
  }
}

void Installer::ShowStep(int step) {
  auto& w = ui_.main;
  // All panels are hidden first, so a step outside 1 to 4 leaves none visible.
  for (auto& panel : w.sspanPantallas) panel.SetVisible(false);
  if (step < 1 || step > 4) return;
  w.sspanPantallas[step - 1].SetVisible(true);
  auto& next = w.SSCommand1[0];
  auto& exit = w.SSCommand1[1];
  switch (step) {
    case 1:
    case 2:
      // Label1[step - 1] sits on panel step - 1.
      w.Label1[step - 1].SetCaption(StepText(step));
      next.SetCaption(step == 1 ? "&Continuar" : "&Siguiente");
      next.SetVisible(true);
      exit.SetCaption("S&alir");
      exit.SetVisible(true);
      break;
    case 3:
      w.Label1[2].SetCaption(StepText(3));
      next.SetVisible(false);
      exit.SetCaption("&Cancelar");
      exit.SetVisible(true);
      {
        // The guard clears installing_ even when InstallSequence raises. installing_ stays true
        // through the nested ShowStep(4) and FinishSequence, and Form_CloseRequest ignores the
        // close box while it is set.
        struct Installing {
          bool& flag;
          explicit Installing(bool& f) : flag(f) { flag = true; }
          ~Installing() { flag = false; }
        } installing(installing_);
        InstallSequence(*this);
      }
      break;
    case 4:
      // The report is sent before the finish text is shown.
      FinishSequence(*this);
      w.Label1[3].SetCaption(StepText(4));
      next.SetVisible(false);
      // Re-enabled here because the press that led to this step disabled both buttons.
      exit.SetEnabled(true);
      exit.SetCaption("&Cerrar");
      exit.SetVisible(true);
      break;
  }
}

void Installer::SSCommand1_Click(int index) {
  auto& buttons = ui_.main.SSCommand1;
  if (index < 0 || index > 1) return;
  // Both buttons stay disabled for the whole press, so a press cannot start inside another.
  if (!buttons[index].Enabled() || !buttons[index].Visible()) return;
  buttons[0].SetEnabled(false);
  buttons[1].SetEnabled(false);
  // Pumps events so the disabled state paints. A press delivered during this pump meets the
  // Enabled check above.
  ui_.DoEvents();

  const int step = StepNumber(state_.WizardStep);
  if (index == 0) {
    if (step == 1) {
      ui_.SetScreenPointer(ui::MousePointer::Hourglass);
      state_.WizardStep = std::to_string(step + 1);
      ShowStep(step + 1);
      ui_.SetScreenPointer(ui::MousePointer::Default);
    } else if (step == 2) {
      if (FolderChecksPass()) {
        // The current version is read only once the folder passes, just before the install step.
        ReadCurrentVersion(state_);
        state_.WizardStep = std::to_string(step + 1);
        ShowStep(step + 1);
      }
    }
  } else {
    if (step == 4) ui_.End(FinishedStatus());
    // Answering No leaves the wizard on the same step.
    if (ui_.MsgBox(kCancelQuestion, ui::MsgIcon::Question, ui::MsgButtons::YesNo) == ui::MsgResult::Yes) {
      ui_.End(ui::kExitCancelled);
    }
  }

  // On the path through step 3, this runs after the install and the finish step have already been
  // shown.
  buttons[0].SetEnabled(true);
  buttons[1].SetEnabled(true);
  ui_.DoEvents();
}

bool Installer::FolderChecksPass() {
  auto& field = ui_.main.txtDirectorioUbi;
  const std::string folder = field.Text();
  // The state mirrors the field text even when the checks below fail.
  state_.InstallFolder = folder;
  if (platform::Trim(folder).empty()) {
    ui_.MsgBox(kFolderRequired);
    field.SetFocus();
    return false;
  }
  // The command interpreter expands a '%' anywhere in a batch file's path: a folder whose name
  // holds one could make a registering batch file run something else.
  if (folder.find(':') == std::string::npos || folder.find('%') != std::string::npos) {
    ui_.MsgBox(kFullPath, ui::MsgIcon::Critical);
    return false;
  }
  // A folder on a drive the machine lacks, or with a forbidden character, is no folder to
  // install into: the user is told as for any other path that cannot be made.
  bool usable = true;
  try {
    // An existing folder passes without a question, once the journal is armed for it.
    if (deploy::FolderExists(folder)) {
      ArmInstallJournal(ui_, folder);
      return true;
    }
    // Only the last level is made, so a folder whose parent is missing fails here.
    platform::MakeFolder(folder);
    platform::RemoveFolder(folder);
  } catch (const platform::RuntimeError&) {
    usable = false;
  }
  if (usable) {
    if (ui_.MsgBox(kCreateFolder, ui::MsgIcon::Question, ui::MsgButtons::YesNo) == ui::MsgResult::No) return false;
    // The journal is armed before the folder is made, in the same order as for an existing folder.
    ArmInstallJournal(ui_, folder);
    try {
      platform::MakeFolder(folder);
    } catch (const platform::RuntimeError&) {
      usable = false;
    }
  }
  // A failure of the trial or of the real creation gives the same full-path message.
  if (!usable) {
    ui_.MsgBox(kFullPath, ui::MsgIcon::Critical);
    return false;
  }
  return true;
}

void Installer::cmdExaminar_Click() {
  auto& button = ui_.main.cmdExaminar;
  if (!button.Enabled() || !button.Visible()) return;
  // Load must run before the dialog shows, to empty the previous choice and refill both lists.
  browser_.Load();
  ui_.browser.SetVisible(true);
  ui_.Front().ShowModal(ui_.browser);
  ui_.browser.SetVisible(false);
  // A cancelled dialog leaves the field as it was.
  if (!browser_.ChosenFolder().empty()) SetFolderField(browser_.ChosenFolder());
}

void Installer::txtDirectorioUbi_Change(const std::string& text) {
  // Change events from a locked field are ignored, keeping the fixed folder.
  if (ui_.main.txtDirectorioUbi.Locked()) return;
  SetFolderField(text);
}

void Installer::SetFolderField(const std::string& text) {
  // The state and the field are always set together here.
  state_.InstallFolder = text;
  ui_.main.txtDirectorioUbi.SetText(text);
}

int Installer::FinishedStatus() const {
  // A run with files left ends with its own status, separate from a full success.
  return ui_.FilesLeft().empty() ? ui::kExitInstalled : ui::kExitFilesLeft;
}

void Installer::Form_CloseRequest() {
  if (installing_) return;
  // On the finish screen, the close box gives the same status as the Cerrar button. On any other
  // step it cancels without asking the question the exit button asks.
  ui_.End(StepNumber(state_.WizardStep) == 4 ? FinishedStatus() : ui::kExitCancelled);
}

}  // namespace shell
