// The desktop's top-level windows, for the search of a running program by its window title.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct TopWindow {
  std::uint32_t handle = 0;  // never 0 for a real window
  std::string title;
  bool visible = false;
};

class Desktop {
 public:
  virtual ~Desktop() = default;
  // The top-level windows from the top of the Z order down.
  virtual std::vector<TopWindow> TopLevelWindows() = 0;
};

// The X11 desktop of $DISPLAY; an empty list without a display.
Desktop& SystemDesktop();

}  // namespace platform
