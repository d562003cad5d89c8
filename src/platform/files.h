// File operations on Windows paths, with the attribute view that Windows programs have of the
// machine's files.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/attributes.h"
#include "platform/staged_leftovers.h"
#include "platform/staged_names.h"

namespace platform {

// The directory listing of a path with an attribute filter, as Windows programs list it: for a
// path naming one file or folder, that entry when its attributes pass the filter; for a path that
// ends in a backslash and names a folder, the folder's entries, beginning with "." and "..".
// Ordinary files (also read-only and archive ones) always pass; hidden, system and directory
// entries pass only when the filter holds their attribute. No wildcards. A path whose folder does
// not exist gives an empty listing. Raises like HostPath for a bad name or a drive that is not ready.
std::vector<std::string> ListDirectory(const std::string& path, int attribute_filter);

// The attributes of an existing file or folder; raises 53 when there is none.
int GetAttributes(const std::string& path);

// Sets the attributes to normal (clears read-only, hidden, system, archive). Raises 53 when the
// file does not exist.
void ResetAttributes(const std::string& path);

// Deletes one file. Raises 53 when it does not exist, 75 for a folder or a read-only file (as
// Windows does), 70 when the system refuses it or another program holds the file open.
void DeleteFile(const std::string& path);

// True when another program holds the file open, so that Windows refuses to delete or replace
// it: on Windows the sharing violation of an open that asks for delete access; on other hosts,
// where the product runs under Wine and nothing protects its open files from a native process,
// the kernel's lists of every process's open files matched by device and inode (this process's
// own are not counted). False for a missing file. Raises like HostPath for a bad name.
bool FileInUse(const std::string& path);

// The programs that hold a file in use, by name ("TELMIRA.exe"), where the system can tell:
// on Linux every process that holds it as FileInUse finds them, a Wine process named by its
// Windows program; on Windows none are told. Empty when none can be named or the path is bad.
std::vector<std::string> ProgramsHoldingFile(const std::string& path);

// Creates one folder level; its parent must exist. Raises 75 when the name exists already, 76
// when the parent is missing, 70 when the parent cannot be written.
void MakeFolder(const std::string& path);

// Removes an empty folder. Raises 76 when it does not exist, 75 when it is not empty.
void RemoveFolder(const std::string& path);

// Copies a file, replacing an existing target through a StagedFile: the target holds its old or
// its new complete content at every instant. Raises 53 when the source is missing, 70 when the
// target is read-only, cannot be written or is in use (FileInUse; it is kept as it was), 76 when
// the target's folder is missing.
void CopyFileReplacing(const std::string& source, const std::string& target);

// Writes bytes into an existing file at a byte offset, without truncating it. Raises 53 when the
// file does not exist and 75 for a folder or a read-only file.
void WriteBytesAt(const std::string& path, std::uint64_t offset, std::string_view bytes);

// Reads a whole file (for small text files such as descriptors and route files); raises as
// ReadFileInPieces does.
std::string ReadFileBytes(const std::string& path);

// Reads a file of any size from start to end in pieces, handing each to `piece` with the bytes
// read so far and the file's size when it was opened. Raises 53 when the file does not exist,
// 75 for a folder or a read error, 70 or 75 when the system refuses to open it.
void ReadFileInPieces(const std::string& path,
                      const std::function<void(const char* data, std::size_t size, std::uint64_t done,
                                               std::uint64_t total)>& piece);

// A file opened once and held open for the life of the object, so that every read goes to the
// file that was opened, whatever happens to its name meanwhile. On Windows others may only read
// it while it is held: opening it for writing, deleting it or renaming another file over it
// fails with a sharing violation. On other hosts a file renamed over its name is never read (the
// open file stays the one opened); writing into that same file is not prevented there.
class HeldFile {
 public:
  // Raises 53 when the file does not exist, 75 for a folder, 70 or 75 when the system refuses
  // to open it (on Windows also when another program holds it open for writing).
  explicit HeldFile(const std::string& path);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  const std::string& Path() const;
  // The size it had when opened.
  std::uint64_t Size() const;
  // Reads up to `size` bytes from `offset` (never past Size()); the bytes read, 0 at the end.
  // Raises 75 on a read error.
  std::size_t ReadAt(std::uint64_t offset, void* data, std::size_t size) const;
  // Every byte up to Size(), in pieces as ReadFileInPieces hands them.
  void ReadInPieces(const std::function<void(const char* data, std::size_t size, std::uint64_t done,
                                             std::uint64_t total)>& piece) const;
  // The whole file (for small text files).
  std::string ReadAll() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A file written beside its final name and moved over it only when complete, so that the final
// name holds the old or the new complete file at every instant, whatever stops the installer
// (a failed write, a kill, a power cut). The staged file is held by this object for its whole
// life (on Windows opened without delete sharing, elsewhere open and locked), so no other run
// takes it for a leftover; once the holder is gone, RemoveStaleStagedFiles may remove it. The
// destructor removes an uncommitted staged file.
class StagedFile {
 public:
  // Removes the folder's stale staged files, then creates the staged file in the folder of
  // `target` under the staged-file pattern; raises 76 when the folder is missing and 70 when it
  // cannot be written.
  explicit StagedFile(const std::string& target);
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Appends bytes; raises 61 (disk full) or 75 on a write error.
  void Write(const void* data, std::size_t size);
  // Flushes the complete file to disk, moves it over the target by one rename (an existing
  // target is replaced in the same step, never deleted first) and flushes the folder. On
  // failure the staged file is removed and the target kept as it was: raises 70 when the target
  // is read-only or in use (FileInUse) or the folder refuses the rename, 75 when a folder holds
  // the target's name, 61 when the disk is full, and what the journal raises when it cannot
  // record the change (which is then not made). (On Windows: FlushFileBuffers, then a rename
  // with replace-existing and write-through right after closing the held handle.)
  void Commit();
  // Removes the staged file; never raises.
  void Abort() noexcept;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
