/*
 * Sweeps a folder for leftover staged files, deleting each name of the staged pattern that no
 * running installer still holds.
 */
#include "platform/staged_leftovers.h"

#include "platform/errors.h"
#include "platform/host_files.h"
#include "platform/staged_names.h"

namespace platform {

namespace staged {

int RemoveStaleIn(const std::string& native_folder) {
  int removed = 0;
  // Only removals that succeed are counted; a held file is skipped and stays where it is.
  for (const std::string& name : host_files::ListFiles(native_folder))
    if (IsStagedFileName(name) && host_files::RemoveIfUnheld(host_files::Join(native_folder, name))) ++removed;
  return removed;
}

}  // namespace staged

int RemoveStaleStagedFiles(const std::string& folder) {
  // A RuntimeError raised on the way gives 0 rather than escaping.
  try {
    return staged::RemoveStaleIn(host_files::NativeOf(folder));
  } catch (const RuntimeError&) {
    return 0;
  }
}

}  // namespace platform
