// The one table from the system's error codes to the run-time's error numbers, as Windows
// answers the same failures (the Windows twin keeps its own table of Win32 codes).
#include <cerrno>

#include "platform/errors.h"
#include "platform/posix/resolve.h"

namespace platform::posix {

int RunTimeErrorOf(int error, int denied) {
  switch (error) {
    case ENOENT: return kErrFileNotFound;
    case ENOTDIR: return kErrPathNotFound;
    case EACCES:
    case EPERM: return denied;
    case EROFS:
    case EBUSY:
    case ETXTBSY: return kErrPermissionDenied;
    case ENAMETOOLONG: return kErrBadFileName;
    case EEXIST: return kErrFileAlreadyExists;
    case ENOSPC:
    case EDQUOT: return kErrDiskFull;
    case EMFILE:
    case ENFILE: return kErrTooManyFiles;
    case ENOMEM: return kErrOutOfMemory;
    case EIO: return kErrDeviceIO;
    default: return kErrPathFileAccess;
  }
}

}  // namespace platform::posix
