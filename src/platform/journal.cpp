// The run's journal: what this install records before each change, held while the run lives,
// then completed or undone. The line format is journal_format's, the undo journal_undo's; what
// touches the disk is the host's (journal_host.h).
#include "platform/journal.h"

#include <map>
#include <set>

#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/install_log.h"
#include "platform/journal_format.h"
#include "platform/journal_host.h"
#include "platform/journal_undo.h"
#include "platform/test_hooks.h"
#include "platform/text.h"
#include "platform/windows_path.h"

namespace platform {
namespace {

using journal::Change;
using journal::Point;
using journal_format::Inside;
using journal_format::Line;
using journal_format::Record;
using journal_format::Upper;
using journal_undo::IsShared;

void Tell(Point point) {
  if (Hooks().journal_point) Hooks().journal_point(point);
}

// A file whose content the run changes, as recorded.
struct Known {
  Record kind = Record::Created;  // Kept, Created or Shared
  std::size_t line = 0;           // its number in the journal
  std::string backup_native;      // Kept
  std::string backup_identity;    // Kept
  std::unique_ptr<journal_host::Hold> hold;
};

// This run's journal.
struct Run {
  bool armed = false;
  std::string product_folder;
  std::vector<std::string> shared;  // the system and common-files folders, upper case
  std::vector<std::string> roots;   // folders named besides the product and installer folders
  std::set<std::string> root_keys;
  std::size_t roots_written = 0;
  int customer_data = 0;            // CustomerDataSteps alive
  std::size_t lines = 0;            // numbered lines written
  std::unique_ptr<journal_host::File> file;
  std::map<std::string, Known> content;       // by file key
  std::set<std::string> attributes_recorded;  // by file key
  std::map<std::string, Record> folders;      // MadeFolder or RemovedFolder, by folder key
  std::set<std::string> written_in;           // WritingIn, by folder key
  std::string own_programs;                   // the installer's own copies, upper case
};

Run& TheRun() {
  static Run run;
  return run;
}

std::string RootLines(Run& run) {
  std::string lines;
  for (; run.roots_written < run.roots.size(); ++run.roots_written)
    lines += Line(Record::Root, "", "", run.roots[run.roots_written]);
  return lines;
}

// Writes a numbered line (and the folders named since the last one) flushed to disk.
void Append(Run& run, const std::string& line) {
  if (!run.file) {
    const std::string folder = journal_host::JournalFolderNative();
    // The header, the folders and the first line reach the disk together: no journal of a run
    // is ever found with its header only.
    const std::string first = journal_format::HeaderLine(InstallerFolder(), run.product_folder) +
                              RootLines(run) + line;
    // The folder's own name is held by another running installer: the next name.
    for (int attempt = 0; attempt < 10 && !run.file; ++attempt)
      run.file = journal_host::CreateJournal(folder, journal_format::JournalName(run.product_folder, attempt), first);
    if (!run.file) Raise(kErrPathFileAccess);
    LogEvent("diario: " + journal_host::JournalFolderWindows() + " para " + run.product_folder);
  } else if (!run.file->Append(RootLines(run) + line)) {
    // A change whose line is not on disk is not made.
    Raise(kErrPathFileAccess);
  }
  ++run.lines;
}

void ResetRun(Run& run) {
  run.file.reset();
  run.content.clear();
  run.attributes_recorded.clear();
  run.folders.clear();
  run.written_in.clear();
  run.roots.clear();
  run.root_keys.clear();
  run.roots_written = 0;
  run.lines = 0;
  run.armed = false;
}

const char* Verb(Change::Kind kind, bool existed) {
  switch (kind) {
    case Change::Kind::Replace:
      return existed ? "sustituye" : "crea";
    case Change::Kind::Delete:
      return "borra";
    case Change::Kind::Rewrite:
      return "modifica";
    case Change::Kind::Attributes:
      return "cambia los atributos de";
    case Change::Kind::MakeFolder:
      return "crea la carpeta";
    case Change::Kind::RemoveFolder:
      return "borra la carpeta";
  }
  return "";
}

}  // namespace

void BeginJournal(const std::string& product_folder) {
  Run& run = TheRun();
  if (run.file) return;  // changes recorded: the journal stays where it is
  run.armed = true;
  run.product_folder = product_folder;
  run.shared = journal_undo::SharedFolders();
}

void JournalMayWrite(const std::string& windows_folder) {
  Run& run = TheRun();
  if (!run.armed || windows_folder.empty()) return;
  const std::string key = Upper(windows_folder);
  if (Inside(key, Upper(run.product_folder), true) || !run.root_keys.insert(key).second) return;
  run.roots.push_back(NormalizeWindowsPath(windows_folder));
}

CustomerDataSteps::CustomerDataSteps() { ++TheRun().customer_data; }
CustomerDataSteps::~CustomerDataSteps() { --TheRun().customer_data; }

bool JournalPending() { return TheRun().file != nullptr; }

void CompleteJournal() {
  Run& run = TheRun();
  if (run.file) {
    const bool marked = run.file->Append(journal_format::CompleteLine());
    // Unmarked, the journal must not outlive the run, or the next start would undo a good install.
    if (!marked) run.file->Remove();
    Tell(Point::Completed);
    std::set<std::string> folders;
    for (auto& [key, known] : run.content) {
      if (known.kind != Record::Kept) continue;
      known.hold.reset();
      journal_host::DiscardBackup(known.backup_native);
      folders.insert(journal_host::ParentOf(known.backup_native));
      Tell(Point::Completed);
    }
    // The backups are gone for good before the journal that names them goes.
    for (const auto& folder : folders) journal_host::FlushFolder(folder);
    if (marked) run.file->Remove();
    LogEvent("diario: instalación completa; copias de seguridad borradas");
  }
  ResetRun(run);
}

UndoResult UndoJournal() {
  Run& run = TheRun();
  UndoResult result;
  result.product_folder = run.product_folder;
  if (run.file) {
    // The backups are let go first: a held one could not be renamed back (Windows).
    for (auto& [key, known] : run.content) known.hold.reset();
    const journal_format::Parsed parsed = journal_format::Parse(run.file->ReadAll());
    if (!parsed.valid) {
      result = journal_undo::SetAside(*run.file, JournalFolder(), "diario de " + run.product_folder, parsed.problem);
    } else {
      journal_undo::Undone undone = journal_undo::Undo(parsed, *run.file, false);
      result = std::move(undone.result);
      // What could not be put back stays written down for the next start.
      if (undone.finished) run.file->Remove();
    }
  }
  ResetRun(run);
  return result;
}

std::vector<UndoResult> UndoAbandonedJournals() {
  std::vector<UndoResult> results;
  // A backup this program kept from an earlier try is let go: this try may need to rename it.
  journal_undo::KeptBackups().clear();
  if (auto& earlier = journal_host::FolderSetAsideEarlier(); !earlier.second.empty()) {
    // Set aside already when this run made its log there: said now, once.
    UndoResult refused;
    refused.folder_refused = earlier.first;
    refused.folder_set_aside = earlier.second;
    LogEvent("diario: la carpeta " + refused.folder_refused + "; no se deshace nada de ella; apartada como " +
             refused.folder_set_aside);
    results.push_back(std::move(refused));
    earlier = {};
  }
  if (std::string refusal = journal_host::JournalFolderRefusal(); !refusal.empty()) {
    // Journals that others may have written are not followed: nothing is read or undone, and the
    // folder goes aside whole so that this install keeps its journal in one of its own.
    UndoResult refused;
    refused.folder_refused = journal_host::JournalFolderWindows() + ": " + refusal;
    refused.folder_set_aside = journal_host::SetFolderAside(journal_host::JournalFolderWindows());
    LogEvent("diario: la carpeta " + refused.folder_refused + "; no se deshace nada de ella; " +
             (refused.folder_set_aside.empty() ? std::string("no se ha podido apartar")
                                               : "apartada como " + refused.folder_set_aside));
    const bool moved = !refused.folder_set_aside.empty();
    results.push_back(std::move(refused));
    if (!moved) return results;
  } else {
    try {
      // Looked for, never made: a start that changes nothing leaves no folder behind.
      journal_undo::UndoJournalsIn(journal_host::JournalFolderWindows(), false, results);
    } catch (const RuntimeError&) {
    }
  }
  for (const auto& folder : journal_host::OldJournalFolders()) {
    try {
      journal_undo::UndoJournalsIn(folder, true, results);
    } catch (const RuntimeError&) {
    }
  }
  return results;
}

std::string JournalFolder() { return journal_host::JournalFolderWindows(); }

std::string PackageProgramsFolder() {
  journal_host::JournalFolderNative();
  const std::string folder = JoinPath(journal_host::JournalFolderWindows(), "Programas");
  journal_host::TrustedFolderNative(folder);
  TheRun().own_programs = Upper(folder);
  return folder;
}

std::string ProgramsTemporaryFolder() {
  // Made and checked as the journals' folder is, before anything is put below it.
  const std::string parent = journal_host::JournalFolderNative();
  const std::string folder = JoinPath(journal_host::JournalFolderWindows(), "Temporal");
  journal_host::MakeFolderIfMissing(host_files::Join(parent, "Temporal"));
  return folder;
}

namespace journal {

Change::Change(Kind kind, const std::string& windows_path, const std::string& native)
    : kind_(kind), path_(windows_path), native_(native) {
  Run& run = TheRun();
  const journal_host::Entry entry = journal_host::What(native);
  existed_ = entry != journal_host::Entry::Missing;
  // The installer's own copies are no part of the product: nothing to undo.
  if (!run.armed || (!run.own_programs.empty() && IsShared({run.own_programs}, path_))) return;
  const std::string key = journal_host::KeyOf(native);
  if (run.customer_data > 0 && !run.content.count(key)) {
    // The customer's data: a fact, left as the step leaves it.
    const char* what = kind == Kind::Delete ? "borrado" : existed_ ? "modificado" : "creado";
    if (kind != Kind::Replace && kind != Kind::Delete && kind != Kind::Rewrite) return;
    Append(run, Line(Record::CustomerData, "", what, path_));
    Tell(Point::Recorded);
    return;
  }
  switch (kind) {
    case Kind::MakeFolder: {
      auto found = run.folders.find(key);
      if (found != run.folders.end() && found->second == Record::MadeFolder) return;
      Append(run, Line(Record::MadeFolder, "", "", path_));
      run.folders[key] = Record::MadeFolder;
      break;
    }
    case Kind::RemoveFolder: {
      auto found = run.folders.find(key);
      if (found != run.folders.end() && found->second == Record::MadeFolder) return;  // its undo finds it gone
      Append(run, Line(Record::RemovedFolder, "", "", path_));
      run.folders[key] = Record::RemovedFolder;
      break;
    }
    case Kind::Attributes: {
      if (entry != journal_host::Entry::File) return;
      auto found = run.content.find(key);
      if (found != run.content.end() && found->second.kind != Record::Kept) return;  // created here, or stays
      if (!run.attributes_recorded.insert(key).second) return;
      if (IsShared(run.shared, path_)) return;
      Append(run, Line(Record::Attributes, "", journal_host::AttributesOf(native), path_));
      break;
    }
    case Kind::Replace:
    case Kind::Delete:
    case Kind::Rewrite: {
      if (run.content.count(key)) return;  // what the undo needs is recorded already
      Known known;
      known.line = run.lines;
      if (IsShared(run.shared, path_)) {
        known.kind = Record::Shared;
        Append(run, Line(Record::Shared, "", "", path_));
      } else if (entry == journal_host::Entry::File) {
        // The line first: every backup on disk is named by a line, so none is ever orphaned; a
        // line whose backup was never made finds the path unchanged.
        known.kind = Record::Kept;
        const std::string name = journal_host::FreeStagedName(native);
        known.backup_native = journal_host::Beside(native, name);
        Append(run, Line(Record::Kept, "", name, path_));
        Tell(Point::Recorded);
        journal_host::KeepBackup(native, known.backup_native, kind == Kind::Rewrite || Hooks().copies_for_backups);
        known.backup_identity = journal_host::IdentityOf(known.backup_native);
        Tell(Point::BackupKept);
        run.content.emplace(key, std::move(known));
        return;
      } else if (entry == journal_host::Entry::Missing) {
        known.kind = Record::Created;
        Append(run, Line(Record::Created, "", "", path_));
      } else {
        return;  // a folder: the file service refuses the change
      }
      run.content.emplace(key, std::move(known));
      break;
    }
  }
  Tell(Point::Recorded);
}

Change::~Change() {
  if (!done_) LogEvent(std::string("cambio: ") + Verb(kind_, existed_) + " " + path_ + ": no se pudo");
}

void Change::Done() {
  done_ = true;
  Run& run = TheRun();
  if (run.armed && run.file && (kind_ == Kind::Replace || kind_ == Kind::Delete || kind_ == Kind::Rewrite)) {
    auto found = run.content.find(journal_host::KeyOf(native_));
    if (found != run.content.end() && (found->second.kind == Record::Kept || found->second.kind == Record::Created)) {
      Known& known = found->second;
      // What the install left under the name, so that an undo never takes a later file for it.
      run.file->AppendUnflushed(Line(Record::Identity, std::to_string(known.line),
                                     journal_host::IdentityOf(native_) + "|" + known.backup_identity, path_));
      // From now on the backup is a file of its own, held until the journal is done with it.
      if (known.kind == Record::Kept && !known.hold) known.hold = journal_host::HoldFile(known.backup_native);
    }
  }
  LogEvent(std::string("cambio: ") + Verb(kind_, existed_) + " " + path_ + ": hecho");
  Tell(Point::Changed);
}

void WritingBeside(const std::string& windows_target, const std::string& native_folder) {
  Run& run = TheRun();
  if (!run.armed || (!run.own_programs.empty() && IsShared({run.own_programs}, windows_target)) ||
      !run.written_in.insert(journal_host::KeyOf(native_folder)).second)
    return;
  Append(run, Line(Record::WritingIn, "", "", journal_format::FolderOf(NormalizeWindowsPath(windows_target))));
}

void ProgramStarting(const std::string& windows_path) {
  Run& run = TheRun();
  if (run.armed) Append(run, Line(Record::Program, "", "", windows_path));
}

void ProgramStarted(const std::string& windows_path, bool started) {
  Run& run = TheRun();
  if (!started && run.armed && run.file) {
    try {
      Append(run, Line(Record::NotStarted, "", "", windows_path));
    } catch (const RuntimeError&) {
      // the program is then named as started: the safe side
    }
  }
  LogEvent("programa: " + windows_path + (started ? ": iniciado" : ": no se pudo iniciar"));
}

void Abandon() {
  Run& run = TheRun();
  for (auto& [key, known] : run.content) known.hold.reset();
  journal_undo::KeptBackups().clear();
  ResetRun(run);
}

}  // namespace journal
}  // namespace platform
