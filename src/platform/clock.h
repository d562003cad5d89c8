// Every fixed wait of the installer goes through a clock, so tests can record the pauses.
#pragma once

#include <ctime>
#include <functional>

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Blocks for a nominal number of milliseconds.
  virtual void Sleep(int milliseconds) = 0;
  // The same pause, calling `while_waiting` (the window's message pump) again and again while it
  // lasts, so that a window stays drawn and answering through a wait of the install. This one
  // pauses and then calls it once.
  virtual void SleepResponsive(int milliseconds, const std::function<void()>& while_waiting) {
    Sleep(milliseconds);
    while_waiting();
  }
};

// How often a responsive pause lets the window work: a slice of at most this many real
// milliseconds between two calls.
inline constexpr int kResponsiveSliceMs = 20;

// Sleeps for real, the nominal time multiplied by INSTALAR_ESCALA_TIEMPO.
Clock& SystemClock();

// The calendar date and time of an instant in the machine's own time zone.
std::tm LocalCalendarTime(std::time_t instant);

}  // namespace platform
