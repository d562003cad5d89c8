// The host's file primitives: one system operation each, on native paths (the names the host's
// calls take), answering what the system answered and knowing nothing of Windows' refusal rules,
// staged files or the journal. posix/host_files.cpp and win32/host_files.cpp implement this table;
// every rule above it is written once in src/platform (staged_file.cpp, journal_store.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::host_files {

// A Windows path as the host names it.
struct Native {
  std::string path;         // the host's full path
  std::string name;         // its last component as a Windows name; empty for a root
  bool at_root = false;     // a drive's or a network share's root
};
// Raises like HostPath for a bad name or a drive that is not ready.
Native Resolve(const std::string& windows_path);
std::string NativeOf(const std::string& windows_path);
// The same name for the same file whatever the letter case it was given in.
std::string KeyOf(const std::string& native);
// The folder of a native path, and a name inside a folder.
std::string ParentOf(const std::string& native);
std::string Join(const std::string& folder, const std::string& name);

// The system's error code of the last primitive that failed (errno, GetLastError).
using Error = unsigned long;
Error LastError();
// The run-time error number of a system error; `denied` is the number for a plain refusal.
int RunTimeErrorOf(Error error, int denied);
// The number a failed write raises (61 for a full disk).
int WriteErrorOf(Error error);
// True when a create failed because the name exists.
bool NameTaken(Error error);

enum class Entry { Missing, File, Folder };
struct Status {
  Entry entry = Entry::Missing;  // a link to a folder counts as a folder
  bool read_only = false;        // Windows' read-only attribute (on Linux: no owner write bit)
  bool link = false;             // a symbolic link itself (Linux: removing it never touches its target)
};
Status StatusOf(const std::string& native);
// True when another program holds the file open (Windows' sharing rule; on Linux the kernel's
// lists of open files); false for a missing file or a folder.
bool InUse(const std::string& native);
// What tells this file from any other put under the same name later: the host's file identity,
// else its size and time; empty when missing.
std::string IdentityOf(const std::string& native);

// An open file, closed with the object.
class File {
 public:
  using Handle = std::intptr_t;  // a descriptor or a HANDLE; -1 for none
  File() = default;
  explicit File(Handle handle) : handle_(handle) {}
  ~File() { Close(); }
  File(File&& other) noexcept : handle_(other.Release()) {}
  File& operator=(File&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = other.Release();
    }
    return *this;
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool IsOpen() const { return handle_ != -1; }
  Handle Get() const { return handle_; }
  Handle Release() {
    const Handle handle = handle_;
    handle_ = -1;
    return handle;
  }
  void Close();

 private:
  Handle handle_ = -1;
};

// Creates a new file under a free name, held by this run against every other run's clean-up
// (on Linux open and locked, on Windows open without delete sharing); `hidden` gives it Windows'
// hidden attribute. Not open when the name is taken or the system refuses (LastError says which).
File CreateHeld(const std::string& native, bool hidden);
// True when the open file is the one the name leads to now (through a link at the name when
// `follow_link`).
bool SameFile(const File& file, const std::string& native, bool follow_link);
// Creates a new file under `native` holding `content` on disk, held as CreateHeld holds it, so
// that no other run ever opens it without that content. Not open when the name is taken or held
// (NameTaken) or the system refuses (LastError says why).
File CreateHeldWhole(const std::string& native, const std::string& content);
// Opens an existing file for reading and writing, held as CreateHeld holds it; not open when
// another run holds it, or it is gone.
File OpenHeld(const std::string& native);
// Holds an existing file so that no leftover clean-up takes it while it is held (on Linux open
// and locked, on Windows open for reading with nobody else deleting or writing it).
File Hold(const std::string& native);
// Opens a file for reading; not open when it cannot be.
File OpenRead(const std::string& native);
// Appends every byte; false on a write error.
bool Write(File& file, const void* data, std::size_t size);
// Appends every byte at the file's end, wherever its position is.
bool WriteAtEnd(File& file, const void* data, std::size_t size);
// Reads up to `size` bytes (from `offset`); the bytes read, 0 at the end, -1 on an error.
long long Read(File& file, void* data, std::size_t size);
long long ReadAt(File& file, std::uint64_t offset, void* data, std::size_t size);
// Puts the file's content on disk; true on a file system that cannot flush at all.
bool Flush(File& file);
// Moves a held file over `to` in one step (an existing `to` is replaced, never deleted first),
// without the hidden mark CreateHeld gave it. On Windows the file is closed first (a held file
// cannot be moved); on Linux it stays held until closed.
bool RenameHeldOver(File& held, const std::string& from, const std::string& to);
// Gives a held file another name unless that name is taken (NameTaken); the file is closed on
// Windows (a held file cannot be renamed), still held on Linux.
bool MoveHeld(File& held, const std::string& from, const std::string& to);
// Removes a held file's name while it is still held, then closes it; never fails loudly.
void DeleteHeld(File& held, const std::string& native);
// Removes a file that no running installer holds; true when the name is gone.
bool RemoveIfUnheld(const std::string& native);
// Moves a file over another name in one step (an existing one is replaced, never deleted
// first; written through on Windows); false when the system refuses (LastError says why).
bool MoveOver(const std::string& from, const std::string& to);
// Every name change inside the folder made so far (a file or folder made, renamed, linked or
// removed there) lasts once this returns. On Windows, whose file system writes its metadata in
// order, the folder's handle is flushed where the system allows it, else nothing is done.
void FlushFolder(const std::string& native_folder);
// A change of a file's attributes (and anything written into it) lasts once this returns.
void FlushAttributes(const std::string& native);
// The names of the files (not folders) in a folder; empty for a missing one.
std::vector<std::string> ListFiles(const std::string& native_folder);
// Gives `to` the attributes (mode, read-only, hidden and system marks) of `from`.
void CopyAttributes(const std::string& from, const std::string& to);
// Removes a file's name (a link itself, never its target), makes one folder level, removes an
// empty folder; false when the system refuses (LastError says why).
bool Unlink(const std::string& native);
bool MakeFolder(const std::string& native);
bool RemoveFolder(const std::string& native);
// True when the file has attributes Windows' "normal" clears (read-only, hidden, system, archive).
bool AttributesToClear(const std::string& native);
// Sets the attributes to normal; 0, or the run-time error number of the failure.
int ClearAttributes(const std::string& native);
// Writes bytes into an existing file at a byte offset, without truncating it, and flushes them;
// 0, or the run-time error number of the failure.
int WriteAt(const std::string& native, std::uint64_t offset, const void* data, std::size_t size);
// Makes `link` a second name of `existing`; false where the file system has no hard links or
// refuses (LastError says which).
bool Link(const std::string& existing, const std::string& link);
// True when a failed Link means the file system has no hard links (a copy does instead).
bool NoHardLinks(Error error);

}  // namespace platform::host_files
