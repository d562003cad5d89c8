// Run-time errors with the numbers and descriptions that Windows programs show.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

// Every error number the installer raises; ErrorDescription holds the text of each.
enum ErrorNumber : int {
  kErrInvalidProcedureCall = 5,
  kErrOverflow = 6,
  kErrOutOfMemory = 7,
  kErrDivisionByZero = 11,
  kErrInternal = 51,
  kErrBadFileName = 52,
  kErrFileNotFound = 53,
  kErrDeviceIO = 57,
  kErrFileAlreadyExists = 58,
  kErrDiskFull = 61,
  kErrTooManyFiles = 67,
  kErrDeviceUnavailable = 68,
  kErrPermissionDenied = 70,
  kErrDiskNotReady = 71,
  kErrPathFileAccess = 75,
  kErrPathNotFound = 76,
  kErrObjectNotSet = 91,
  kErrInvalidUseOfNull = 94,
  kErrInvalidPropertyValue = 380,
};

// The standard description of a run-time error number ("File not found" for 53, ...).
std::string ErrorDescription(int number);

// An operation that raises throws this; nothing between the failing step and main() catches it.
class RuntimeError : public std::runtime_error {
 public:
  RuntimeError(int number, std::string description)
      : std::runtime_error(description), number_(number), description_(std::move(description)) {}
  explicit RuntimeError(int number) : RuntimeError(number, ErrorDescription(number)) {}

  int number() const { return number_; }
  const std::string& description() const { return description_; }

 private:
  int number_;
  std::string description_;
};

[[noreturn]] inline void Raise(int number) { throw RuntimeError(number); }
[[noreturn]] inline void Raise(int number, std::string description) {
  throw RuntimeError(number, std::move(description));
}

}  // namespace platform
