// The record of one run, owned by the main window for the whole run; the subsystems below the
// shell are handed the parts they need.
#pragma once

#include <string>

struct InstallState {
  std::string PackageName;    // the build's package, with its leading blank
  std::string AppCode;        // application code of the package's product
  std::string ArchivePath;    // InstallerFolder + "\" + the catalogue's archive name
  std::string DefaultFolder;  // folder proposed on the folder screen
  std::string InstallFolder;  // mirror of the folder field; read it through the form when it may change
  std::string WizardStep = "1";
  std::string UpdateProgram;
  std::string UpdateVersion;
  std::string UpdateRevision;
  std::string UpdateDate;
  std::string UpdateTitle;
  std::string CurrentVersionText;
  std::string PublicAddress;
};
