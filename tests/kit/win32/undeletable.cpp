/*
 * Holds an existing host file open without delete sharing, so Windows refuses to delete it while
 * the object lives; ok_ stays false when the path has no ANSI form or the file cannot be opened.
 */
#include "kit/undeletable.h"

#include "platform/win32/native.h"

namespace testkit {

Undeletable::Undeletable(std::string host) : host_(std::move(host)) {
  auto ansi = platform::win32::ToAnsi(host_);
  if (!ansi) return;
  HANDLE file = CreateFileA(ansi->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  handle_ = file;
  ok_ = true;
}

Undeletable::~Undeletable() {
  if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
}

}  // namespace testkit
