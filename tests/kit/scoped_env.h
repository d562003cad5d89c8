// Sets or unsets an environment variable for one scope and restores it afterwards.
#pragma once

#include <optional>
#include <string>

#include "kit/host.h"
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
