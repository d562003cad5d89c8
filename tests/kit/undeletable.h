// A file the system refuses to delete, even to an administrator, while the object lives: on Linux
// the immutable flag, on Windows a handle held without delete sharing.
#pragma once

#include <string>

namespace testkit {

class Undeletable {
 public:
  explicit Undeletable(std::string host);
  ~Undeletable();
  Undeletable(const Undeletable&) = delete;
  Undeletable& operator=(const Undeletable&) = delete;
  // False when this file system cannot pin a file.
  bool ok() const { return ok_; }

 private:
  std::string host_;
  bool ok_ = false;
  void* handle_ = nullptr;  // Windows: the holding handle
};

}  // namespace testkit
