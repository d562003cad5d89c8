// The journal's rules, the same on both hosts; what touches the disk is the host's
// (journal_host.h).
//
// A journal is a text file of lines "kind TAB flag TAB detail TAB path", flushed one by one. The
// first names the product folder (path) and the installer's folder (detail); then:
//   R  another folder the run may write in (a package's fixed folder)
//   K  a file's old content is kept in the backup named in detail (beside the path)
//   N  a file is created where there was none
//   A  a file's attributes change; detail holds the old ones
//   S  a file in the system or common-files folder changes: it stays
//   M  a folder is created          F  a folder is removed
//   W  the install writes staged files in a folder (its leftovers are cleared after an undo)
//   P  a program is started (a fact)   Q  ... and did not start after all
//   D  the customer's data changed (detail: made, removed, changed): a fact that stays
//   I  (flag = the number of a K or N line) what identifies the file the install left there and,
//      after a bar, its backup (written unflushed: the next line flushes it)
//   U  (flag = the number of a line) the undo is done with that line
// Line numbers count the lines from K to D, from 0.
//   FIN  the install completed
// A line cut short by a power cut has no line end and is not read.
#include "platform/journal.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include "platform/environment.h"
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

constexpr const char* kHeader = "INSTALAR-DIARIO 2";
constexpr const char* kOldHeader = "INSTALAR-DIARIO 1";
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

bool Inside(const std::string& upper_path, const std::string& upper_folder, bool or_itself) {
  if (upper_path == upper_folder) return or_itself;
  return upper_path.size() > upper_folder.size() + 1 && upper_path.compare(0, upper_folder.size(), upper_folder) == 0 &&
         upper_path[upper_folder.size()] == '\\';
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
  std::size_t line = 0;           // its number in the journal
  std::string backup_native;      // K
  std::string backup_identity;    // K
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
  std::map<std::string, char> folders;        // M or F, by folder key
  std::set<std::string> written_in;           // W, by folder key
  std::string own_programs;                   // the installer's own copies, upper case
};

Run& TheRun() {
  static Run run;
  return run;
}

// Backups of lines an undo could not finish: held while this program lives so that no leftover
// clean-up takes them before the next start tries again.
std::vector<std::unique_ptr<journal_host::Hold>>& KeptBackups() {
  static std::vector<std::unique_ptr<journal_host::Hold>> held;
  return held;
}

bool copies_only = false;

std::vector<std::string> SharedFolders() {
  std::vector<std::string> shared;
  for (const std::string& folder : {SystemDirectory(), CommonProgramFiles()})
    if (!folder.empty()) shared.push_back(Upper(folder));
  return shared;
}

bool IsShared(const std::vector<std::string>& shared, const std::string& windows_path) {
  const std::string path = Upper(windows_path);
  for (const auto& folder : shared)
    if (Inside(path, folder, true)) return true;
  return false;
}

std::string RootLines(Run& run) {
  std::string lines;
  for (; run.roots_written < run.roots.size(); ++run.roots_written)
    lines += Line('R', "", "", run.roots[run.roots_written]);
  return lines;
}

// Writes a numbered line (and the folders named since the last one) flushed to disk.
void Append(Run& run, const std::string& line) {
  if (!run.file) {
    const std::string folder = journal_host::JournalFolderNative();
    // The header, the folders and the first line reach the disk together: no journal of a run
    // is ever found with its header only.
    const std::string first = std::string(kHeader) + "\t\t" + InstallerFolder() + "\t" + run.product_folder + "\n" +
                              RootLines(run) + line;
    // The folder's own name is held by another running installer: the next name.
    for (int attempt = 0; attempt < 10 && !run.file; ++attempt)
      run.file = journal_host::CreateJournal(folder, JournalName(run.product_folder, attempt), first);
    if (!run.file) Raise(kErrPathFileAccess);
    LogEvent("diario: " + journal_host::JournalFolderWindows() + " para " + run.product_folder);
  } else if (!run.file->Append(RootLines(run) + line)) {
    // A change whose line is not on disk is not made.
    Raise(kErrPathFileAccess);
  }
  ++run.lines;
}

