// Sets or unsets an environment variable, or a runtime setting, for one scope and restores it
// afterwards.
#pragma once

#include <optional>
#include <string>

#include "kit/host.h"
#include "platform/environment.h"
#include "platform/system_folders.h"

namespace testkit {

class ScopedEnv {
 public:
  // Sets the variable to value, or unsets it when value is nothing.
  ScopedEnv(std::string name, std::optional<std::string> value)
      : name_(std::move(name)), saved_(GetEnvVariable(name_)) {
    SetEnvVariable(name_, value);
  }
  ~ScopedEnv() { SetEnvVariable(name_, saved_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

// A runtime setting for this process, for one scope (nothing: not set), whatever the machine
// holds (the environment on Linux, the settings key on Windows); what was given before
// afterwards. Programs a test starts read the machine's own.
class ScopedSetting {
 public:
  ScopedSetting(std::string name, std::optional<std::string> value)
      : name_(std::move(name)), saved_(platform::GiveSettingForTests(name_, {true, std::move(value)})) {}
  ~ScopedSetting() { platform::GiveSettingForTests(name_, saved_); }
  ScopedSetting(const ScopedSetting&) = delete;
  ScopedSetting& operator=(const ScopedSetting&) = delete;

 private:
  std::string name_;
  platform::TestSetting saved_;
};

// The common-files folder the platform answers, for one scope (on Windows the system's own is
// never taken from the environment); the machine's afterwards.
class ScopedCommonFiles {
 public:
  explicit ScopedCommonFiles(std::string windows_folder) {
    platform::UseCommonProgramFilesForTests(std::move(windows_folder));
  }
  ~ScopedCommonFiles() { platform::UseCommonProgramFilesForTests(std::nullopt); }
  ScopedCommonFiles(const ScopedCommonFiles&) = delete;
  ScopedCommonFiles& operator=(const ScopedCommonFiles&) = delete;
};

}  // namespace testkit
