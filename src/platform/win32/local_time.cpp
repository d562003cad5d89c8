/*
 * Converts an instant into local calendar time through the reentrant localtime_s.
 */
#include "platform/clock.h"

namespace platform {

std::tm LocalCalendarTime(std::time_t instant) {
  std::tm tm{};
  localtime_s(&tm, &instant);
  return tm;
}

}  // namespace platform
