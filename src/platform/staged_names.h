// The platform's own: the names of staged files, the same on both hosts. Staged files and the
// journal's backups are hidden names of the installer's own, never one a package carries.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/test_hooks.h"

namespace platform {

// True for a name of the installer's staged-file pattern. Only such names are ever taken for
// leftovers.
bool IsStagedFileName(std::string_view name);

namespace staged {

// This prefix and six letters or digits.
inline constexpr std::string_view kPrefix = ".~instalar-";
inline constexpr std::size_t kRandom = 6;

// A new name of the pattern, at random (the caller makes sure it is free).
std::string RandomName();

// Tells the test hooks, when a test set one, that a staging step is done.
void Tell(StagePoint point);

}  // namespace staged
}  // namespace platform
