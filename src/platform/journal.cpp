// The journal's rules, the same on both hosts; what touches the disk is the host's
// (journal_host.h).
//
// A journal is a text file of lines "kind TAB flag TAB detail TAB path", flushed one by one:
//   K  a file's old content is kept in the backup named in detail (beside the path)
//   N  a file is created where there was none
//   A  a file's attributes change; detail holds the old ones
//   S  a file in the system or common-files folder changes: it stays
//   M  a folder is created          F  a folder is removed
//   W  the install writes staged files in a folder (its leftovers are cleared after an undo)
//   P  a program is started (a fact)   Q  ... and did not start after all
//   U  (flag = the number of an undone line) the undo has done that line
//   FIN  the install completed
// A line cut short by a power cut has no line end and is not read.
#include "platform/journal.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/install_log.h"
#include "platform/journal_host.h"
#include "platform/paths.h"
#include "platform/system_folders.h"
#include "platform/text.h"

namespace platform {
namespace {

using journal::Change;
using journal::Point;

constexpr const char* kHeader = "INSTALAR-DIARIO 1";
constexpr const char* kComplete = "FIN";

void (*point_observer)(Point) = nullptr;
void Tell(Point point) {
  if (point_observer) point_observer(point);
}

std::string Upper(const std::string& windows_path) {
  std::string path = UpperCase(NormalizeWindowsPath(windows_path));
  while (path.size() > 3 && path.back() == '\\') path.pop_back();
  return path;
}

// One journal file per product folder: its name comes from the folder's name in any letter case.
std::string JournalName(const std::string& product_folder, int attempt) {
  std::uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : Upper(product_folder)) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char name[64];
  if (attempt == 0) std::snprintf(name, sizeof name, "%016llx.diario", static_cast<unsigned long long>(hash));
  else std::snprintf(name, sizeof name, "%016llx-%d.diario", static_cast<unsigned long long>(hash), attempt + 1);
  return name;
}

std::string Line(char kind, const std::string& flag, const std::string& detail, const std::string& path) {
  return std::string(1, kind) + "\t" + flag + "\t" + detail + "\t" + path + "\n";
}

struct Known {
  char kind = 0;                  // K, N or S
  std::string backup_native;      // K
  std::unique_ptr<journal_host::Hold> hold;
};

// This run's journal.
struct Run {
  bool armed = false;
  std::string product_folder;
  std::vector<std::string> shared;  // the system and common-files folders, upper case
  std::unique_ptr<journal_host::File> file;
  std::map<std::string, Known> content;       // by file key
  std::set<std::string> attributes_recorded;  // by file key
  std::map<std::string, char> folders;        // M or F, by folder key
  std::set<std::string> written_in;           // W, by folder key
};

Run& TheRun() {
  static Run run;
  return run;
}

bool copies_only = false;

bool IsShared(const Run& run, const std::string& windows_path) {
  const std::string path = Upper(windows_path);
  for (const auto& folder : run.shared)
    if (path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '\\')
      return true;
  return false;
}

void Append(Run& run, const std::string& line) {
  if (!run.file) {
    const std::string folder = journal_host::JournalFolderNative();
    const std::string header = std::string(kHeader) + "\t\t\t" + run.product_folder + "\n";
    // The folder's own name is held by another running installer: the next name.
    for (int attempt = 0; attempt < 10 && !run.file; ++attempt)
      run.file = journal_host::CreateJournal(folder, JournalName(run.product_folder, attempt), header);
    if (!run.file) Raise(kErrPathFileAccess);
    LogEvent("diario: " + journal_host::JournalFolderWindows() + " para " + run.product_folder);
  }
  // A change whose line is not on disk is not made.
  if (!run.file->Append(line)) Raise(kErrPathFileAccess);
}

struct Entry {
  char kind;
  std::string flag, detail, path;
};

struct Parsed {
  bool valid = false;
  bool complete = false;
  std::string product_folder;
  std::vector<Entry> entries;
  std::set<std::size_t> undone;
};

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    const std::size_t tab = line.find('\t', start);
    if (tab == std::string::npos) break;
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  fields.push_back(line.substr(start));
  return fields;
}

Parsed Parse(const std::string& text) {
  Parsed parsed;
  std::size_t start = 0;
  bool first = true;
  while (true) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) break;  // the last line, cut short, was never flushed whole
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const auto fields = Fields(line);
    if (first) {
      first = false;
      if (fields.size() != 4 || fields[0] != kHeader) return parsed;
      parsed.valid = true;
      parsed.product_folder = fields[3];
      continue;
    }
    if (line == kComplete) {
      parsed.complete = true;
    } else if (fields.size() == 4 && fields[0].size() == 1) {
      if (fields[0] == "U") parsed.undone.insert(std::stoul("0" + fields[1]));
      else parsed.entries.push_back({fields[0][0], fields[1], fields[2], fields[3]});
    }
  }
  return parsed;
}

std::string BackupOf(const Entry& entry) {
  return journal_host::Beside(journal_host::NativeOf(entry.path), entry.detail);
}

