// What a host folder holds, for "nothing else changed" checks: taken before a step and compared
// after it.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace testkit {

// Every file, folder and link under a host folder, by its path relative to the folder ('/'
// between levels), with what it holds: a file its bytes, a folder "folder", a link "link " and
// its target. Links are not followed; folders the test may not read are passed over.
inline std::map<std::string, std::string> FolderSnapshot(const std::string& host_folder) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> seen;
  for (const auto& item : fs::recursive_directory_iterator(host_folder, fs::directory_options::skip_permission_denied)) {
    const std::string name = fs::relative(item.path(), host_folder).generic_string();
    if (item.is_symlink()) {
      seen[name] = "link " + fs::read_symlink(item.path()).string();
    } else if (item.is_directory()) {
      seen[name] = "folder";
    } else {
      std::ifstream in(item.path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      seen[name] = bytes.str();
    }
  }
  return seen;
}

// The names of a snapshot, in order.
inline std::vector<std::string> SnapshotNames(const std::map<std::string, std::string>& snapshot) {
  std::vector<std::string> names;
  for (const auto& [name, held] : snapshot) names.push_back(name);
  return names;
}

}  // namespace testkit
