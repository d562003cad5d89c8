// Where the recording stand-in program is.
#pragma once

#include <string>

namespace testkit {

// The recording program built beside the tests; a build folder named as a Linux path is reached
// through Wine's drive for the root.
inline std::string RecorderPath() {
  std::string path = KIT_RECORDER;
  if (!path.empty() && path[0] == '/') {
    std::string windows = "Z:";
    for (char c : path) windows += c == '/' ? '\\' : c;
    path = windows;
  }
  return path;
}

}  // namespace testkit
