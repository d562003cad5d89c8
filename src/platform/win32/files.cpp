// File services through the Win32 file API. Attributes, sharing and refusals are Windows' own:
// a file another program holds open gives the system's sharing violation.
#include "platform/files.h"
#include "platform/staged_names.h"

#include <algorithm>
#include <atomic>

#include "platform/errors.h"
#include "platform/journal.h"
#include "platform/listing.h"
#include "platform/text.h"
#include "platform/win32/native.h"

namespace platform {
namespace {

using win32::RunTimeErrorOf;
using win32::NativePath;
using win32::Resolve;
using win32::UniqueHandle;

using staged::Tell;
using Change = journal::Change;

// Windows' own test: an open asking for delete access (and one asking to write, which a running
// program's image refuses) meets a sharing violation while another handle holds the file.
bool HeldOpen(const std::string& native) {
  for (DWORD access : {DWORD(DELETE), DWORD(FILE_WRITE_DATA)}) {
    HANDLE probe = CreateFileA(native.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
      CloseHandle(probe);
      continue;
    }
    DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return true;
  }
  return false;
}

// Removes the folder's staged files that no running installer holds: the one that writes a
// staged file keeps it open without delete sharing, so deleting it meets a sharing violation.
int RemoveStaleIn(const std::string& native_folder) {
  std::string pattern = native_folder + (native_folder.back() == '\\' ? "" : "\\") + ".~instalar-*";
  WIN32_FIND_DATAA found;
  UniqueHandle search(FindFirstFileA(pattern.c_str(), &found));
  if (search.get() == INVALID_HANDLE_VALUE) return 0;
  std::vector<std::string> stale;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsStagedFileName(found.cFileName))
      stale.push_back(native_folder + (native_folder.back() == '\\' ? "" : "\\") + found.cFileName);
  } while (FindNextFileA(search.get(), &found));
  int removed = 0;
  for (const std::string& path : stale) {
    if (DeleteFileA(path.c_str())) ++removed;
  }
  return removed;
}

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

[[noreturn]] void RaiseWriteError(DWORD error) {
  if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) Raise(kErrDiskFull);
  Raise(kErrPathFileAccess);
}

bool WriteAll(HANDLE file, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20));
    DWORD written = 0;
    if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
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
  std::string pattern = native.path;
  if (pattern.back() != '\\') pattern += '\\';
  pattern += '*';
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

void ResetAttributes(const std::string& path) {
  NativePath native = Resolve(path);
  const DWORD attributes = GetFileAttributesA(native.path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & (kKnownAttributes & ~FILE_ATTRIBUTE_DIRECTORY)))
    return;  // nothing to clear
  std::optional<Change> change;
  if (attributes != INVALID_FILE_ATTRIBUTES) change.emplace(Change::Kind::Attributes, path, native.path);
  if (!SetFileAttributesA(native.path.c_str(), FILE_ATTRIBUTE_NORMAL)) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) Raise(kErrFileNotFound);
    Raise(RunTimeErrorOf(error, kErrPathFileAccess));
  }
  if (change) change->Done();
}

void DeleteFile(const std::string& path) {
  NativePath native = Resolve(path);
  if (native.at_root) Raise(kErrPathFileAccess);
  const DWORD attributes = GetFileAttributesA(native.path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) Raise(kErrFileNotFound);
  } else if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) {
    Raise(kErrPathFileAccess);
  } else if (HeldOpen(native.path)) {
    Raise(kErrPermissionDenied);  // refused before anything is recorded
  }
  Change change(Change::Kind::Delete, path, native.path);
  if (!DeleteFileA(native.path.c_str())) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) Raise(kErrFileNotFound);
    Raise(Refusal(native.path, error, kErrPermissionDenied));
  }
  change.Done();
}

bool FileInUse(const std::string& path) {
  NativePath native = Resolve(path);
  if (native.at_root || IsFolder(native.path)) return false;
  return HeldOpen(native.path);
}

void MakeFolder(const std::string& path) {
  NativePath native = Resolve(path);
  if (native.at_root) Raise(kErrPathFileAccess);
  if (GetFileAttributesA(native.path.c_str()) != INVALID_FILE_ATTRIBUTES) Raise(kErrPathFileAccess);
  Change change(Change::Kind::MakeFolder, path, native.path);
  if (!CreateDirectoryA(native.path.c_str(), nullptr)) {
    DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) Raise(kErrPathFileAccess);
    if (error == ERROR_FILE_NOT_FOUND) Raise(kErrPathNotFound);
    Raise(RunTimeErrorOf(error, kErrPermissionDenied));
  }
  change.Done();
}

