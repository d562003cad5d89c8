// The per-user settings store of the machine (the registry's current-user hive), read only.
#pragma once

#include <string>

namespace platform {

// A program setting: key "Software\VB and VBA Program Settings\<app>\<section>", value <key>.
// Names compare without regard to case; a missing setting reads as the empty text.
std::string GetSetting(const std::string& app, const std::string& section, const std::string& key);

// Any string value of the current-user hive ("Control Panel\International", "sShortDate");
// the empty text when missing.
std::string ReadUserValue(const std::string& key_path, const std::string& value_name);

}  // namespace platform
