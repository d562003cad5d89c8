// The settings that stay inside the installer, the same on every host.
#include "platform/environment.h"

namespace platform {

bool IsSecretSetting(const std::string& name) { return name == "INSTALAR_CLAVE_BDD"; }

}  // namespace platform