void RemoveFolder(const std::string& path) {
  NativePath native = Resolve(path);
  if (!IsFolder(native.path)) {
    DWORD error = GetLastError();
    if (error == ERROR_NOT_READY) Raise(kErrDiskNotReady);
    Raise(kErrPathNotFound);
  }
  if (native.at_root) Raise(kErrPathFileAccess);
  Change change(Change::Kind::RemoveFolder, path, native.path);
  if (!RemoveDirectoryA(native.path.c_str())) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) Raise(kErrPathNotFound);
    if (error == ERROR_DIR_NOT_EMPTY) Raise(kErrPathFileAccess);
    Raise(RunTimeErrorOf(error, kErrPermissionDenied));
  }
  change.Done();
}

void CopyFileReplacing(const std::string& source, const std::string& target) {
  NativePath from = Resolve(source);
  if (from.at_root || IsFolder(from.path)) Raise(kErrFileNotFound);
  UniqueHandle in(CreateFileA(from.path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (in.get() == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) Raise(kErrFileNotFound);
    Raise(RunTimeErrorOf(error, kErrPermissionDenied));
  }
  // A target ending in a separator is the folder to copy into, under the source's name.
  std::string target_path = target;
  if (!target_path.empty() && (target_path.back() == '\\' || target_path.back() == '/'))
    target_path += win32::FromAnsi(from.name);
  NativePath to = Resolve(target_path);
  DWORD error = 0;
  if (auto attributes = AttributesOf(to.path, error)) {
    if (*attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) Raise(kErrPermissionDenied);
    BY_HANDLE_FILE_INFORMATION a, b;
    UniqueHandle existing(CreateFileA(to.path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr));
    if (existing.get() != INVALID_HANDLE_VALUE && GetFileInformationByHandle(in.get(), &a) &&
        GetFileInformationByHandle(existing.get(), &b) &&
        a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
        a.nFileIndexLow == b.nFileIndexLow)
      Raise(kErrPermissionDenied);  // a file copied over itself
  }
  if (!IsFolder(win32::ParentOf(to.path))) Raise(kErrPathNotFound);
  StagedFile staged(target_path);
  std::vector<char> buffer(65536);
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(in.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr))
      Raise(kErrPathFileAccess);
    if (n == 0) break;
    staged.Write(buffer.data(), n);
  }
  staged.Commit();
}

void WriteBytesAt(const std::string& path, std::uint64_t offset, std::string_view bytes) {
  NativePath native = Resolve(path);
  DWORD error = 0;
  auto attributes = AttributesOf(native.path, error);
  if (!attributes) {
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) Raise(kErrFileNotFound);
    Raise(RunTimeErrorOf(error, kErrPathFileAccess));
  }
  if (*attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) Raise(kErrPathFileAccess);
  Change change(Change::Kind::Rewrite, path, native.path);
  UniqueHandle file(CreateFileA(native.path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) Raise(kErrFileNotFound);
    Raise(Refusal(native.path, error, kErrPermissionDenied));
  }
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(file.get(), position, nullptr, FILE_BEGIN)) Raise(kErrPathFileAccess);
  if (!WriteAll(file.get(), bytes.data(), bytes.size())) RaiseWriteError(GetLastError());
  HANDLE handle = file.release();
  if (!CloseHandle(handle)) RaiseWriteError(GetLastError());
  change.Done();
}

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

int RemoveStaleStagedFiles(const std::string& folder) {
  try {
    NativePath native = Resolve(folder);
    if (!IsFolder(native.path)) return 0;
    return RemoveStaleIn(native.path);
  } catch (const RuntimeError&) {
    return 0;
  }
}

// The staged file is open without FILE_SHARE_DELETE for as long as it is written: nobody can
// delete or rename it meanwhile, not even another copy of the installer clearing leftovers.
struct StagedFile::Impl {
  std::string windows_target;
  std::string target;  // native path
  std::string temp;    // native path of the staged file; empty once gone
  HANDLE file = INVALID_HANDLE_VALUE;
};

