// A network share of a test machine, laid out as Wine keeps one: the entry
// dosdevices/unc/<server>/<share> points at the folder that holds the share's files.
#pragma once

#include <filesystem>
#include <string>

#include "kit/test_machine.h"

namespace testkit {

// Adds \\server\share and returns the host folder behind it (created unless `reachable` is
// false, when the entry points at nothing, like a share whose server is down).
inline std::string AddNetworkShare(const TestMachine& machine, const std::string& server,
                                   const std::string& share, bool reachable = true) {
  namespace fs = std::filesystem;
  const std::string folder = machine.prefix() + "/red/" + server + "/" + share;
  if (reachable) fs::create_directories(folder);
  const std::string entry = machine.prefix() + "/dosdevices/unc/" + server;
  fs::create_directories(entry);
  fs::create_directory_symlink(folder, entry + "/" + share);
  return folder;
}

}  // namespace testkit
