// The journal's disk work that is the same on both hosts, over the host's file primitives: the
// journal file itself, the backups' names and copies, and where the journals lie and what they
// are called.
#include "platform/errors.h"
#include "platform/host_files.h"
#include "platform/install_log.h"
#include "platform/journal_format.h"
#include "platform/journal_host.h"
#include "platform/staged_names.h"
#include "platform/test_hooks.h"
#include "platform/windows_path.h"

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
  // The attributes go with the content: the flush puts both on disk.
  if (!failed) host_files::CopyAttributes(native, backup);
  if (!failed && !host_files::Flush(out)) {
    error = host_files::LastError();
    failed = true;
  }
  if (failed) {
    host_files::DeleteHeld(out, backup);
    Raise(host_files::RunTimeErrorOf(error, kErrPermissionDenied));
  }
  out.Close();
}

// The journal file, held by this run: no other run takes it for abandoned while it lives.
class JournalFile : public File {
 public:
  JournalFile(host_files::File file, std::string path) : file_(std::move(file)), path_(std::move(path)) {}
  bool Append(const std::string& text) override {
    return file_.IsOpen() && host_files::WriteAtEnd(file_, text.data(), text.size()) && host_files::Flush(file_);
  }
  void AppendUnflushed(const std::string& text) override {
    if (file_.IsOpen()) host_files::WriteAtEnd(file_, text.data(), text.size());
  }
  std::string ReadAll() override {
    std::string text;
    std::vector<char> buffer(65536);
    while (file_.IsOpen()) {
      const long long n = host_files::ReadAt(file_, text.size(), buffer.data(), buffer.size());
      if (n <= 0) break;
      text.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return text;
  }
  void Remove() override {
    if (!file_.IsOpen()) return;
    // The name goes while the journal is held, so no other start takes it for abandoned meanwhile.
    host_files::DeleteHeld(file_, path_);
    host_files::FlushFolder(host_files::ParentOf(path_));
  }
  std::string SetAside(const std::string& suffix) override {
    if (!file_.IsOpen()) return {};
    std::string named;
    // A name taken by an earlier one gets a number.
    for (int attempt = 1; attempt < 100 && named.empty(); ++attempt) {
      const std::string name = path_ + (attempt > 1 ? "-" + std::to_string(attempt) : "") + suffix;
      if (host_files::MoveHeld(file_, path_, name)) named = name;
      else if (!host_files::NameTaken(host_files::LastError())) break;
    }
    if (!named.empty()) host_files::FlushFolder(host_files::ParentOf(path_));
    file_.Close();
    return named;
  }

 private:
  host_files::File file_;
  std::string path_;
};

class HeldBackup : public Hold {
 public:
  explicit HeldBackup(host_files::File file) : file_(std::move(file)) {}

 private:
  host_files::File file_;
};

}  // namespace

std::unique_ptr<Hold> HoldFile(const std::string& native) {
  host_files::File file = host_files::Hold(native);
  if (!file.IsOpen()) return nullptr;
  return std::make_unique<HeldBackup>(std::move(file));
}

std::unique_ptr<File> CreateJournal(const std::string& folder_native, const std::string& name,
                                    const std::string& first_line) {
  const std::string path = host_files::Join(folder_native, name);
  host_files::File file = host_files::CreateHeldWhole(path, first_line);
  if (!file.IsOpen()) {
    const host_files::Error error = host_files::LastError();
    if (host_files::NameTaken(error)) return nullptr;
    Raise(host_files::RunTimeErrorOf(error, kErrPermissionDenied));
  }
  return std::make_unique<JournalFile>(std::move(file), path);
}

std::unique_ptr<File> OpenJournal(const std::string& native) {
  host_files::File file = host_files::OpenHeld(native);
  if (!file.IsOpen()) return nullptr;
  return std::make_unique<JournalFile>(std::move(file), native);
}

