// The platform's own: the names of staged files and the test observer of the staging steps, the
// same on both hosts.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/files.h"

namespace platform::staged {

// Staged files are hidden names of the installer's own: this prefix and six letters or digits.
inline constexpr std::string_view kPrefix = ".~instalar-";
inline constexpr std::size_t kRandom = 6;

// Tells the observer, when a test set one, that a staging step is done.
void Tell(StagePoint point);

}  // namespace platform::staged
