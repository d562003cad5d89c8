/*
 * Lists the entry names of one folder, without recursing, and sorts them so that their order does
 * not depend on the file system.
 */
#include <algorithm>
#include <filesystem>

#include "kit/host.h"

namespace testkit {

std::vector<std::string> HostFolderNames(const std::string& host_folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(host_folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace testkit
