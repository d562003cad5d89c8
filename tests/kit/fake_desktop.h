// A desktop whose top-level windows a test lists itself, top of the Z order first.
#pragma once

#include <vector>

#include "platform/desktop.h"

namespace testkit {

class FakeDesktop : public platform::Desktop {
 public:
  std::vector<platform::TopWindow> TopLevelWindows() override { return windows; }
  std::vector<platform::TopWindow> windows;
};

}  // namespace testkit
