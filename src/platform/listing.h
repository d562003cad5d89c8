// The platform's own: how a folder's entries are listed, the same on both hosts.
#pragma once

#include <string>
#include <vector>

namespace platform::listing {

struct Entry {
  std::string name;
  int attributes;  // the Attribute flags of files.h
};

// Ordinary files (also read-only and archive ones) always pass; hidden, system and directory
// entries pass only when the filter holds their attribute.
bool Passes(int attributes, int filter);

// A folder's listing from its entries in the system's order (its own "." and ".." among them or
// not): "." and ".." first when the filter takes folders, then the entries that pass, in the
// order of their upper-case names.
std::vector<std::string> FolderListing(std::vector<Entry> entries, int filter);

}  // namespace platform::listing
