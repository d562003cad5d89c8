// A second copy is seen through a named mutex of the session.
#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(SingleInstance, OneHolderPerIdentityUntilItLetsGo) {
  const std::string identity = "instalar\nprueba-exclusion\n Corvena_DllsBriolux";
  // Held in an optional so that reset can release the first holder while the test goes on.
  std::optional<platform::SingleInstanceLock> first(identity);
  EXPECT_TRUE(first->Acquired());
  {
    platform::SingleInstanceLock second(identity);
    EXPECT_FALSE(second.Acquired());
    platform::SingleInstanceLock other(identity + "2");
    EXPECT_TRUE(other.Acquired()) << "another package is another program";
  }
  // The refused second copy has been destroyed by now, yet the first still holds the identity.
  platform::SingleInstanceLock still(identity);
  EXPECT_FALSE(still.Acquired()) << "a refused copy does not release the holder's lock";
  first.reset();
  // Once the holder lets go, the same identity is acquired again.
  platform::SingleInstanceLock after(identity);
  EXPECT_TRUE(after.Acquired());
}

}  // namespace
