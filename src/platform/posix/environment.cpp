#include "platform/environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/host.h"
#include "platform/paths.h"

namespace platform {
namespace {

std::string HomeFolder() {
  if (auto home = GetEnv("HOME"); home && !home->empty()) return *home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

std::string OwnExecutable() {
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::optional<std::string> GetEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

// Linux hands the arguments over as the terminal typed them: UTF-8.
std::vector<std::string> CommandLineArguments(int argc, char** argv) { return {argv + 1, argv + argc}; }

std::string PrefixFolder() {
  if (auto prefix = GetEnv("WINEPREFIX"); prefix && !prefix->empty()) return *prefix;
  std::string home = HomeFolder();
  if (!home.empty() && home.back() == '/') home.pop_back();
  return home + "/.wine";
}

namespace host {

std::string ExecutableFolder() {
  std::string exe = OwnExecutable();
  auto slash = exe.rfind('/');
  std::string folder = slash == std::string::npos || slash == 0 ? "/" : exe.substr(0, slash);
  if (auto windows = HostToWindowsPath(folder)) return *windows;
  // A machine without a drive over the installer's folder: Wine's usual mapping of the root.
  std::string path = "Z:";
  for (char c : folder) path += c == '/' ? '\\' : c;
  return path;
}

}  // namespace host

}  // namespace platform
