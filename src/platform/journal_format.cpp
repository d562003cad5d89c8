/*
 * Reads and writes the journal's text lines and compares the paths they name. Parse walks the text
 * line by line: the first whole line must be a header, later lines either add a numbered Entry or
 * annotate an earlier one (Undone, Identity), and Root lines collect upper-cased folders. Any line
 * it cannot read stops the parse and marks the result invalid with a message naming that line.
 * Upper and Inside give the case-blind, trailing-backslash-free comparison that the undo's folder
 * checks rely on.
 */
#include "platform/journal_format.h"

#include <cstdint>
#include <cstdio>
#include <optional>

#include "platform/text.h"
#include "platform/windows_path.h"

namespace platform::journal_format {
namespace {

// Splits on every tab, so "K\t\tb\tC:\\x" gives four fields, a trailing tab gives an empty last
// field, and a line with no tab gives one field.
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
  // Nine digits at most keeps the value below 10^9, so the sum cannot overflow; `below` is the
  // count of entries read so far, so only earlier lines can be named.
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::size_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  if (value >= below) return std::nullopt;
  return value;
}

// The kind a line's first field names; nothing for a letter no journal writes.
std::optional<Record> KindOf(const std::string& field) {
  if (field.size() != 1) return std::nullopt;
  // The cast accepts any byte, and only the listed letters return a kind.
  switch (static_cast<Record>(field[0])) {
    case Record::Root: case Record::Kept: case Record::Created: case Record::Attributes: case Record::Shared:
    case Record::MadeFolder: case Record::RemovedFolder: case Record::WritingIn: case Record::Program:
    case Record::NotStarted: case Record::CustomerData: case Record::Identity: case Record::Undone:
      return static_cast<Record>(field[0]);
  }
  return std::nullopt;
}

}  // namespace

// The caller must keep tabs and line ends out of the fields, or Parse would read a different
// number of fields.
std::string Line(Record kind, const std::string& flag, const std::string& detail, const std::string& path) {
  return std::string(1, static_cast<char>(kind)) + "\t" + flag + "\t" + detail + "\t" + path + "\n";
}

std::string HeaderLine(const std::string& installer_folder, const std::string& product_folder) {
  return std::string(kHeader) + "\t\t" + installer_folder + "\t" + product_folder + "\n";
}

std::string CompleteLine() { return std::string(kComplete) + "\n"; }

// The hash runs over the Upper form, so "c:\\app\\" and "C:\\APP" share a name; attempt 0 gives 16
// hex digits, and attempt 1 adds "-2".
std::string JournalName(const std::string& product_folder, int attempt) {
  std::uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : Upper(product_folder)) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char name[64];
  if (attempt == 0) std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
  else std::snprintf(name, sizeof name, "%016llx-%d", static_cast<unsigned long long>(hash), attempt + 1);
  return name + std::string(kJournalEnding);
}

std::string Upper(const std::string& windows_path) {
  // Trailing backslashes go except on a root: "C:\\A\\" becomes "C:\\A", and "C:\\" stays.
  std::string path = UpperCase(NormalizeWindowsPath(windows_path));
  while (path.size() > 3 && path.back() == '\\') path.pop_back();
  return path;
}

bool Inside(const std::string& upper_path, const std::string& upper_folder, bool or_itself) {
  // The backslash test keeps "C:\\APPS" out of "C:\\APP", while "C:\\APP\\X" is inside.
  if (upper_path == upper_folder) return or_itself;
  return upper_path.size() > upper_folder.size() + 1 && upper_path.compare(0, upper_folder.size(), upper_folder) == 0 &&
         upper_path[upper_folder.size()] == '\\';
}

bool IsAbsolute(const std::string& windows_path) {
  const WindowsPath path(windows_path);
  const std::string_view root = path.root();
  // Only a drive-letter root of exactly three characters counts, so relative and UNC paths are
  // rejected.
  return root.size() == 3 && root[1] == ':' && root[2] == '\\';
}

std::string FolderOf(const std::string& windows_path) {
  const std::size_t slash = windows_path.find_last_of('\\');
  // A path without a backslash is returned whole.
  return slash == std::string::npos ? windows_path : windows_path.substr(0, slash);
}

Parsed Parse(const std::string& text) {
  Parsed parsed;
  std::size_t start = 0;
  std::size_t number = 0;
  // Sets invalid and the problem on `parsed` and returns a copy, so each rejection ends the parse
  // with whatever it had read.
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
      // The header needs exactly four fields with an empty flag and an absolute product folder.
      if (fields.size() != 4 || (fields[0] != kHeader && fields[0] != kOldHeader) || !fields[1].empty() ||
          !IsAbsolute(fields[3]))
        return unreadable("no es la cabecera de un diario");
      parsed.valid = true;
      parsed.product_folder = fields[3];
      // An old header, or an installer folder that is not absolute, leaves installer_folder empty.
      if (fields[0] == kHeader && IsAbsolute(fields[2])) parsed.installer_folder = fields[2];
      continue;
    }
    if (line == kComplete) {
      parsed.complete = true;
      continue;
    }
    if (fields.size() != 4 || fields[0].size() != 1) return unreadable("faltan campos");
    const auto kind = KindOf(fields[0]);
    if (!kind) return unreadable("tipo de línea desconocido");
    const std::string& flag = fields[1];
    switch (*kind) {
      case Record::Undone: {
        // Undone and Identity lines are not entries, so they do not shift later line numbers.
        const auto done = Number(flag, parsed.entries.size());
        if (!done) return unreadable("número de línea fuera de rango");
        parsed.undone.insert(*done);
        continue;
      }
      case Record::Identity: {
        // Identity may name only a Kept or Created line; without a bar, the backup identity is
        // empty.
        const auto of = Number(flag, parsed.entries.size());
        if (!of || (parsed.entries[*of].kind != Record::Kept && parsed.entries[*of].kind != Record::Created))
          return unreadable("número de línea fuera de rango");
        Entry& entry = parsed.entries[*of];
        const std::size_t bar = fields[2].find('|');
        entry.identity = fields[2].substr(0, bar);
        entry.backup_identity = bar == std::string::npos ? "" : fields[2].substr(bar + 1);
        entry.identified = true;
        continue;
      }
      case Record::Root:
        if (!flag.empty() || !IsAbsolute(fields[3])) return unreadable("carpeta no válida");
        parsed.roots.push_back(Upper(fields[3]));
        continue;
      case Record::Kept:
        if (fields[2].empty()) return unreadable("falta la copia de seguridad");
        break;
      default:
        break;
    }
    // Every entry needs an empty flag and a path; this check comes after the switch, so Kept is
    // also checked for a backup name.
    if (!flag.empty() || fields[3].empty()) return unreadable("faltan campos");
    Entry entry;
    entry.kind = *kind;
    entry.flag = flag;
    entry.detail = fields[2];
    entry.path = fields[3];
    parsed.entries.push_back(std::move(entry));
  }
  if (first) return unreadable("vacío");
  // A header with neither entries nor FIN is rejected, while a complete journal with no entries is
  // kept.
  if (parsed.entries.empty() && !parsed.complete) return unreadable("sólo la cabecera");
  return parsed;
}

}  // namespace platform::journal_format