struct Entry {
  char kind = 0;
  std::string flag, detail, path;
  std::string identity, backup_identity;  // from its I line, when there is one
  bool identified = false;
};

struct Parsed {
  bool valid = false;    // every whole line was read
  std::string problem;   // else what could not be read
  bool complete = false;
  std::string product_folder, installer_folder;
  std::vector<std::string> roots;  // upper case
  std::vector<Entry> entries;
  std::set<std::size_t> undone;
};

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    if (tab == std::string::npos) break;
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  fields.push_back(line.substr(start));
  return fields;
}

// A line number as the journal writes it; nothing for anything else (a sign, a letter, a number
// past every line).
std::optional<std::size_t> Number(const std::string& text, std::size_t below) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::size_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  if (value >= below) return std::nullopt;
  return value;
}

bool IsAbsolute(const std::string& windows_path) {
  return windows_path.size() >= 3 && windows_path[1] == ':' && windows_path[2] == '\\' &&
         ((windows_path[0] >= 'A' && windows_path[0] <= 'Z') || (windows_path[0] >= 'a' && windows_path[0] <= 'z'));
}

Parsed Parse(const std::string& text) {
  Parsed parsed;
  std::size_t start = 0;
  std::size_t number = 0;
  auto unreadable = [&parsed, &number](const std::string& why) {
    parsed.valid = false;
    parsed.problem = "línea " + std::to_string(number) + ": " + why;
    return parsed;
  };
  bool first = true;
  while (true) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) break;  // the last line, cut short, was never flushed whole
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    const auto fields = Fields(line);
    if (first) {
      first = false;
      if (fields.size() != 4 || (fields[0] != kHeader && fields[0] != kOldHeader) || !fields[1].empty() ||
          !IsAbsolute(fields[3]))
        return unreadable("no es la cabecera de un diario");
      parsed.valid = true;
      parsed.product_folder = fields[3];
      if (fields[0] == kHeader && IsAbsolute(fields[2])) parsed.installer_folder = fields[2];
      continue;
    }
    if (line == kComplete) {
      parsed.complete = true;
      continue;
    }
    if (fields.size() != 4 || fields[0].size() != 1) return unreadable("faltan campos");
    const char kind = fields[0][0];
    const std::string& flag = fields[1];
    switch (kind) {
      case 'U': {
        const auto done = Number(flag, parsed.entries.size());
        if (!done) return unreadable("número de línea fuera de rango");
        parsed.undone.insert(*done);
        continue;
      }
      case 'I': {
        const auto of = Number(flag, parsed.entries.size());
        if (!of || (parsed.entries[*of].kind != 'K' && parsed.entries[*of].kind != 'N'))
          return unreadable("número de línea fuera de rango");
        Entry& entry = parsed.entries[*of];
        const std::size_t bar = fields[2].find('|');
        entry.identity = fields[2].substr(0, bar);
        entry.backup_identity = bar == std::string::npos ? "" : fields[2].substr(bar + 1);
        entry.identified = true;
        continue;
      }
      case 'R':
        if (!flag.empty() || !IsAbsolute(fields[3])) return unreadable("carpeta no válida");
        parsed.roots.push_back(Upper(fields[3]));
        continue;
      case 'K':
        if (fields[2].empty()) return unreadable("falta la copia de seguridad");
        break;
      case 'N': case 'A': case 'S': case 'M': case 'F': case 'W': case 'P': case 'Q': case 'D':
        break;
      default:
        return unreadable("tipo de línea desconocido");
    }
    if (!flag.empty() || fields[3].empty()) return unreadable("faltan campos");
    Entry entry;
    entry.kind = kind;
    entry.flag = flag;
    entry.detail = fields[2];
    entry.path = fields[3];
    parsed.entries.push_back(std::move(entry));
  }
  if (first) return unreadable("vacío");
  if (parsed.entries.empty() && !parsed.complete) return unreadable("sólo la cabecera");
  return parsed;
}

