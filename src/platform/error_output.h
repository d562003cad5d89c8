// What a library linked into the installer writes to the standard error stream, caught while a
// capture lives. Some libraries report faults only by writing text there; the caller decides
// what the text means and the user never sees it.
#pragma once

#include <memory>
#include <string>

namespace platform {

// Points the process's standard error at a private temporary file from construction to
// destruction, then restores it. One capture at a time; it catches every thread's output.
class ErrorOutputCapture {
 public:
  ErrorOutputCapture();
  ~ErrorOutputCapture();
  ErrorOutputCapture(const ErrorOutputCapture&) = delete;
  ErrorOutputCapture& operator=(const ErrorOutputCapture&) = delete;

  // Everything written so far.
  std::string Text();
  // True when anything at all has been written so far.
  bool Any();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
