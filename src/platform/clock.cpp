#include "platform/clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/environment.h"

namespace platform {
namespace {

class RealClock : public Clock {
 public:
  void Sleep(int milliseconds) override {
    if (milliseconds <= 0) return;
    std::this_thread::sleep_for(
        std::chrono::duration<double, std::milli>(milliseconds * TimeScale()));
  }

  void SleepResponsive(int milliseconds, const std::function<void()>& while_waiting) override {
    const double total = milliseconds > 0 ? milliseconds * TimeScale() : 0;
    // A fixed number of slices, so the window is called the same number of times however late
    // the system wakes the installer.
    const int slices = std::max(1, static_cast<int>(std::ceil(total / kResponsiveSliceMs)));
    for (int i = 0; i < slices; ++i) {
      std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(total / slices));
      while_waiting();
    }
  }
};

}  // namespace

Clock& SystemClock() {
  static RealClock clock;
  return clock;
}

}  // namespace platform