// Removes the backups a complete journal names; the leftover rule would take them too.
void DiscardBackups(const Parsed& parsed) {
  for (const auto& entry : parsed.entries) {
    if (entry.kind != 'K') continue;
    try {
      journal_host::DiscardBackup(BackupOf(entry));
    } catch (const RuntimeError&) {
    }
  }
}

std::string FolderOf(const std::string& windows_path) {
  const std::size_t slash = windows_path.find_last_of('\\');
  return slash == std::string::npos ? windows_path : windows_path.substr(0, slash);
}

// The staged files and backups that the killed run left in the folders it wrote in: nobody
// holds them any more.
void ClearLeftovers(const Parsed& parsed) {
  std::set<std::string> folders;
  for (const auto& entry : parsed.entries) {
    if (entry.kind == 'P' || entry.kind == 'Q') continue;
    folders.insert(entry.kind == 'M' || entry.kind == 'W' ? entry.path : FolderOf(entry.path));
  }
  for (const auto& folder : folders) RemoveStaleStagedFiles(folder);
}

// Every step may be done again: a step already done finds nothing left to do.
UndoResult Undo(const Parsed& parsed, journal_host::File& file) {
  UndoResult result;
  result.product_folder = parsed.product_folder;
  std::set<std::string> failed;
  std::multiset<std::string> not_started;
  LogEvent("deshacer: la instalación en " + parsed.product_folder + " no terminó; se restaura la versión anterior");
  for (std::size_t i = parsed.entries.size(); i-- > 0;) {
    const Entry& entry = parsed.entries[i];
    if (entry.kind == 'Q') {
      not_started.insert(entry.path);
      continue;
    }
    if (entry.kind == 'P') {
      if (auto found = not_started.find(entry.path); found != not_started.end()) not_started.erase(found);
      else result.programs_run.insert(result.programs_run.begin(), entry.path);
      continue;
    }
    if (parsed.undone.count(i)) continue;
    bool ok = true;
    std::string what;
    try {
      const std::string native = journal_host::NativeOf(entry.path);
      switch (entry.kind) {
        case 'K': {
          what = "restaura";
          const std::string backup = BackupOf(entry);
          if (journal_host::What(backup) == journal_host::Entry::File) ok = journal_host::RestoreBackup(native, backup);
          else ok = journal_host::What(native) != journal_host::Entry::Missing;  // restored before
          break;
        }
        case 'N':
          what = "quita";
          if (journal_host::What(native) == journal_host::Entry::File) ok = journal_host::RemoveFile(native);
          break;
        case 'A':
          what = "devuelve los atributos de";
          if (journal_host::What(native) != journal_host::Entry::Missing) journal_host::ApplyAttributes(native, entry.detail);
          break;
        case 'M':
          what = "quita la carpeta, si está vacía,";
          journal_host::RemoveFolderIfEmpty(native);
          break;
        case 'F':
          what = "vuelve a crear la carpeta";
          journal_host::MakeFolderIfMissing(native);
          break;
        default:
          continue;  // S: shared controls stay; W: only its leftovers go, below
      }
    } catch (const RuntimeError&) {
      ok = false;  // a drive that went away
    }
    // A folder that stays or comes back is no file of the product's left changed.
    const bool is_file = entry.kind == 'K' || entry.kind == 'N' || entry.kind == 'A';
    if (!ok && is_file && failed.insert(UpperCase(entry.path)).second) result.not_restored.push_back(entry.path);
    LogEvent("deshacer: " + what + " " + entry.path + (ok ? ": hecho" : ": no se pudo"));
    file.Append(Line('U', std::to_string(i), "", ""));
    Tell(Point::Undone);
  }
  ClearLeftovers(parsed);
  for (const auto& program : result.programs_run) LogEvent("deshacer: ya se había ejecutado " + program);
  return result;
}

void ResetRun(Run& run) {
  run.file.reset();
  run.content.clear();
  run.attributes_recorded.clear();
  run.folders.clear();
  run.written_in.clear();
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
  run.shared.clear();
  for (const std::string& folder : {SystemDirectory(), CommonProgramFiles()})
    if (!folder.empty()) run.shared.push_back(Upper(folder));
}

bool JournalPending() { return TheRun().file != nullptr; }

void CompleteJournal() {
  Run& run = TheRun();
  if (run.file) {
    const bool marked = run.file->Append(std::string(kComplete) + "\n");
    // Unmarked, the journal must not outlive the run, or the next start would undo a good install.
    if (!marked) run.file->Remove();
    Tell(Point::Completed);
    for (auto& [key, known] : run.content) {
      if (known.kind != 'K') continue;
      known.hold.reset();
      journal_host::DiscardBackup(known.backup_native);
      Tell(Point::Completed);
    }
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
    const Parsed parsed = Parse(run.file->ReadAll());
    result = Undo(parsed, *run.file);
    run.file->Remove();
  }
  ResetRun(run);
  return result;
}

