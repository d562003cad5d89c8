// The journal's disk work that is the same on both hosts, over the host's file primitives: the
// backups' names and copies, and where the journals lie and what they are called.
#include "platform/errors.h"
#include "platform/host_files.h"
#include "platform/journal_format.h"
#include "platform/journal_host.h"
#include "platform/staged_names.h"
#include "platform/test_hooks.h"

namespace platform::journal_host {
namespace {

// Copies a file's content and attributes under a new name and puts the copy on disk; a copy
// that failed is removed.
void CopyFlushed(const std::string& native, const std::string& backup) {
  host_files::File in = host_files::OpenRead(native);
  if (!in.IsOpen()) Raise(host_files::RunTimeErrorOf(host_files::LastError(), kErrPermissionDenied));
  host_files::File out = host_files::CreateHeld(backup, false);
  if (!out.IsOpen()) Raise(host_files::RunTimeErrorOf(host_files::LastError(), kErrPermissionDenied));
  std::vector<char> buffer(65536);
  host_files::Error error = 0;
  bool failed = false;
  for (;;) {
    const long long n = host_files::Read(in, buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0 || !host_files::Write(out, buffer.data(), static_cast<std::size_t>(n))) {
      error = host_files::LastError();
      failed = true;
      break;
    }
  }
  if (!failed && !host_files::Flush(out)) {
    error = host_files::LastError();
    failed = true;
  }
  if (failed) {
    host_files::DeleteHeld(out, backup);
    Raise(host_files::RunTimeErrorOf(error, kErrPermissionDenied));
  }
  out.Close();
  host_files::CopyAttributes(native, backup);
}

}  // namespace

std::string Beside(const std::string& native, const std::string& name) {
  return host_files::Join(host_files::ParentOf(native), name);
}

std::string FreeStagedName(const std::string& native) {
  const std::string folder = host_files::ParentOf(native);
  for (;;) {
    std::string name = staged::RandomName();
    if (host_files::StatusOf(host_files::Join(folder, name)).entry == host_files::Entry::Missing) return name;
  }
}

void KeepBackup(const std::string& native, const std::string& backup, bool copy) {
  if (!copy) {
    if (host_files::Link(native, backup)) return;
    // A file system without hard links (FAT, some network shares) gets a copy instead.
    const host_files::Error error = host_files::LastError();
    if (!host_files::NoHardLinks(error)) Raise(host_files::RunTimeErrorOf(error, kErrPermissionDenied));
  }
  CopyFlushed(native, backup);
}

std::vector<std::string> JournalFiles(const std::string& folder_native) {
  std::vector<std::string> files;
  const std::string_view ending = journal_format::kJournalEnding;
  for (const std::string& name : host_files::ListFiles(folder_native))
    if (name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
      files.push_back(host_files::Join(folder_native, name));
  return files;
}

std::string JournalFolderWindows() {
  if (!Hooks().journal_folder.empty()) return Hooks().journal_folder;
  return MachineDataFolder() + "\\" + std::string(journal_format::kFolderName);
}

std::vector<std::string> OldJournalFolders() {
  std::vector<std::string> folders;
  for (const std::string& folder : UserDataFolders()) folders.push_back(folder + "\\" + std::string(journal_format::kFolderName));
  return folders;
}

}  // namespace platform::journal_host