std::string Beside(const std::string& native, const std::string& name) {
  return host_files::Join(host_files::ParentOf(native), name);
}

void RemoveFolderIfEmpty(const std::string& native) {
  if (host_files::RemoveFolder(native)) host_files::FlushFolder(host_files::ParentOf(native));
}

void MakeFolderIfMissing(const std::string& native) {
  // Made, it lasts in its parent before anything is put into it.
  if (host_files::MakeFolder(native)) host_files::FlushFolder(host_files::ParentOf(native));
}

std::string FreeStagedName(const std::string& native) {
  const std::string folder = host_files::ParentOf(native);
  for (;;) {
    std::string name = staged::RandomName();
    if (host_files::StatusOf(host_files::Join(folder, name)).entry == host_files::Entry::Missing) return name;
  }
}

void KeepBackup(const std::string& native, const std::string& backup, bool copy) {
  bool linked = false;
  if (!copy) {
    linked = host_files::Link(native, backup);
    // A file system without hard links (FAT, some network shares) gets a copy instead.
    const host_files::Error error = host_files::LastError();
    if (!linked && !host_files::NoHardLinks(error)) Raise(host_files::RunTimeErrorOf(error, kErrPermissionDenied));
  }
  if (!linked) CopyFlushed(native, backup);
  // The backup's name lasts before the file it keeps is changed: else a power cut could keep the
  // change and lose the backup.
  host_files::FlushFolder(host_files::ParentOf(native));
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
  return JoinPath(MachineDataFolder(), journal_format::kFolderName);
}

std::pair<std::string, std::string>& FolderSetAsideEarlier() {
  static std::pair<std::string, std::string> earlier;
  return earlier;
}

std::string JournalFolderNative() { return TrustedFolderNative(JournalFolderWindows()); }

std::string JournalFolderRefusal() { return FolderRefusal(NativeOf(JournalFolderWindows())); }

std::string SetFolderAside(const std::string& windows_folder) {
  const std::string native = NativeOf(windows_folder);
  for (int attempt = 1; attempt < 100; ++attempt) {
    std::string aside = windows_folder + ".apartada";
    if (attempt > 1) (aside += '-') += std::to_string(attempt);
    if (What(NativeOf(aside)) != Entry::Missing) continue;
    if (MoveFolderAside(native, NativeOf(aside))) return aside;
    if (What(native) == Entry::Missing) break;
  }
  return {};
}

std::string TrustedFolderNative(const std::string& windows_folder) {
  const std::string native = NativeOf(windows_folder);
  try {
    MakeOwnFolder(native);
  } catch (const RuntimeError& e) {
    LogEvent("carpeta: " + windows_folder + " no se puede crear (error " + std::to_string(e.number()) + ")");
    Raise(kErrPathFileAccess);
  }
  std::string refusal = FolderRefusal(native);
  if (refusal.empty()) return native;
  // What others could have put there is neither used nor undone: the folder goes aside whole.
  const std::string aside = SetFolderAside(windows_folder);
  LogEvent("carpeta: " + windows_folder + " no es segura (" + refusal + "); " +
           (aside.empty() ? std::string("no se ha podido apartar") : "apartada como " + aside));
  if (aside.empty()) Raise(kErrPathFileAccess);
  if (windows_folder == JournalFolderWindows()) FolderSetAsideEarlier() = {windows_folder + ": " + refusal, aside};
  MakeOwnFolder(native);
  refusal = FolderRefusal(native);
  if (!refusal.empty()) {
    LogEvent("carpeta: " + windows_folder + " hecha de nuevo, sigue sin ser segura (" + refusal + ")");
    Raise(kErrPathFileAccess);
  }
  return native;
}

std::vector<std::string> OldJournalFolders() {
  std::vector<std::string> folders;
  for (const std::string& folder : UserDataFolders()) folders.push_back(JoinPath(folder, journal_format::kFolderName));
  return folders;
}

}  // namespace platform::journal_host
