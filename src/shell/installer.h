// The installer's main window behaviour: start-up, the four-step wizard and the folder browser.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "deploy/context.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/single_instance.h"
#include "shell/folder_browser.h"
#include "shell/install_state.h"
#include "ui/events.h"
#include "ui/ui.h"

namespace shell {

// The SHA-256 digests (64 hexadecimal digits) of the archive and Setup.lst a build was delivered
// with; an empty one is not checked.
struct DeliveryDigests {
  std::string archive;
  std::string descriptor;
};

class Installer : public ui::WindowEvents {
 public:
  // `package_name` is the build's package, with its leading blank; `digests` those of its delivery.
  Installer(ui::Ui& ui, platform::Clock& clock, platform::Desktop& desktop, std::string package_name,
            DeliveryDigests digests = {});
  ~Installer() override;
  Installer(const Installer&) = delete;
  Installer& operator=(const Installer&) = delete;

  // Main window.
  void Form_Load() override;
  void Timer1_Timer() override;
  void SSCommand1_Click(int index) override;
  void cmdExaminar_Click() override;
  void txtDirectorioUbi_Change(const std::string& text) override;
  // Ends the program outside an install; ignored while one runs.
  void Form_CloseRequest() override;

  // Folder browser.
  void lstDiscos_Change(int index) override { browser_.DriveChange(index); }
  void lstDirectorios_Click(int index) override { browser_.FolderClick(index); }
  void lstDirectorios_DblClick(int index) override { browser_.FolderOpen(index); }
  void Browser_SSCommand1_Click(int index) override { browser_.ButtonClick(index); }
  void Browser_CloseRequest() override { browser_.CloseRequest(); }

  // The folder the command line names: it replaces the proposed folder in the folder field and
  // goes through the same checks as a typed one.
  void AskForFolder(std::string folder) { folder_asked_ = std::move(folder); }

  // Everything that runs before the first wizard screen; ends the program on a fatal condition.
  void StartUp();
  // Shows the screen of a wizard step; steps 3 and 4 run the install and the finish work.
  void ShowStep(int step);

  InstallState& State() { return state_; }
  ui::Ui& Ui() { return ui_; }
  platform::Clock& Clock() { return clock_; }
  platform::Desktop& Desktop() { return desktop_; }
  deploy::Context Context() { return {ui_, clock_, desktop_, state_.ArchivePath, archive_file_}; }
  FolderBrowser& Browser() { return browser_; }
  bool Installing() const { return installing_; }

  // Program identity by which a second copy is refused: the package on this machine.
  std::string InstanceIdentity() const;

  // The screen texts of the wizard's steps (1 to 4).
  std::string StepText(int step) const;

  // The exit status of a run that reached the finish screen.
  int FinishedStatus() const;

 private:
  // The folder checks of the folder screen; true when the install may start.
  bool FolderChecksPass();
  void SetFolderField(const std::string& text);
  [[noreturn]] void EndAfterMessage(const std::string& text);
  // Ends the program when the archive or the descriptor is not the one the build's digests name.
  // Reads both through the files held since start-up; `descriptor_bytes` is Setup.lst as read.
  void CheckDelivery(const std::string& descriptor, const std::string& descriptor_bytes);
  void CheckArchive();

  ui::Ui& ui_;
  platform::Clock& clock_;
  platform::Desktop& desktop_;
  const std::string package_name_;
  const DeliveryDigests digests_;
  InstallState state_;
  FolderBrowser browser_;
  std::unique_ptr<platform::SingleInstanceLock> instance_lock_;
  // The archive and Setup.lst, opened once at start-up and held until the program ends: what was
  // checked is what is read (on Windows nobody else may write, delete or rename over them).
  std::shared_ptr<const platform::HeldFile> archive_file_;
  std::unique_ptr<platform::HeldFile> descriptor_file_;
  bool installing_ = false;
  std::optional<std::string> folder_asked_;
};

}  // namespace shell
