// A clock that records the pauses instead of sleeping.
#pragma once

#include <vector>

#include "platform/clock.h"

namespace testkit {

class RecordingClock : public platform::Clock {
 public:
  void Sleep(int milliseconds) override { pauses.push_back(milliseconds); }
  // Recorded as any pause, and noted as one that let the window work (once, as the base does).
  void SleepResponsive(int milliseconds, const std::function<void()>& while_waiting) override {
    Sleep(milliseconds);
    responsive.push_back(milliseconds);
    while_waiting();
  }
  int Total() const {
    int total = 0;
    for (int p : pauses) total += p;
    return total;
  }
  std::vector<int> pauses;
  std::vector<int> responsive;  // the pauses made through SleepResponsive
};

}  // namespace testkit
