// Where the products keep their settings in the user's hive, the same on every host.
#include "platform/settings_store.h"

namespace platform {

std::string GetSetting(const std::string& app, const std::string& section, const std::string& key) {
  return ReadUserValue("Software\\VB and VBA Program Settings\\" + app + "\\" + section, key);
}

}  // namespace platform