StagedFile::StagedFile(const std::string& target) : impl_(std::make_unique<Impl>()) {
  NativePath native = Resolve(target);
  if (native.at_root) Raise(kErrPathFileAccess);
  std::string folder = win32::ParentOf(native.path);
  if (!IsFolder(folder)) Raise(kErrPathNotFound);
  journal::WritingBeside(target, folder);
  RemoveStaleIn(folder);
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix(staged::kRandom, '0');
    unsigned value = GetCurrentProcessId() * 7919u + GetTickCount() + counter++ * 104729u;
    for (char& c : suffix) {
      c = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"[value % 62];
      value = value / 62 + 2654435761u * static_cast<unsigned>(attempt + 1);
    }
    std::string temp = folder + (folder.back() == '\\' ? "" : "\\") + std::string(staged::kPrefix) + suffix;
    HANDLE file = CreateFileA(temp.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      if (error == ERROR_PATH_NOT_FOUND) Raise(kErrPathNotFound);
      if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) Raise(kErrDiskFull);
      Raise(RunTimeErrorOf(error, kErrPermissionDenied));
    }
    impl_->windows_target = target;
    impl_->target = native.path;
    impl_->temp = temp;
    impl_->file = file;
    Tell(StagePoint::Created);
    return;
  }
  Raise(kErrPathFileAccess);
}

StagedFile::~StagedFile() { Abort(); }

void StagedFile::Write(const void* data, std::size_t size) {
  if (impl_->file == INVALID_HANDLE_VALUE) Raise(kErrPathFileAccess);
  if (!WriteAll(impl_->file, static_cast<const char*>(data), size)) RaiseWriteError(GetLastError());
  Tell(StagePoint::Written);
}

void StagedFile::Commit() {
  if (impl_->file == INVALID_HANDLE_VALUE || impl_->temp.empty()) Raise(kErrPathFileAccess);
  DWORD attributes = GetFileAttributesA(impl_->target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    int refusal = 0;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) refusal = kErrPathFileAccess;
    else if ((attributes & FILE_ATTRIBUTE_READONLY) || HeldOpen(impl_->target)) refusal = kErrPermissionDenied;
    if (refusal) {
      Abort();
      Raise(refusal);
    }
  }
  // The content reaches the disk before the name does, so a power cut after the move cannot
  // leave the name on an empty or partial file.
  if (!FlushFileBuffers(impl_->file)) {
    DWORD error = GetLastError();
    Abort();
    RaiseWriteError(error);
  }
  Tell(StagePoint::Flushed);
  // The move needs the staged file closed; from here to the move another run could take it for
  // a leftover, and the move then fails with the target untouched.
  HANDLE file = impl_->file;
  impl_->file = INVALID_HANDLE_VALUE;
  CloseHandle(file);
  // The hidden mark is the staged file's only; the placed file is an ordinary new file.
  SetFileAttributesA(impl_->temp.c_str(), FILE_ATTRIBUTE_ARCHIVE);
  std::optional<Change> change;
  try {
    change.emplace(Change::Kind::Replace, impl_->windows_target, impl_->target);
  } catch (const RuntimeError&) {
    Abort();
    throw;
  }
  if (!MoveFileExA(impl_->temp.c_str(), impl_->target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DWORD error = GetLastError();
    Abort();
    Raise(RunTimeErrorOf(error, kErrPermissionDenied));
  }
  impl_->temp.clear();
  change->Done();
  Tell(StagePoint::Renamed);
}

void StagedFile::Abort() noexcept {
  if (!impl_) return;
  if (impl_->file != INVALID_HANDLE_VALUE) {
    // The name goes while the file is still held, so no clean-up can take it in between.
    FILE_DISPOSITION_INFO disposition{TRUE};  // its one member: delete the file
    if (!impl_->temp.empty() &&
        SetFileInformationByHandle(impl_->file, FileDispositionInfo, &disposition, sizeof disposition))
      impl_->temp.clear();
    CloseHandle(impl_->file);
    impl_->file = INVALID_HANDLE_VALUE;
  }
  if (!impl_->temp.empty()) {
    SetFileAttributesA(impl_->temp.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(impl_->temp.c_str());
    impl_->temp.clear();
  }
}

}  // namespace platform
