/*
 * Makes and recognises the names of staged files: the prefix followed by kRandom letters or
 * digits, drawn from one generator that every call shares. It also passes staging steps on to the
 * test hooks.
 */
#include "platform/staged_names.h"

#include <chrono>
#include <cstdint>
#include <random>

namespace platform {

namespace staged {

std::string RandomName() {
  // Seeded by the system's randomness and the clock, so that two runs started together differ.
  static std::mt19937_64 random{std::random_device{}() ^
                                static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
  // These 62 letters and digits are the same set IsStagedFileName accepts, so every name made here
  // is taken for a staged file.
  static const char kLetters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::string name(kPrefix);
  for (std::size_t i = 0; i < kRandom; ++i) name += kLetters[random() % 62];
  return name;
}

// Does nothing while no test has set stage_point.
void Tell(StagePoint point) {
  if (Hooks().stage_point) Hooks().stage_point(point);
}

}  // namespace staged

bool IsStagedFileName(std::string_view name) {
  // The length check first turns away names with fewer or more than kRandom characters after the
  // prefix.
  if (name.size() != staged::kPrefix.size() + staged::kRandom || name.substr(0, staged::kPrefix.size()) != staged::kPrefix)
    return false;
  for (char c : name.substr(staged::kPrefix.size())) {
    const bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!alphanumeric) return false;
  }
  return true;
}

}  // namespace platform
