// File services through the Win32 file API. Attributes, sharing and refusals are Windows' own:
// a file another program holds open gives the system's sharing violation.
#include "platform/files.h"

#include <algorithm>

#include "platform/errors.h"
#include "platform/host_files.h"
#include "platform/listing.h"
#include "platform/text.h"
#include "platform/win32/native.h"
#include "platform/windows_path.h"

namespace platform {
namespace {

using win32::RunTimeErrorOf;
using win32::NativePath;
using win32::Resolve;
using win32::UniqueHandle;

constexpr DWORD kKnownAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                   FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY |
                                   FILE_ATTRIBUTE_ARCHIVE;

// Attributes of an existing entry, or nothing with the system's error in `error`.
std::optional<DWORD> AttributesOf(const std::string& native, DWORD& error) {
  DWORD attributes = GetFileAttributesA(native.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    error = GetLastError();
    return std::nullopt;
  }
  return attributes;
}

bool IsFolder(const std::string& native) {
  DWORD attributes = GetFileAttributesA(native.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The number for a refusal: 75 for a folder or a read-only file (Windows' own refusal of the
// attribute), otherwise what the system says, with `denied` for a plain access refusal.
int Refusal(const std::string& native, DWORD error, int denied) {
  if (error == ERROR_ACCESS_DENIED) {
    DWORD attributes = GetFileAttributesA(native.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
      return kErrPathFileAccess;
  }
  return RunTimeErrorOf(error, denied);
}

}  // namespace

std::vector<std::string> ListDirectory(const std::string& path, int attribute_filter) {
  if (path.empty()) return {};
  NativePath native = Resolve(path);
  WIN32_FIND_DATAA found;
  if (!native.trailing_separator && !native.at_root) {
    UniqueHandle search(FindFirstFileA(native.path.c_str(), &found));
    if (search.get() == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      if (error == ERROR_NOT_READY) Raise(kErrDiskNotReady);
      return {};  // also a network path that cannot be reached: like a folder not there
    }
    if (!listing::Passes(static_cast<int>(found.dwFileAttributes), attribute_filter)) return {};
    return {win32::FromAnsi(found.cFileName)};
  }
  const std::string pattern = JoinPath(native.path, "*");
  UniqueHandle search(FindFirstFileA(pattern.c_str(), &found));
  if (search.get() == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error == ERROR_NOT_READY) Raise(kErrDiskNotReady);
    // An empty drive root has no entries at all; it still shows as an existing folder.
    if (error != ERROR_FILE_NOT_FOUND || !IsFolder(native.path)) return {};
  }
  std::vector<listing::Entry> entries;
  if (search.get() != INVALID_HANDLE_VALUE) {
    do {
      entries.push_back({win32::FromAnsi(found.cFileName), static_cast<int>(found.dwFileAttributes)});
    } while (FindNextFileA(search.get(), &found));
  }
  return listing::FolderListing(std::move(entries), attribute_filter);
}

int GetAttributes(const std::string& path) {
  NativePath native = Resolve(path);
  DWORD error = 0;
  auto attributes = AttributesOf(native.path, error);
  if (!attributes) {
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) Raise(kErrFileNotFound);
    Raise(RunTimeErrorOf(error, kErrPathFileAccess));
  }
  return static_cast<int>(*attributes & kKnownAttributes);
}

bool FileInUse(const std::string& path) {
  NativePath native = Resolve(path);
  if (native.at_root || IsFolder(native.path)) return false;
  return host_files::InUse(native.path);
}

// Windows names the programs that hold a file only through the Restart Manager, which this
// program does not ask: the message then names the file alone.
std::vector<std::string> ProgramsHoldingFile(const std::string&) { return {}; }

void ReadFileInPieces(const std::string& path,
                      const std::function<void(const char*, std::size_t, std::uint64_t, std::uint64_t)>& piece) {
  NativePath native = Resolve(path);
  if (native.at_root || IsFolder(native.path)) {
    if (GetFileAttributesA(native.path.c_str()) != INVALID_FILE_ATTRIBUTES) Raise(kErrPathFileAccess);
  }
  UniqueHandle file(CreateFileA(native.path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) Raise(kErrFileNotFound);
    Raise(Refusal(native.path, error, kErrPermissionDenied));
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) Raise(kErrPathFileAccess);
  const auto total = static_cast<std::uint64_t>(size.QuadPart);
  std::uint64_t done = 0;
  std::vector<char> buffer(1 << 20);
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr))
      Raise(kErrPathFileAccess);
    if (n == 0) break;
    done += n;
    piece(buffer.data(), n, done, total);
  }
}

struct HeldFile::Impl {
  std::string path;
  UniqueHandle handle;
  std::uint64_t size = 0;
};

// Others may only read the file while it is held: no writer, no deletion, no rename over it.
HeldFile::HeldFile(const std::string& path) : impl_(std::make_unique<Impl>()) {
  impl_->path = path;
  NativePath native = Resolve(path);
  if (native.at_root || IsFolder(native.path)) Raise(kErrPathFileAccess);
  impl_->handle.reset(CreateFileA(native.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (impl_->handle.get() == INVALID_HANDLE_VALUE) {
    impl_->handle.release();
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) Raise(kErrFileNotFound);
    Raise(Refusal(native.path, error, kErrPermissionDenied));
  }
  LARGE_INTEGER size{};
  if (GetFileType(impl_->handle.get()) != FILE_TYPE_DISK || !GetFileSizeEx(impl_->handle.get(), &size))
    Raise(kErrPathFileAccess);
  impl_->size = static_cast<std::uint64_t>(size.QuadPart);
}

HeldFile::~HeldFile() = default;

const std::string& HeldFile::Path() const { return impl_->path; }
std::uint64_t HeldFile::Size() const { return impl_->size; }

std::size_t HeldFile::ReadAt(std::uint64_t offset, void* data, std::size_t size) const {
  if (offset >= impl_->size) return 0;
  const std::uint64_t left = impl_->size - offset;
  DWORD want = static_cast<DWORD>(std::min<std::uint64_t>({size, left, 1u << 30}));
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD n = 0;
  if (!ReadFile(impl_->handle.get(), data, want, &n, &at)) {
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    Raise(kErrPathFileAccess);
  }
  return n;
}

namespace host_files {

bool AttributesToClear(const std::string& native) {
  const DWORD attributes = GetFileAttributesA(native.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & (kKnownAttributes & ~FILE_ATTRIBUTE_DIRECTORY));
}

int ClearAttributes(const std::string& native) {
  if (SetFileAttributesA(native.c_str(), FILE_ATTRIBUTE_NORMAL)) return 0;
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return kErrFileNotFound;
  return RunTimeErrorOf(error, kErrPathFileAccess);
}

int WriteAt(const std::string& native, std::uint64_t offset, const void* data, std::size_t size) {
  File file(reinterpret_cast<File::Handle>(
      CreateFileA(native.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
  if (!file.IsOpen()) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return kErrFileNotFound;
    return Refusal(native, error, kErrPermissionDenied);
  }
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(reinterpret_cast<HANDLE>(file.Get()), position, nullptr, FILE_BEGIN)) return kErrPathFileAccess;
  // The bytes written in place last before the journal says the change was made.
  if (!Write(file, data, size) || !Flush(file)) return WriteErrorOf(GetLastError());
  if (!CloseHandle(reinterpret_cast<HANDLE>(file.Release()))) return WriteErrorOf(GetLastError());
  return 0;
}

}  // namespace host_files
}  // namespace platform
