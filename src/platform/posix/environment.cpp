#include "platform/environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/host.h"

namespace platform {
namespace {

std::string HomeFolder() {
  if (auto home = GetEnv("HOME"); home && !home->empty()) return *home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

}  // namespace

std::optional<std::string> GetEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

namespace host {

// The Linux program runs with its user's rights: its settings are that user's environment.
std::optional<std::string> MachineSetting(const std::string& name) { return GetEnv(name); }

}  // namespace host

// Linux hands the arguments over as the terminal typed them: UTF-8.
std::vector<std::string> CommandLineArguments(int argc, char** argv) { return {argv + 1, argv + argc}; }

std::string PrefixFolder() {
  if (auto prefix = GetEnv("WINEPREFIX"); prefix && !prefix->empty()) return *prefix;
  std::string home = HomeFolder();
  if (!home.empty() && home.back() == '/') home.pop_back();
  return home + "/.wine";
}

}  // namespace platform
