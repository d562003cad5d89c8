// A run of the installer on a temporary machine with the scripted front end.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include <memory>
#include <optional>
#include <string>

#include "kit/fake_desktop.h"
#include "kit/recording_clock.h"
#include "kit/scoped_env.h"
#include "kit/scripted_front_end.h"
#include "kit/test_machine.h"
#include "platform/environment.h"
#include "shell/installer.h"

namespace shelltest {

inline const std::string CRLF = "\r\n";
inline constexpr const char* kInstallerFolder = "C:\\Instalador";
inline const std::string kDescriptor =
    "[PROGRAMA]\r\nVIMO\r\n[VERSION]\r\n252\r\n[REVISION]\r\n3\r\n[FECHA VERSION]\r\n19/01/2025\r\n";

// Thrown from a yield once the install has started, to stop the run there.
struct InstallStarted {};

class ShellTest : public ::testing::Test {
 protected:
  ShellTest() {
    machine.MakeFolders(kInstallerFolder);
    platform::SetInstallerFolder(kInstallerFolder);
    t.ui.screen.Move(0, 0, 15360, 11520);
  }

  // Puts the package's files beside the installer (an empty archive name leaves it out; an
  // archive the test wrote already stays) and makes the installer for a package.
  void Package(const std::string& package, const std::string& archive, bool descriptor = true) {
    const std::string archive_path = std::string(kInstallerFolder) + "\\" + archive;
    if (!archive.empty() && !machine.Exists(archive_path)) machine.WriteFile(archive_path, "PK");
    if (descriptor) machine.WriteFile(std::string(kInstallerFolder) + "\\Setup.lst", kDescriptor);
    installer = std::make_unique<shell::Installer>(t.ui, clock, desktop, package);
  }

  // Loads the window and lets the timer tick; the exit status when the program ended.
  std::optional<int> Start() {
    return Run([&] {
      installer->Form_Load();
      EXPECT_TRUE(t.ui.main.Timer1.Enabled());
      installer->Timer1_Timer();
      EXPECT_FALSE(t.ui.main.Timer1.Enabled());
    });
  }

  std::optional<int> Press(int index) {
    return Run([&] { installer->SSCommand1_Click(index); });
  }

  template <typename F>
  std::optional<int> Run(F action) {
    return testkit::EndStatus(action);
  }

  // The product of this build's package installed, so that start-up shows no message.
  void VimoInstalled() { machine.SetSetting("LUNDRA", "BDD", "RUTABDDEMPRESA", "C:\\Programas\\Vimo\\BDD"); }

  // Start-up of this build's package, then Continue to the folder screen.
  void AtFolderScreen() {
    VimoInstalled();
    Package(" Corvena_DllsBriolux", "Fic_Corvena_DllsBriolux.ZIP");
    ASSERT_EQ(Start(), std::nullopt);
    ASSERT_EQ(Press(0), std::nullopt);
    ASSERT_EQ(installer->State().WizardStep, "2");
    t.front.ClearRecords();
  }

  // From the next yield on that happens once the wizard has passed the folder screen, the run stops.
  void StopWhenInstallStarts() {
    t.front.on_pump = [&] {
      if (installer->State().WizardStep != "1" && installer->State().WizardStep != "2") throw InstallStarted{};
    };
  }

  // The maker's servers are a loopback port where nobody listens: nothing leaves this machine.
  testkit::ScopedSetting web_server{"INSTALAR_SERVIDOR_WEB", "127.0.0.1:1"};
  testkit::ScopedSetting mail_server{"INSTALAR_SERVIDOR_SMTP", "127.0.0.1:1"};
  testkit::TestMachine machine;
  testkit::TestUi t;
  testkit::RecordingClock clock;
  testkit::FakeDesktop desktop;
  std::unique_ptr<shell::Installer> installer;
};

}  // namespace shelltest
