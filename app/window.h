// The window front end, where the build has one.
#pragma once

namespace app {

struct Options;

// Whether this build can show the installer in a window at all.
bool BuildHasWindow();
// Whether a window can be drawn now: there is a display, and it opens.
bool WindowCanOpen();
// Runs the installer in its window until the program ends.
[[noreturn]] void RunInWindow(const Options& options);

}  // namespace app
