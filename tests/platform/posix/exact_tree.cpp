/*
 * Gives every folder below a host folder as a relative, slash-separated path in a set; files are
 * skipped and the base folder itself is left out.
 */
#include "../exact_tree.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace testkit {

std::set<std::string> ExactFolderTree(const std::string& host_folder) {
  std::set<std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(host_folder))
    if (entry.is_directory()) tree.insert(fs::relative(entry.path(), host_folder).generic_string());
  return tree;
}

}  // namespace testkit
