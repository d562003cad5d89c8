/*
 * Converts an instant to host local calendar time via reentrant localtime_r.
 */
#include "platform/clock.h"

namespace platform {

std::tm LocalCalendarTime(std::time_t instant) {
  std::tm tm{};
  localtime_r(&instant, &tm);
  return tm;
}

}  // namespace platform
