#include "platform/clock.h"

#include <chrono>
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
};

}  // namespace

Clock& SystemClock() {
  static RealClock clock;
  return clock;
}

}  // namespace platform