std::vector<UndoResult> UndoAbandonedJournals() {
  std::vector<UndoResult> results;
  std::vector<std::string> files;
  try {
    // Looked for, never made: a start that changes nothing leaves no folder behind.
    files = journal_host::JournalFiles(journal_host::NativeOf(journal_host::JournalFolderWindows()));
  } catch (const RuntimeError&) {
    return results;  // no folder for journals, so no journal either
  }
  for (const auto& path : files) {
    auto file = journal_host::OpenJournal(path);
    if (!file) continue;  // a running installer holds it
    const Parsed parsed = Parse(file->ReadAll());
    if (parsed.valid && parsed.complete) {
      DiscardBackups(parsed);
      ClearLeftovers(parsed);
    } else if (parsed.valid && !parsed.entries.empty()) {
      results.push_back(Undo(parsed, *file));
    }
    file->Remove();
  }
  return results;
}

std::string JournalFolder() { return journal_host::JournalFolderWindows(); }

namespace journal {

Change::Change(Kind kind, const std::string& windows_path, const std::string& native)
    : kind_(kind), path_(windows_path), native_(native) {
  Run& run = TheRun();
  const journal_host::Entry entry = journal_host::What(native);
  existed_ = entry != journal_host::Entry::Missing;
  if (!run.armed) return;
  const std::string key = journal_host::KeyOf(native);
  switch (kind) {
    case Kind::MakeFolder: {
      auto found = run.folders.find(key);
      if (found != run.folders.end() && found->second == 'M') return;
      Append(run, Line('M', "", "", path_));
      run.folders[key] = 'M';
      break;
    }
    case Kind::RemoveFolder: {
      auto found = run.folders.find(key);
      if (found != run.folders.end() && found->second == 'M') return;  // its undo finds it gone
      Append(run, Line('F', "", "", path_));
      run.folders[key] = 'F';
      break;
    }
    case Kind::Attributes: {
      if (entry != journal_host::Entry::File) return;
      auto found = run.content.find(key);
      if (found != run.content.end() && found->second.kind != 'K') return;  // created here, or stays
      if (!run.attributes_recorded.insert(key).second) return;
      if (IsShared(run, path_)) return;
      Append(run, Line('A', "", journal_host::AttributesOf(native), path_));
      break;
    }
    case Kind::Replace:
    case Kind::Delete:
    case Kind::Rewrite: {
      if (run.content.count(key)) return;  // what the undo needs is recorded already
      Known known;
      if (IsShared(run, path_)) {
        known.kind = 'S';
        Append(run, Line('S', "", "", path_));
      } else if (entry == journal_host::Entry::File) {
        // The line first: every backup on disk is named by a line, so none is ever orphaned; a
        // line whose backup was never made finds the path unchanged.
        known.kind = 'K';
        const std::string name = journal_host::FreeStagedName(native);
        known.backup_native = journal_host::Beside(native, name);
        Append(run, Line('K', "", name, path_));
        Tell(Point::Recorded);
        journal_host::KeepBackup(native, known.backup_native, kind == Kind::Rewrite || copies_only);
        Tell(Point::BackupKept);
        run.content.emplace(key, std::move(known));
        return;
      } else if (entry == journal_host::Entry::Missing) {
        known.kind = 'N';
        Append(run, Line('N', "", "", path_));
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
  if (run.armed && (kind_ == Kind::Replace || kind_ == Kind::Delete || kind_ == Kind::Rewrite)) {
    // From now on the backup is a file of its own, held until the journal is done with it.
    auto found = run.content.find(journal_host::KeyOf(native_));
    if (found != run.content.end() && found->second.kind == 'K' && !found->second.hold)
      found->second.hold = journal_host::HoldFile(found->second.backup_native);
  }
  LogEvent(std::string("cambio: ") + Verb(kind_, existed_) + " " + path_ + ": hecho");
  Tell(Point::Changed);
}

void WritingBeside(const std::string& windows_target, const std::string& native_folder) {
  Run& run = TheRun();
  if (!run.armed || !run.written_in.insert(journal_host::KeyOf(native_folder)).second) return;
  Append(run, Line('W', "", "", FolderOf(NormalizeWindowsPath(windows_target))));
}

void ProgramStarting(const std::string& windows_path) {
  Run& run = TheRun();
  if (run.armed) Append(run, Line('P', "", "", windows_path));
}

void ProgramStarted(const std::string& windows_path, bool started) {
  Run& run = TheRun();
  if (!started && run.armed && run.file) {
    try {
      Append(run, Line('Q', "", "", windows_path));
    } catch (const RuntimeError&) {
      // the program is then named as started: the safe side
    }
  }
  LogEvent("programa: " + windows_path + (started ? ": iniciado" : ": no se pudo iniciar"));
}

void Abandon() {
  Run& run = TheRun();
  for (auto& [key, known] : run.content) known.hold.reset();
  ResetRun(run);
}

void SetPointObserver(void (*observer)(Point point)) { point_observer = observer; }

void UseCopiesForBackups(bool copies) { copies_only = copies; }

}  // namespace journal
}  // namespace platform
