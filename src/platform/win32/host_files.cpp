// The file primitives through the Win32 file API: a handle without delete sharing holds a file
// against other runs, FlushFileBuffers puts it on disk, and a sharing violation is Windows' own
// word that another program holds a file.
#include "platform/host_files.h"

#include <cstdio>

#include "platform/errors.h"
#include "platform/text.h"
#include "platform/win32/native.h"
#include "platform/windows_path.h"

namespace platform::host_files {
namespace {

HANDLE H(const File& file) { return reinterpret_cast<HANDLE>(file.Get()); }
File Own(HANDLE handle) { return File(reinterpret_cast<File::Handle>(handle)); }

constexpr DWORD kKnownAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

}  // namespace

Native Resolve(const std::string& windows_path) {
  win32::NativePath native = win32::Resolve(windows_path);
  return {native.path, win32::FromAnsi(native.name), native.at_root};
}

std::string NativeOf(const std::string& windows_path) { return win32::Resolve(windows_path).path; }
std::string KeyOf(const std::string& native) { return UpperCase(win32::FromAnsi(native)); }
std::string ParentOf(const std::string& native) { return win32::ParentOf(native); }
std::string Join(const std::string& folder, const std::string& name) { return JoinPath(folder, name); }

Error LastError() { return GetLastError(); }
int RunTimeErrorOf(Error error, int denied) { return win32::RunTimeErrorOf(error, denied); }
int WriteErrorOf(Error error) {
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? kErrDiskFull : kErrPathFileAccess;
}
bool NameTaken(Error error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

Status StatusOf(const std::string& native) {
  Status status;
  const DWORD attributes = GetFileAttributesA(native.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return status;
  status.entry = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? Entry::Folder : Entry::File;
  status.read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  return status;
}

bool InUse(const std::string& native) {
  // Windows' own test: an open asking for delete access (and one asking to write, which a
  // running program's image refuses) meets a sharing violation while another handle holds it.
  for (DWORD access : {DWORD(DELETE), DWORD(FILE_WRITE_DATA)}) {
    HANDLE probe = CreateFileA(native.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
      CloseHandle(probe);
      continue;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return true;
  }
  return false;
}

std::string IdentityOf(const std::string& native) {
  win32::UniqueHandle file(CreateFileA(native.c_str(), FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION information;
  if (file.get() == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file.get(), &information)) return {};
  char text[96];
  if (information.nFileIndexHigh || information.nFileIndexLow)
    std::snprintf(text, sizeof text, "%lx:%lx%08lx", static_cast<unsigned long>(information.dwVolumeSerialNumber),
                  static_cast<unsigned long>(information.nFileIndexHigh),
                  static_cast<unsigned long>(information.nFileIndexLow));
  else  // a file system without file indexes: its size and time
    std::snprintf(text, sizeof text, "t%lx%08lx:%lx%08lx", static_cast<unsigned long>(information.nFileSizeHigh),
                  static_cast<unsigned long>(information.nFileSizeLow),
                  static_cast<unsigned long>(information.ftLastWriteTime.dwHighDateTime),
                  static_cast<unsigned long>(information.ftLastWriteTime.dwLowDateTime));
  return text;
}

void File::Close() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(Release()));
}

File CreateHeld(const std::string& native, bool hidden) {
  // Shared for reading only: nobody can delete or rename it meanwhile, not even another copy of
  // the installer clearing leftovers.
  return Own(CreateFileA(native.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                         hidden ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool SameFile(const File& file, const std::string& native, bool follow_link) {
  win32::UniqueHandle named(CreateFileA(native.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | (follow_link ? 0 : FILE_FLAG_OPEN_REPARSE_POINT),
                                        nullptr));
  BY_HANDLE_FILE_INFORMATION a, b;
  return named.get() != INVALID_HANDLE_VALUE && GetFileInformationByHandle(H(file), &a) &&
         GetFileInformationByHandle(named.get(), &b) && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
         a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

File CreateHeldWhole(const std::string& native, const std::string& content) {
  // Held from its creation: another run's open meets a sharing violation until it is whole.
  File file = CreateHeld(native, false);
  if (!file.IsOpen()) {
    if (GetLastError() == ERROR_SHARING_VIOLATION) SetLastError(ERROR_FILE_EXISTS);
    return {};
  }
  if (!Write(file, content.data(), content.size()) || !Flush(file)) {
    const DWORD error = GetLastError();
    DeleteHeld(file, native);
    SetLastError(error);
    return {};
  }
  return file;
}

File OpenHeld(const std::string& native) {
  // Shared for reading only: while one run holds it, another's open meets a sharing violation.
  return Own(CreateFileA(native.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
}

File Hold(const std::string& native) {
  return Own(CreateFileA(native.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
}

File OpenRead(const std::string& native) {
  return Own(CreateFileA(native.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

bool Write(File& file, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(size < (1u << 20) ? size : (1u << 20));
    DWORD written = 0;
    if (!WriteFile(H(file), bytes, chunk, &written, nullptr) || written == 0) return false;
    bytes += written;
    size -= written;
  }
  return true;
}

bool WriteAtEnd(File& file, const void* data, std::size_t size) {
  LARGE_INTEGER end{};
  return SetFilePointerEx(H(file), end, nullptr, FILE_END) && Write(file, data, size);
}

long long ReadAt(File& file, std::uint64_t offset, void* data, std::size_t size) {
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(H(file), position, nullptr, FILE_BEGIN)) return -1;
  return Read(file, data, size);
}

long long Read(File& file, void* data, std::size_t size) {
  DWORD n = 0;
  const DWORD want = static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
  if (!ReadFile(H(file), data, want, &n, nullptr)) return -1;
  return n;
}

bool Flush(File& file) { return FlushFileBuffers(H(file)) != 0; }

bool RenameHeldOver(File& held, const std::string& from, const std::string& to) {
  // The move needs the file closed; from here to the move another run could take it for a
  // leftover, and the move then fails with the target untouched.
  held.Close();
  // The hidden mark is the staged file's only; the placed file is an ordinary new file.
  SetFileAttributesA(from.c_str(), FILE_ATTRIBUTE_ARCHIVE);
  return MoveOver(from, to);
}

bool MoveHeld(File& held, const std::string& from, const std::string& to) {
  held.Close();
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

void DeleteHeld(File& held, const std::string& native) {
  if (held.IsOpen()) {
    // The name goes while the file is still held, so no clean-up can take it in between.
    FILE_DISPOSITION_INFO disposition{TRUE};  // its one member: delete the file
    const bool gone = SetFileInformationByHandle(H(held), FileDispositionInfo, &disposition, sizeof disposition);
    held.Close();
    if (gone) return;
  }
  SetFileAttributesA(native.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(native.c_str());
}

bool RemoveIfUnheld(const std::string& native) {
  // The one that holds it keeps it open without delete sharing: deleting it meets a sharing
  // violation.
  return DeleteFileA(native.c_str()) != 0;
}

bool MoveOver(const std::string& from, const std::string& to) {
  // Written through: the move is on disk when the call returns.
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void FlushFolder(const std::string& native_folder) {
  // NTFS logs its metadata in order, so a later change that reached the disk (a rename written
  // through, a flushed file) brings the earlier ones with it; flushing the folder's handle
  // commits them now. Only an administrator may open a folder for that, and Wine does not flush
  // folders: there it fails and nothing is done.
  HANDLE folder = CreateFileA(native_folder.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return;
  FlushFileBuffers(folder);
  CloseHandle(folder);
}

void FlushAttributes(const std::string& native) {
  // Attributes are the folder's metadata on NTFS (and a read-only file cannot be opened to write).
  FlushFolder(ParentOf(native));
}

std::vector<std::string> ListFiles(const std::string& native_folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  win32::UniqueHandle search(FindFirstFileA(Join(native_folder, "*").c_str(), &found));
  if (search.get() == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
  } while (FindNextFileA(search.get(), &found));
  return names;
}

void CopyAttributes(const std::string& from, const std::string& to) {
  const DWORD attributes = GetFileAttributesA(from.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesA(to.c_str(), attributes & kKnownAttributes);
}

bool Unlink(const std::string& native) { return DeleteFileA(native.c_str()) != 0; }
bool MakeFolder(const std::string& native) { return CreateDirectoryA(native.c_str(), nullptr) != 0; }
bool RemoveFolder(const std::string& native) { return RemoveDirectoryA(native.c_str()) != 0; }

bool Link(const std::string& existing, const std::string& link) {
  return CreateHardLinkA(link.c_str(), existing.c_str(), nullptr) != 0;
}

// A volume without hard links (FAT, a share that refuses them) gets a copy instead.
bool NoHardLinks(Error) { return true; }

}  // namespace platform::host_files
