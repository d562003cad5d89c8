// Polling for something that happens in another process or thread, for a bounded time.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace testkit {

// Polls a condition every `every` until it holds or `limit` has passed; whether it held. The
// condition may act as well as look (press a button, dispatch events) on each poll.
inline bool Eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(20),
                       std::chrono::milliseconds every = std::chrono::milliseconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(every);
  }
  return true;
}

}  // namespace testkit
