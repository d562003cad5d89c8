// The staged-file protocol, the same on both hosts over the host's primitives: created held
// beside its target under a free name of the staged pattern, written, flushed, recorded by the
// journal, then moved over the target by one rename.
#include <optional>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/host_files.h"
#include "platform/journal.h"
#include "platform/staged_leftovers.h"
#include "platform/staged_names.h"

namespace platform {

using staged::Tell;

struct StagedFile::Impl {
  std::string windows_target;
  std::string target;  // native path
  std::string folder;  // native path of the target's folder
  std::string temp;    // native path of the staged file; empty once gone
  host_files::File file;  // held until the staged file is committed or removed
};

StagedFile::StagedFile(const std::string& target) : impl_(std::make_unique<Impl>()) {
  const host_files::Native native = host_files::Resolve(target);
  if (native.at_root) Raise(kErrPathFileAccess);
  const std::string folder = host_files::ParentOf(native.path);
  if (host_files::StatusOf(folder).entry != host_files::Entry::Folder) Raise(kErrPathNotFound);
  journal::WritingBeside(target, folder);
  staged::RemoveStaleIn(folder);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = host_files::Join(folder, staged::RandomName());
    host_files::File file = host_files::CreateHeld(temp, true);
    if (!file.IsOpen()) {
      const host_files::Error error = host_files::LastError();
      if (host_files::NameTaken(error)) continue;
      if (host_files::WriteErrorOf(error) == kErrDiskFull) Raise(kErrDiskFull);
      Raise(host_files::RunTimeErrorOf(error, kErrPermissionDenied));
    }
    impl_->windows_target = target;
    impl_->target = native.path;
    impl_->folder = folder;
    impl_->temp = std::move(temp);
    impl_->file = std::move(file);
    Tell(StagePoint::Created);
    return;
  }
  Raise(kErrPathFileAccess);
}

StagedFile::~StagedFile() { Abort(); }

void StagedFile::Write(const void* data, std::size_t size) {
  if (!impl_->file.IsOpen()) Raise(kErrPathFileAccess);
  if (!host_files::Write(impl_->file, data, size)) Raise(host_files::WriteErrorOf(host_files::LastError()));
  Tell(StagePoint::Written);
}

void StagedFile::Commit() {
  if (!impl_->file.IsOpen() || impl_->temp.empty()) Raise(kErrPathFileAccess);
  // Windows' refusals: a folder under the name, a read-only file, one another program holds.
  const host_files::Status status = host_files::StatusOf(impl_->target);
  int refusal = 0;
  if (status.entry == host_files::Entry::Folder) refusal = kErrPathFileAccess;
  else if (status.entry == host_files::Entry::File && (status.read_only || host_files::InUse(impl_->target)))
    refusal = kErrPermissionDenied;
  if (refusal) {
    Abort();
    Raise(refusal);
  }
  // The content reaches the disk before the name does, so a power cut after the rename cannot
  // leave the name on an empty or partial file.
  if (!host_files::Flush(impl_->file)) {
    const host_files::Error error = host_files::LastError();
    Abort();
    Raise(host_files::WriteErrorOf(error));
  }
  Tell(StagePoint::Flushed);
  // A change the journal cannot record is not made.
  std::optional<journal::Change> change;
  try {
    change.emplace(journal::Change::Kind::Replace, impl_->windows_target, impl_->target);
  } catch (const RuntimeError&) {
    Abort();
    throw;
  }
  if (!host_files::RenameHeldOver(impl_->file, impl_->temp, impl_->target)) {
    const host_files::Error error = host_files::LastError();
    Abort();
    Raise(host_files::RunTimeErrorOf(error, kErrPermissionDenied));
  }
  impl_->temp.clear();
  change->Done();
  Tell(StagePoint::Renamed);
  // The rename itself lasts once the folder is on disk.
  host_files::FlushFolder(impl_->folder);
  impl_->file.Close();
}

void StagedFile::Abort() noexcept {
  if (!impl_) return;
  if (!impl_->temp.empty()) {
    host_files::DeleteHeld(impl_->file, impl_->temp);
    impl_->temp.clear();
  }
  impl_->file.Close();
}

}  // namespace platform
