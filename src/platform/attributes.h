// File attributes, with Windows' values: what files.h reports and the listing filters by.
#pragma once

namespace platform {

// File attributes, with Windows' values.
enum Attribute : int {
  kAttrNormal = 0,
  kAttrReadOnly = 1,
  kAttrHidden = 2,
  kAttrSystem = 4,
  kAttrDirectory = 16,
  kAttrArchive = 32,
};

}  // namespace platform
