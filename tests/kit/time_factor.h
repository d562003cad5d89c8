// How much slower than a quick machine a test may find the one it runs on. Real-time limits of
// the tests (how long a started program may take to show it ended) are multiplied by it.
#pragma once

#include <chrono>
#include <cstdlib>
#include <string>

#include "kit/host.h"

namespace testkit {

// INSTALAR_PRUEBA_FACTOR_TIEMPO, a number of at least 1 (the Wine leg sets it); 1 when unset or
// not a number.
inline double TimeFactor() {
  const std::optional<std::string> text = GetEnvVariable("INSTALAR_PRUEBA_FACTOR_TIEMPO");
  if (!text) return 1;
  char* end = nullptr;
  const double factor = std::strtod(text->c_str(), &end);
  return end != text->c_str() && *end == '\0' && factor >= 1 ? factor : 1;
}

inline std::chrono::milliseconds Scaled(std::chrono::milliseconds limit) {
  return std::chrono::milliseconds(static_cast<long long>(static_cast<double>(limit.count()) * TimeFactor()));
}

}  // namespace testkit
