// A Windows command line from separate arguments.
#pragma once

#include <string>

namespace testkit {

// One argument as the C runtime splits a command line: quoted, with the backslashes before a
// quote doubled.
inline std::string CommandLineArgument(const std::string& arg) {
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  return out + "\"";
}

}  // namespace testkit
