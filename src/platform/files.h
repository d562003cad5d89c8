// File operations on Windows paths, with the attribute view that Windows programs have of the
// machine's files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// File attributes, with Windows' values.
enum Attribute : int {
  kAttrNormal = 0,
  kAttrReadOnly = 1,
  kAttrHidden = 2,
  kAttrSystem = 4,
  kAttrDirectory = 16,
  kAttrArchive = 32,
};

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
// Windows does), 70 when the system refuses it.
void DeleteFile(const std::string& path);

// Creates one folder level; its parent must exist. Raises 75 when the name exists already, 76
// when the parent is missing, 70 when the parent cannot be written.
void MakeFolder(const std::string& path);

// Removes an empty folder. Raises 76 when it does not exist, 75 when it is not empty.
void RemoveFolder(const std::string& path);

// Copies a file, replacing an existing target. Raises 53 when the source is missing, 70 when the
// target is read-only or cannot be written, 76 when the target's folder is missing.
void CopyFileReplacing(const std::string& source, const std::string& target);

// Writes bytes into an existing file at a byte offset, without truncating it. Raises 53 when the
// file does not exist and 75 for a folder or a read-only file.
void WriteBytesAt(const std::string& path, std::uint64_t offset, std::string_view bytes);

// Reads a whole file (for small text files such as descriptors and route files).
std::string ReadFileBytes(const std::string& path);

// A file written beside its final name and moved over it only when complete, so that a failed
// write never leaves a partial file under the final name. The destructor removes an uncommitted
// temporary file.
class StagedFile {
 public:
  // Creates the temporary file in the folder of `target`; raises 76 when the folder is missing
  // and 70 when it cannot be written.
  explicit StagedFile(const std::string& target);
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Appends bytes; raises 61 (disk full) or 75 on a write error.
  void Write(const void* data, std::size_t size);
  // Moves the complete file over the target (replacing it); raises 70 or 75 on failure.
  void Commit();
  // Removes the temporary file; never raises.
  void Abort() noexcept;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
