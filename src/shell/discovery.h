// Where the installed product lives and which version it is, from the products' own settings.
#pragma once

#include <string>

#include "shell/install_state.h"

namespace shell {

struct InstalledProduct {
  bool found = false;  // the product's location setting is not empty
  std::string folder;  // folder to propose, possibly empty
};

InstalledProduct FindInstalledFolder(const std::string& app_code);

// Sets CurrentVersionText from the product's version settings ("v<version> (<revision>) del <date>").
void ReadCurrentVersion(InstallState& state);

}  // namespace shell
