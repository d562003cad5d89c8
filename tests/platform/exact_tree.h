// The folders below a host folder, each as its names exactly as the file system holds them
// ("a/b. /c."), read with no path rule of the platform's or of Windows' in the way.
#pragma once

#include <set>
#include <string>

namespace testkit {

std::set<std::string> ExactFolderTree(const std::string& host_folder);

}  // namespace testkit
