// Polling for something that happens in another process or thread, for a bounded time.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace testkit {

// Polls a condition every 20 ms until it holds or `limit` has passed; whether it held.
inline bool Eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace testkit
