// The staged files that killed or failed runs left behind, and their clean-up over the host's
// file table.
#pragma once

#include <string>

namespace platform {

// Removes from a folder the staged files that killed or failed runs left behind: names of the
// staged-file pattern only, and never one that a running installer (this one included) still
// holds (on Windows its delete fails with a sharing violation; elsewhere its lock is taken).
// Never raises; a missing or unreadable folder removes nothing. Returns how many went.
int RemoveStaleStagedFiles(const std::string& folder);

namespace staged {

// RemoveStaleStagedFiles on a native folder.
int RemoveStaleIn(const std::string& native_folder);

}  // namespace staged
}  // namespace platform