// Why an undo step must not act on a line's path; empty when it may. `from_old_place`: the
// journal lay where any program of the user could have written it, and its run recorded no
// file identities.
std::string Refusal(const Parsed& parsed, const Entry& entry, const std::vector<std::string>& shared,
                    bool from_old_place) {
  if (from_old_place) return "diario de la carpeta anterior, sin datos que identifiquen los ficheros";
  if (!IsAbsolute(entry.path)) return "ruta no válida";
  for (std::size_t start = 0;;) {
    const std::size_t slash = entry.path.find('\\', start);
    const std::string part = entry.path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part == "." || part == "..") return "ruta no válida";
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  if (IsShared(shared, entry.path)) return "carpeta del sistema";
  const std::string path = Upper(entry.path);
  std::string root;
  std::vector<std::string> roots = parsed.roots;
  roots.push_back(Upper(parsed.product_folder));
  if (!parsed.installer_folder.empty()) roots.push_back(Upper(parsed.installer_folder));
  for (const auto& folder : roots)
    if (Inside(path, folder, entry.kind == 'M' || entry.kind == 'F' || entry.kind == 'W') && folder.size() > root.size())
      root = folder;
  // A folder made on the way to one of them (the levels above a fixed folder) is its own root.
  if (root.empty() && entry.kind == 'M')
    for (const auto& folder : roots)
      if (Inside(folder, path, false)) root = path;
  if (root.empty()) return "fuera de las carpetas de la instalación";
  if (entry.kind == 'K' && (!IsStagedFileName(entry.detail) || entry.detail.find_first_of("\\/:") != std::string::npos))
    return "copia de seguridad no válida";
  try {
    // A folder's own step acts on the folder itself: it must not be a link either.
    const bool folder = entry.kind == 'M' || entry.kind == 'F' || entry.kind == 'W';
    if (journal_host::Redirected(journal_host::NativeOf(root), journal_host::NativeOf(entry.path + (folder ? "\\-" : ""))))
      return "carpeta redirigida";
  } catch (const RuntimeError&) {
    return "ruta no válida";
  }
  return {};
}

std::string BackupOf(const Entry& entry) {
  return journal_host::Beside(journal_host::NativeOf(entry.path), entry.detail);
}

std::string FolderOf(const std::string& windows_path) {
  const std::size_t slash = windows_path.find_last_of('\\');
  return slash == std::string::npos ? windows_path : windows_path.substr(0, slash);
}

// The staged files and backups that the killed run left in the folders it wrote in: nobody
// holds them any more. Only folders of lines that pass the checks.
void ClearLeftovers(const Parsed& parsed, bool from_old_place) {
  if (from_old_place) return;
  const auto shared = SharedFolders();
  std::set<std::string> folders;
  for (const auto& entry : parsed.entries) {
    if (entry.kind == 'P' || entry.kind == 'Q' || entry.kind == 'D' || entry.kind == 'S') continue;
    Entry folder = entry;
    folder.kind = 'W';
    folder.path = entry.kind == 'M' || entry.kind == 'W' ? entry.path : FolderOf(entry.path);
    // The system folder's leftovers are staged files of the run's own pattern, as anywhere.
    if (IsShared(shared, folder.path) || Refusal(parsed, folder, shared, false).empty()) folders.insert(folder.path);
  }
  for (const auto& folder : folders) RemoveStaleStagedFiles(folder);
}

// Removes the backups a complete journal names; the leftover rule would take them too.
void DiscardBackups(const Parsed& parsed, bool from_old_place) {
  if (from_old_place) return;
  const auto shared = SharedFolders();
  for (const auto& entry : parsed.entries) {
    if (entry.kind != 'K') continue;
    try {
      if (Refusal(parsed, entry, shared, false).empty()) journal_host::DiscardBackup(BackupOf(entry));
    } catch (const RuntimeError&) {
    }
  }
}

struct Undone {
  UndoResult result;
  bool finished = true;  // every line is done with; else the journal stays for the next start
};

