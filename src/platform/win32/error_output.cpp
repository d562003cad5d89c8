// The C runtime's standard error descriptor is moved onto a temporary file and back. The C
// library's own tmpfile() is not used: it creates its file in the root of the current drive.
#include "platform/error_output.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

#include "platform/errors.h"
#include "platform/journal_host.h"
#include "platform/windows_path.h"

namespace platform {

struct ErrorOutputCapture::Impl {
  int fd = -1;     // the temporary file; deleted when its last handle closes
  int saved = -1;  // the standard error the process had before
};

ErrorOutputCapture::ErrorOutputCapture() : impl_(std::make_unique<Impl>()) {
  // Made new, once, in a folder only the system and the administrators may change: no name
  // another program prepared is ever opened.
  std::string folder;
  try {
    journal_host::JournalFolderNative();
    folder = journal_host::TrustedFolderNative(JoinPath(journal_host::JournalFolderWindows(), "Temporal"));
  } catch (const RuntimeError&) {
    return;
  }
  static unsigned counter = 0;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    const std::string name = folder + "\\salida-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(++counter) + ".tmp";
    file = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return;
  }
  if (file == INVALID_HANDLE_VALUE) return;
  impl_->fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_BINARY);
  if (impl_->fd < 0) {
    CloseHandle(file);
    return;
  }
  std::fflush(stderr);
  // A program of the graphical subsystem may have no standard error at all.
  impl_->saved = _dup(2);
  if (_dup2(impl_->fd, 2) != 0) {
    if (impl_->saved >= 0) _close(impl_->saved);
    _close(impl_->fd);
    impl_->fd = -1;
  }
}

ErrorOutputCapture::~ErrorOutputCapture() {
  if (impl_->fd < 0) return;
  std::fflush(stderr);
  if (impl_->saved >= 0) {
    _dup2(impl_->saved, 2);
    _close(impl_->saved);
  } else {
    _close(2);
  }
  _close(impl_->fd);
}

std::string ErrorOutputCapture::Text() {
  if (impl_->fd < 0) return {};
  std::fflush(stderr);
  // Descriptor 2 shares this file's position: read from the start, then put it back at the end.
  const long end = _lseek(impl_->fd, 0, SEEK_END);
  std::string text;
  if (end > 0 && _lseek(impl_->fd, 0, SEEK_SET) == 0) {
    char block[4096];
    int n;
    while ((n = _read(impl_->fd, block, sizeof block)) > 0) text.append(block, static_cast<std::size_t>(n));
  }
  _lseek(impl_->fd, 0, SEEK_END);
  return text;
}

bool ErrorOutputCapture::Any() {
  if (impl_->fd < 0) return false;
  std::fflush(stderr);
  return _lseek(impl_->fd, 0, SEEK_END) > 0;
}

}  // namespace platform
