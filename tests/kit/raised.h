// The run-time error number an action raises, for tests that compare it with Windows' own.
#pragma once

#include <functional>

#include "platform/errors.h"

namespace testkit {

// 0 when the action raises nothing.
inline int ErrorOf(const std::function<void()>& action) {
  try {
    action();
    return 0;
  } catch (const platform::RuntimeError& e) {
    return e.number();
  }
}

}  // namespace testkit
