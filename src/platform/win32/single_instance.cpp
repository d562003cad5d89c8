// Another running copy is seen through a named mutex of the user's session, named after the
// program identity. Windows destroys it with the last handle, so a copy that crashes or is
// killed never leaves it behind.
#include "platform/single_instance.h"


#include "platform/host.h"
#include "platform/win32/native.h"

namespace platform {

struct SingleInstanceLock::Impl {
  HANDLE mutex = nullptr;
  bool acquired = false;
};

SingleInstanceLock::SingleInstanceLock(const std::string& identity) : impl_(std::make_unique<Impl>()) {
  const std::string name = "Local\\" + host::InstanceKeyName(identity);
  SetLastError(ERROR_SUCCESS);
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
  DWORD error = GetLastError();
  if (mutex && error == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    impl_->acquired = false;
    return;
  }
  if (!mutex && error == ERROR_ACCESS_DENIED) {
    // The name exists and belongs to a copy started with other rights: still another copy.
    impl_->acquired = false;
    return;
  }
  // Without a mutex no other copy can be seen; the program goes on as the only one.
  impl_->mutex = mutex;
  impl_->acquired = true;
}

SingleInstanceLock::~SingleInstanceLock() {
  if (impl_->mutex) CloseHandle(impl_->mutex);
}

bool SingleInstanceLock::Acquired() const { return impl_->acquired; }

}  // namespace platform
