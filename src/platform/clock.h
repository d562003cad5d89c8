// Every fixed wait of the installer goes through a clock, so tests can record the pauses.
#pragma once

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Blocks for a nominal number of milliseconds.
  virtual void Sleep(int milliseconds) = 0;
};

// Sleeps for real, the nominal time multiplied by INSTALAR_ESCALA_TIEMPO.
Clock& SystemClock();

}  // namespace platform