// Every step may be done again: a step already done finds nothing left to do.
Undone Undo(const Parsed& parsed, journal_host::File& file, bool from_old_place) {
  Undone undone;
  UndoResult& result = undone.result;
  result.product_folder = parsed.product_folder;
  const auto shared = SharedFolders();
  std::set<std::string> named;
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
    if (entry.kind == 'D') {
      result.customer_data.insert(result.customer_data.begin(), entry.path + " (" + entry.detail + ")");
      continue;
    }
    if (entry.kind == 'S' || entry.kind == 'W' || parsed.undone.count(i)) continue;
    // settled: the line needs nothing more (done, or left for good); else it stays for the next start
    bool ok = true, settled = true;
    std::string what, why;
    try {
      why = Refusal(parsed, entry, shared, from_old_place);
      if (!why.empty()) {
        ok = false;
      } else {
        const std::string native = journal_host::NativeOf(entry.path);
        const std::string now = journal_host::IdentityOf(native);
        // A file that is no longer the one the install left there belongs to someone since.
        const bool replaced = entry.identified && !now.empty() && now != entry.identity;
        switch (entry.kind) {
          case 'K': {
            what = "restaura";
            const std::string backup = BackupOf(entry);
            if (journal_host::What(backup) == journal_host::Entry::File) {
              if (replaced && now != entry.backup_identity) {
                ok = false;
                why = "cambiado después de la instalación";
              } else if (!journal_host::RestoreBackup(native, backup)) {
                ok = settled = false;
                // What is there now is what a later try must find again.
                if (!entry.identified && !now.empty()) file.AppendUnflushed(Line('I', std::to_string(i), now, entry.path));
                if (auto hold = journal_host::HoldFile(backup)) KeptBackups().push_back(std::move(hold));
              }
            } else if (entry.identified && !(!entry.backup_identity.empty() && now == entry.backup_identity)) {
              // Without its I line the change was never made (or its undo already renamed the
              // backup back); with it, restored before only when the file there is the backup.
              ok = false;
              why = "falta la copia de seguridad";
            }
            break;
          }
          case 'N':
            what = "quita";
            if (replaced) {
              ok = false;
              why = "cambiado después de la instalación";
            } else if (journal_host::What(native) == journal_host::Entry::File && !journal_host::RemoveFile(native)) {
              ok = settled = false;
              if (!entry.identified && !now.empty()) file.AppendUnflushed(Line('I', std::to_string(i), now, entry.path));
            }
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
            continue;
        }
      }
    } catch (const RuntimeError&) {
      ok = settled = false;  // a drive that went away: the next start tries again
    }
    if (what.empty()) what = "deshace";
    // A folder that stays or comes back is no file of the product's left changed.
    const bool is_file = entry.kind == 'K' || entry.kind == 'N' || entry.kind == 'A';
    if (!ok && (is_file || !why.empty()) && named.insert(UpperCase(entry.path)).second) {
      if (why.empty()) result.not_restored.push_back(entry.path);
      else result.left.push_back(entry.path + " (" + why + ")");
    }
    LogEvent("deshacer: " + what + " " + entry.path + (ok ? ": hecho" : ": no se pudo" + (why.empty() ? "" : " (" + why + ")")));
    if (settled) file.Append(Line('U', std::to_string(i), "", ""));
    else undone.finished = false;
    Tell(Point::Undone);
  }
  ClearLeftovers(parsed, from_old_place);
  for (const auto& program : result.programs_run) LogEvent("deshacer: ya se había ejecutado " + program);
  for (const auto& data : result.customer_data) LogEvent("deshacer: se conservan los datos del cliente " + data);
  if (!undone.finished) LogEvent("deshacer: quedan ficheros por restaurar; se intentará en el próximo inicio");
  return undone;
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

// A journal that cannot be read goes aside whole under a name that says so; nothing of it is
// undone, and the start goes on.
UndoResult SetAside(journal_host::File& file, const std::string& folder, const std::string& native,
                    const std::string& problem) {
  UndoResult result;
  std::string name = file.SetAside(".ilegible");
  const bool moved = !name.empty();
  name = moved ? folder + "\\" + name.substr(name.find_last_of("/\\") + 1) : native;
  result.set_aside = name;
  LogEvent("diario: no se puede leer " + name + " (" + problem + ")" + (moved ? "; apartado" : "; no se ha podido apartar"));
  return result;
}

