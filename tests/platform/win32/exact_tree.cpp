#include "../exact_tree.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace testkit {

std::set<std::string> ExactFolderTree(const std::string& host_folder) {
  // A path under "\\?\" reaches each name as it is: no period or blank at a name's end is dropped.
  const fs::path top(u8"\\\\?\\" + std::u8string(host_folder.begin(), host_folder.end()));
  std::set<std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(top)) {
    if (!entry.is_directory()) continue;
    const std::u8string relative = entry.path().lexically_relative(top).generic_u8string();
    tree.insert(std::string(relative.begin(), relative.end()));
  }
  return tree;
}

}  // namespace testkit
