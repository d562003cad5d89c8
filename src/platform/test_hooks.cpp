/*
 * Keeps the one TestHooks object that every caller of Hooks() shares, made on first use.
 */
#include "platform/test_hooks.h"

namespace platform {

TestHooks& Hooks() {
  static TestHooks hooks;
  return hooks;
}

}  // namespace platform
