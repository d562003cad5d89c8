#include "platform/listing.h"

#include <algorithm>

#include "platform/attributes.h"
#include "platform/text.h"

namespace platform::listing {

bool Passes(int attributes, int filter) {
  return (attributes & (kAttrHidden | kAttrSystem | kAttrDirectory) & ~filter) == 0;
}

std::vector<std::string> FolderListing(std::vector<Entry> entries, int filter) {
  std::vector<std::string> names;
  for (Entry& entry : entries) {
    if (entry.name == "." || entry.name == "..") continue;
    if (Passes(entry.attributes, filter)) names.push_back(std::move(entry.name));
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return UpperCase(a) < UpperCase(b); });
  // Every folder, a drive's root too, starts with its own entries, so an empty drive still shows
  // as an existing folder.
  if (filter & kAttrDirectory) names.insert(names.begin(), {".", ".."});
  return names;
}

}  // namespace platform::listing
