// The file services that are the same on both hosts, built on the host's primitives
// (host_files.h): Windows' refusals and the journal's record of each change are written here once.
#include "platform/files.h"

#include <vector>

#include "platform/errors.h"
#include "platform/host_files.h"
#include "platform/journal.h"
#include "platform/windows_path.h"

namespace platform {

using journal::Change;

void ResetAttributes(const std::string& path) {
  const host_files::Native native = host_files::Resolve(path);
  const host_files::Status status = host_files::StatusOf(native.path);
  // A link has no attributes of its own (Linux); what it points to is not the link's to change.
  if (status.link) return;
  if (status.entry == host_files::Entry::Missing) Raise(kErrFileNotFound);
  if (!host_files::AttributesToClear(native.path)) return;
  Change change(Change::Kind::Attributes, path, native.path);
  if (const int error = host_files::ClearAttributes(native.path)) Raise(error);
  host_files::FlushAttributes(native.path);
  change.Done();
}

void WriteBytesAt(const std::string& path, std::uint64_t offset, std::string_view bytes) {
  const host_files::Native native = host_files::Resolve(path);
  const host_files::Status status = host_files::StatusOf(native.path);
  if (status.entry == host_files::Entry::Missing) Raise(kErrFileNotFound);
  if (status.entry == host_files::Entry::Folder || status.read_only) Raise(kErrPathFileAccess);
  Change change(Change::Kind::Rewrite, path, native.path);
  if (const int error = host_files::WriteAt(native.path, offset, bytes.data(), bytes.size())) Raise(error);
  change.Done();
}

void DeleteFile(const std::string& path) {
  const host_files::Native native = host_files::Resolve(path);
  if (native.at_root) Raise(kErrPathFileAccess);
  const host_files::Status status = host_files::StatusOf(native.path);
  if (status.entry == host_files::Entry::Missing) Raise(kErrFileNotFound);
  // A folder or a read-only file is Windows' own refusal (root may delete anything on Linux); so
  // is a file another program holds open, which nothing else protects from a native process. A
  // link is removed itself, never what it points to.
  if (status.entry == host_files::Entry::Folder || status.read_only) Raise(kErrPathFileAccess);
  if (!status.link && host_files::InUse(native.path)) Raise(kErrPermissionDenied);  // before anything is recorded
  Change change(Change::Kind::Delete, path, native.path);
  if (!host_files::Unlink(native.path)) {
    const int error = host_files::RunTimeErrorOf(host_files::LastError(), kErrPermissionDenied);
    Raise(error == kErrPathNotFound ? kErrFileNotFound : error);
  }
  // Each change lasts before the journal says it was made and the next one relies on it.
  host_files::FlushFolder(host_files::ParentOf(native.path));
  change.Done();
}

void MakeFolder(const std::string& path) {
  const host_files::Native native = host_files::Resolve(path);
  if (native.at_root || host_files::StatusOf(native.path).entry != host_files::Entry::Missing) Raise(kErrPathFileAccess);
  if (host_files::StatusOf(host_files::ParentOf(native.path)).entry != host_files::Entry::Folder) Raise(kErrPathNotFound);
  Change change(Change::Kind::MakeFolder, path, native.path);
  if (!host_files::MakeFolder(native.path)) {
    const host_files::Error error = host_files::LastError();
    if (host_files::NameTaken(error)) Raise(kErrPathFileAccess);
    // A folder missing on the way is the path's fault, as Windows says it.
    const int number = host_files::RunTimeErrorOf(error, kErrPermissionDenied);
    Raise(number == kErrFileNotFound ? kErrPathNotFound : number);
  }
  // The folder lasts in its parent before anything is put into it.
  host_files::FlushFolder(host_files::ParentOf(native.path));
  change.Done();
}

void RemoveFolder(const std::string& path) {
  const host_files::Native native = host_files::Resolve(path);
  if (host_files::StatusOf(native.path).entry != host_files::Entry::Folder) Raise(kErrPathNotFound);
  if (native.at_root) Raise(kErrPathFileAccess);
  Change change(Change::Kind::RemoveFolder, path, native.path);
  if (!host_files::RemoveFolder(native.path)) {
    // A folder that is not empty: 75, the system's own number for it.
    const int number = host_files::RunTimeErrorOf(host_files::LastError(), kErrPermissionDenied);
    Raise(number == kErrFileNotFound ? kErrPathNotFound : number);
  }
  host_files::FlushFolder(host_files::ParentOf(native.path));
  change.Done();
}

void CopyFileReplacing(const std::string& source, const std::string& target) {
  const host_files::Native from = host_files::Resolve(source);
  if (from.at_root || host_files::StatusOf(from.path).entry != host_files::Entry::File) Raise(kErrFileNotFound);
  host_files::File in = host_files::OpenRead(from.path);
  if (!in.IsOpen()) {
    const int number = host_files::RunTimeErrorOf(host_files::LastError(), kErrPermissionDenied);
    Raise(number == kErrPathNotFound ? kErrFileNotFound : number);
  }
  // A target ending in a separator is the folder to copy into, under the source's name.
  const bool into_folder = !target.empty() && (target.back() == '\\' || target.back() == '/');
  const std::string target_path = into_folder ? JoinPath(target, from.name) : target;
  const host_files::Native to = host_files::Resolve(target_path);
  const host_files::Status existing = host_files::StatusOf(to.path);
  if (existing.entry == host_files::Entry::Folder || (existing.entry == host_files::Entry::File && existing.read_only))
    Raise(kErrPermissionDenied);
  if (existing.entry == host_files::Entry::File && host_files::SameFile(in, to.path, true))
    Raise(kErrPermissionDenied);  // a file copied over itself
  if (host_files::StatusOf(host_files::ParentOf(to.path)).entry != host_files::Entry::Folder) Raise(kErrPathNotFound);
  StagedFile staged(target_path);
  std::vector<char> buffer(65536);
  for (;;) {
    const long long n = host_files::Read(in, buffer.data(), buffer.size());
    if (n < 0) Raise(host_files::RunTimeErrorOf(host_files::LastError(), kErrPathFileAccess));
    if (n == 0) break;
    staged.Write(buffer.data(), static_cast<std::size_t>(n));
  }
  staged.Commit();
}

std::string ReadFileBytes(const std::string& path) {
  std::string content;
  ReadFileInPieces(path, [&content](const char* bytes, std::size_t size, std::uint64_t, std::uint64_t) {
    content.append(bytes, size);
  });
  return content;
}

void HeldFile::ReadInPieces(const std::function<void(const char*, std::size_t, std::uint64_t, std::uint64_t)>&
                                piece) const {
  const std::uint64_t total = Size();
  std::vector<char> buffer(1 << 20);
  std::uint64_t done = 0;
  while (done < total) {
    const std::size_t n = ReadAt(done, buffer.data(), buffer.size());
    if (n == 0) break;  // shorter than when it was opened
    done += n;
    piece(buffer.data(), n, done, total);
  }
}

std::string HeldFile::ReadAll() const {
  std::string content;
  ReadInPieces([&content](const char* bytes, std::size_t size, std::uint64_t, std::uint64_t) {
    content.append(bytes, size);
  });
  return content;
}

}  // namespace platform
