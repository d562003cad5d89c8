// A clock that records the pauses instead of sleeping.
#pragma once

#include <vector>

#include "platform/clock.h"

namespace testkit {

class RecordingClock : public platform::Clock {
 public:
  void Sleep(int milliseconds) override { pauses.push_back(milliseconds); }
  int Total() const {
    int total = 0;
    for (int p : pauses) total += p;
    return total;
  }
  std::vector<int> pauses;
};

}  // namespace testkit
