// Detection of another running copy of the installer.
#pragma once

#include <memory>
#include <string>

namespace platform {

// Held for the life of the process and released when it ends, however it ends.
class SingleInstanceLock {
 public:
  // Takes the lock for a program identity; Acquired() tells whether another copy holds it.
  explicit SingleInstanceLock(const std::string& identity);
  ~SingleInstanceLock();
  SingleInstanceLock(const SingleInstanceLock&) = delete;
  SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;
  bool Acquired() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
