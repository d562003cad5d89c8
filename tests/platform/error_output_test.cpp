#include "platform/error_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using platform::ErrorOutputCapture;

TEST(ErrorOutputCapture, CatchesOnlyWhatIsWrittenWhileItLives) {
  std::fputs("antes\n", stderr);
  ErrorOutputCapture outer;
  EXPECT_FALSE(outer.Any());
  {
    ErrorOutputCapture inner;
    std::fprintf(stderr, "página %d dañada\n", 7);
    EXPECT_TRUE(inner.Any());
    EXPECT_EQ(inner.Text(), "página 7 dañada\n");
    // Reading does not consume: later text comes after what was read.
    std::fputs("segunda", stderr);
    EXPECT_EQ(inner.Text(), "página 7 dañada\nsegunda");
  }
  // The inner capture handed the stream back to the outer one, which saw none of its text.
  EXPECT_FALSE(outer.Any());
  std::fputs("después\n", stderr);
  EXPECT_EQ(outer.Text(), "después\n");
}

TEST(ErrorOutputCapture, KeepsLongOutputWhole) {
  ErrorOutputCapture capture;
  std::string expected;
  for (int i = 0; i < 2000; ++i) {
    const std::string line = "fila " + std::to_string(i) + ": datos ilegibles\n";
    std::fputs(line.c_str(), stderr);
    expected += line;
  }
  EXPECT_EQ(capture.Text(), expected);
}

}  // namespace