// The journals of one folder, each undone, cleared or set aside.
void UndoJournalsIn(const std::string& folder, bool from_old_place, std::vector<UndoResult>& results) {
  for (const auto& path : journal_host::JournalFiles(journal_host::NativeOf(folder))) {
    auto file = journal_host::OpenJournal(path);
    if (!file) continue;  // a running installer holds it
    const Parsed parsed = Parse(file->ReadAll());
    if (!parsed.valid) {
      results.push_back(SetAside(*file, folder, path, parsed.problem));
      continue;
    }
    if (parsed.complete) {
      DiscardBackups(parsed, from_old_place);
      ClearLeftovers(parsed, from_old_place);
      file->Remove();
      continue;
    }
    Undone undone = Undo(parsed, *file, from_old_place);
    results.push_back(std::move(undone.result));
    // The old place's journals are read once, whatever they left.
    if (undone.finished || from_old_place) file->Remove();
  }
}

}  // namespace

void BeginJournal(const std::string& product_folder) {
  Run& run = TheRun();
  if (run.file) return;  // changes recorded: the journal stays where it is
  run.armed = true;
  run.product_folder = product_folder;
  run.shared = SharedFolders();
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
    if (!parsed.valid) {
      result = SetAside(*run.file, JournalFolder(), "diario de " + run.product_folder, parsed.problem);
    } else {
      Undone undone = Undo(parsed, *run.file, false);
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
  KeptBackups().clear();
  if (std::string refusal = journal_host::JournalFolderRefusal(); !refusal.empty()) {
    // Journals that others may have written are not followed: nothing is read or undone.
    UndoResult refused;
    refused.folder_refused = journal_host::JournalFolderWindows() + ": " + refusal;
    LogEvent("diario: la carpeta " + refused.folder_refused + "; no se usa");
    results.push_back(std::move(refused));
    return results;
  }
  try {
    // Looked for, never made: a start that changes nothing leaves no folder behind.
    UndoJournalsIn(journal_host::JournalFolderWindows(), false, results);
  } catch (const RuntimeError&) {
  }
  for (const auto& folder : journal_host::OldJournalFolders()) {
    try {
      UndoJournalsIn(folder, true, results);
    } catch (const RuntimeError&) {
    }
  }
  return results;
}

std::string JournalFolder() { return journal_host::JournalFolderWindows(); }

std::string PackageProgramsFolder() {
  const std::string folder = journal_host::JournalFolderWindows() + "\\Programas";
  journal_host::MakeFolderIfMissing(journal_host::NativeOf(folder));
  TheRun().own_programs = Upper(folder);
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
    Append(run, Line('D', "", what, path_));
    Tell(Point::Recorded);
    return;
  }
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
      if (IsShared(run.shared, path_)) return;
      Append(run, Line('A', "", journal_host::AttributesOf(native), path_));
      break;
    }
    case Kind::Replace:
    case Kind::Delete:
    case Kind::Rewrite: {
      if (run.content.count(key)) return;  // what the undo needs is recorded already
      Known known;
      known.line = run.lines;
      if (IsShared(run.shared, path_)) {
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
        known.backup_identity = journal_host::IdentityOf(known.backup_native);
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
  if (run.armed && run.file && (kind_ == Kind::Replace || kind_ == Kind::Delete || kind_ == Kind::Rewrite)) {
    auto found = run.content.find(journal_host::KeyOf(native_));
    if (found != run.content.end() && (found->second.kind == 'K' || found->second.kind == 'N')) {
      Known& known = found->second;
      // What the install left under the name, so that an undo never takes a later file for it.
      run.file->AppendUnflushed(Line('I', std::to_string(known.line),
                                     journal_host::IdentityOf(native_) + "|" + known.backup_identity, path_));
      // From now on the backup is a file of its own, held until the journal is done with it.
      if (known.kind == 'K' && !known.hold) known.hold = journal_host::HoldFile(known.backup_native);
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
  KeptBackups().clear();
  ResetRun(run);
}

void SetPointObserver(void (*observer)(Point point)) { point_observer = observer; }

void UseJournalFolder(const std::string& windows_folder) {
  journal_host::JournalFolderSetByTest() = windows_folder;
}

void UseCopiesForBackups(bool copies) { copies_only = copies; }

}  // namespace journal

namespace journal_host {
std::string& JournalFolderSetByTest() {
  static std::string folder;
  return folder;
}
}  // namespace journal_host
}  // namespace platform
