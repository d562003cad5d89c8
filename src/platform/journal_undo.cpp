// The journal's undo: a journal read back, every path it names put back as it was by one step
// that may be repeated, or left as it is and named with why. The same for this run's journal and
// for the ones killed runs left on the machine.
#include "platform/journal_undo.h"

#include <set>

#include "platform/errors.h"
#include "platform/install_log.h"
#include "platform/staged_leftovers.h"
#include "platform/staged_names.h"
#include "platform/system_folders.h"
#include "platform/test_hooks.h"
#include "platform/text.h"
#include "platform/windows_path.h"

namespace platform {
namespace journal_undo {

using journal_format::Entry;
using journal_format::FolderOf;
using journal_format::Inside;
using journal_format::IsAbsolute;
using journal_format::Line;
using journal_format::Parse;
using journal_format::Parsed;
using journal_format::Record;
using journal_format::Upper;

std::vector<std::unique_ptr<journal_host::Hold>>& KeptBackups() {
  static std::vector<std::unique_ptr<journal_host::Hold>> held;
  return held;
}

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

namespace {

void Tell(journal::Point point) {
  if (Hooks().journal_point) Hooks().journal_point(point);
}

// Why an undo step must not act on a line's path; empty when it may. `from_old_place`: the
// journal lay where any program of the user could have written it, and its run recorded no
// file identities.
std::string Refusal(const Parsed& parsed, const Entry& entry, const std::vector<std::string>& shared,
                    bool from_old_place) {
  if (from_old_place) return "diario de la carpeta anterior, sin datos que identifiquen los ficheros";
  if (!IsAbsolute(entry.path)) return "ruta no válida";
  // Windows reads both slashes as separators, so a "." or ".." between either is refused.
  for (const std::string& level : WindowsPath(entry.path).levels()) {
    if (level == "." || level == "..") return "ruta no válida";
  }
  if (IsShared(shared, entry.path)) return "carpeta del sistema";
  const std::string path = Upper(entry.path);
  std::string root;
  std::vector<std::string> roots = parsed.roots;
  roots.push_back(Upper(parsed.product_folder));
  if (!parsed.installer_folder.empty()) roots.push_back(Upper(parsed.installer_folder));
  for (const auto& folder : roots)
    if (Inside(path, folder, entry.kind == Record::MadeFolder || entry.kind == Record::RemovedFolder || entry.kind == Record::WritingIn) && folder.size() > root.size())
      root = folder;
  // A folder made on the way to one of them (the levels above a fixed folder) is its own root.
  if (root.empty() && entry.kind == Record::MadeFolder)
    for (const auto& folder : roots)
      if (Inside(folder, path, false)) root = path;
  if (root.empty()) return "fuera de las carpetas de la instalación";
  if (entry.kind == Record::Kept && (!IsStagedFileName(entry.detail) || entry.detail.find_first_of("\\/:") != std::string::npos))
    return "copia de seguridad no válida";
  try {
    // A folder's own step acts on the folder itself: it must not be a link either.
    const bool folder = entry.kind == Record::MadeFolder || entry.kind == Record::RemovedFolder || entry.kind == Record::WritingIn;
    if (journal_host::Redirected(journal_host::NativeOf(root), journal_host::NativeOf(folder ? JoinPath(entry.path, "-") : entry.path)))
      return "carpeta redirigida";
  } catch (const RuntimeError&) {
    return "ruta no válida";
  }
  return {};
}

std::string BackupOf(const Entry& entry) {
  return journal_host::Beside(journal_host::NativeOf(entry.path), entry.detail);
}

// The staged files and backups that the killed run left in the folders it wrote in: nobody
// holds them any more. Only folders of lines that pass the checks.
void ClearLeftovers(const Parsed& parsed, bool from_old_place) {
  if (from_old_place) return;
  const auto shared = SharedFolders();
  std::set<std::string> folders;
  for (const auto& entry : parsed.entries) {
    if (entry.kind == Record::Program || entry.kind == Record::NotStarted || entry.kind == Record::CustomerData || entry.kind == Record::Shared) continue;
    Entry folder = entry;
    folder.kind = Record::WritingIn;
    folder.path = entry.kind == Record::MadeFolder || entry.kind == Record::WritingIn ? entry.path : FolderOf(entry.path);
    // The system folder's leftovers are staged files of the run's own pattern, as anywhere.
    if (IsShared(shared, folder.path) || Refusal(parsed, folder, shared, false).empty()) folders.insert(folder.path);
  }
  // What went is gone for good before the journal that named it goes.
  for (const auto& folder : folders)
    if (RemoveStaleStagedFiles(folder) > 0) journal_host::FlushFolder(journal_host::NativeOf(folder));
}

// Removes the backups a complete journal names; the leftover rule would take them too.
void DiscardBackups(const Parsed& parsed, bool from_old_place) {
  if (from_old_place) return;
  const auto shared = SharedFolders();
  std::set<std::string> folders;
  for (const auto& entry : parsed.entries) {
    if (entry.kind != Record::Kept) continue;
    try {
      if (!Refusal(parsed, entry, shared, false).empty()) continue;
      const std::string backup = BackupOf(entry);
      journal_host::DiscardBackup(backup);
      folders.insert(journal_host::ParentOf(backup));
    } catch (const RuntimeError&) {
    }
  }
  for (const auto& folder : folders) journal_host::FlushFolder(folder);
}

}  // namespace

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
    if (entry.kind == Record::NotStarted) {
      not_started.insert(entry.path);
      continue;
    }
    if (entry.kind == Record::Program) {
      if (auto found = not_started.find(entry.path); found != not_started.end()) not_started.erase(found);
      else result.programs_run.insert(result.programs_run.begin(), entry.path);
      continue;
    }
    if (entry.kind == Record::CustomerData) {
      result.customer_data.insert(result.customer_data.begin(), entry.path + " (" + entry.detail + ")");
      continue;
    }
    if (entry.kind == Record::Shared || entry.kind == Record::WritingIn || parsed.undone.count(i)) continue;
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
          case Record::Kept: {
            what = "restaura";
            const std::string backup = BackupOf(entry);
            if (journal_host::What(backup) == journal_host::Entry::File) {
              if (replaced && now != entry.backup_identity) {
                ok = false;
                why = "cambiado después de la instalación";
              } else if (!now.empty() && now == journal_host::IdentityOf(backup)) {
                // The file was never changed (or is back already): the backup is only a second
                // name of it, which a rename over it would leave.
                journal_host::DiscardBackup(backup);
                journal_host::FlushFolder(journal_host::ParentOf(native));
              } else if (journal_host::RestoreBackup(native, backup)) {
                journal_host::FlushFolder(journal_host::ParentOf(native));
              } else {
                ok = settled = false;
                // What is there now is what a later try must find again.
                if (!entry.identified && !now.empty()) file.AppendUnflushed(Line(Record::Identity, std::to_string(i), now, entry.path));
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
          case Record::Created:
            what = "quita";
            if (replaced) {
              ok = false;
              why = "cambiado después de la instalación";
            } else if (journal_host::What(native) == journal_host::Entry::File) {
              if (journal_host::RemoveFile(native)) {
                journal_host::FlushFolder(journal_host::ParentOf(native));
              } else {
                ok = settled = false;
                if (!entry.identified && !now.empty()) file.AppendUnflushed(Line(Record::Identity, std::to_string(i), now, entry.path));
              }
            }
            break;
          case Record::Attributes:
            what = "devuelve los atributos de";
            if (journal_host::What(native) != journal_host::Entry::Missing) {
              journal_host::ApplyAttributes(native, entry.detail);
              journal_host::FlushAttributes(native);
            }
            break;
          case Record::MadeFolder:
            what = "quita la carpeta, si está vacía,";
            // Everything the run put inside is undone by now: a staged file a cut left there
            // would keep the folder.
            if (RemoveStaleStagedFiles(entry.path) > 0) journal_host::FlushFolder(native);
            journal_host::RemoveFolderIfEmpty(native);
            break;
          case Record::RemovedFolder:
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
    const bool is_file = entry.kind == Record::Kept || entry.kind == Record::Created || entry.kind == Record::Attributes;
    if (!ok && (is_file || !why.empty()) && named.insert(UpperCase(entry.path)).second) {
      if (why.empty()) result.not_restored.push_back(entry.path);
      else result.left.push_back(entry.path + " (" + why + ")");
    }
    LogEvent("deshacer: " + what + " " + entry.path + (ok ? ": hecho" : ": no se pudo" + (why.empty() ? "" : " (" + why + ")")));
    if (settled) file.Append(Line(Record::Undone, std::to_string(i), "", ""));
    else undone.finished = false;
    Tell(journal::Point::Undone);
  }
  ClearLeftovers(parsed, from_old_place);
  for (const auto& program : result.programs_run) LogEvent("deshacer: ya se había ejecutado " + program);
  for (const auto& data : result.customer_data) LogEvent("deshacer: se conservan los datos del cliente " + data);
  if (!undone.finished) LogEvent("deshacer: quedan ficheros por restaurar; se intentará en el próximo inicio");
  return undone;
}

UndoResult SetAside(journal_host::File& file, const std::string& folder, const std::string& native,
                    const std::string& problem) {
  UndoResult result;
  std::string name = file.SetAside(std::string(journal_format::kUnreadableEnding));
  const bool moved = !name.empty();
  name = moved ? JoinPath(folder, name.substr(name.find_last_of("/\\") + 1)) : native;
  result.set_aside = name;
  LogEvent("diario: no se puede leer " + name + " (" + problem + ")" + (moved ? "; apartado" : "; no se ha podido apartar"));
  return result;
}

void UndoJournalsIn(const std::string& folder, bool from_old_place, std::vector<UndoResult>& results) {
  const std::string native = journal_host::NativeOf(folder);
  // A journal is written whole under a staged name before it gets its own: one that a cut
  // stopped in between is nobody's (a running installer holds its own).
  if (!from_old_place && staged::RemoveStaleIn(native) > 0) journal_host::FlushFolder(native);
  for (const auto& path : journal_host::JournalFiles(native)) {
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

}  // namespace journal_undo
}  // namespace platform
