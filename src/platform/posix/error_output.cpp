// The standard error descriptor is moved onto an unnamed temporary file and back. Library code
// that writes through stderr or straight to descriptor 2 is caught alike.
#include "platform/error_output.h"

#include <sys/types.h>
#include <unistd.h>

#include <cstdio>

namespace platform {

struct ErrorOutputCapture::Impl {
  std::FILE* file = nullptr;  // the temporary file; gone from the disk when closed
  int saved = -1;             // the standard error the process had before
};

ErrorOutputCapture::ErrorOutputCapture() : impl_(std::make_unique<Impl>()) {
  impl_->file = std::tmpfile();
  if (!impl_->file) return;
  std::fflush(stderr);
  impl_->saved = dup(STDERR_FILENO);
  if (dup2(fileno(impl_->file), STDERR_FILENO) < 0) {
    if (impl_->saved >= 0) close(impl_->saved);
    std::fclose(impl_->file);
    impl_->file = nullptr;
  }
}

ErrorOutputCapture::~ErrorOutputCapture() {
  if (!impl_->file) return;
  std::fflush(stderr);
  if (impl_->saved >= 0) {
    dup2(impl_->saved, STDERR_FILENO);
    close(impl_->saved);
  } else {
    close(STDERR_FILENO);  // there was none before
  }
  std::fclose(impl_->file);
}

std::string ErrorOutputCapture::Text() {
  if (!impl_->file) return {};
  std::fflush(stderr);
  const int fd = fileno(impl_->file);
  std::string text;
  char block[4096];
  for (off_t at = 0;;) {
    const ssize_t n = pread(fd, block, sizeof block, at);
    if (n <= 0) break;
    text.append(block, static_cast<std::size_t>(n));
    at += n;
  }
  return text;
}

bool ErrorOutputCapture::Any() {
  if (!impl_->file) return false;
  std::fflush(stderr);
  return lseek(fileno(impl_->file), 0, SEEK_END) > 0;
}

}  // namespace platform
