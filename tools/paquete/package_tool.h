// The maker's package tool: lists, checks and builds the archive of an update package from the
// package's manifest. Paths here are the maker's own (host) paths.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "scripts/manifest.h"

namespace paquete {

// One archive and the packages it serves. Several catalogue rows may name one archive (" PREINSTALACION
// DLL" and " DRIVER OMAN"); the archive then carries the entries of all of them.
struct ArchiveTarget {
  std::vector<std::string> packages;            // with their leading blank, in catalogue order
  std::vector<scripts::ManifestEntry> entries;  // the union; each name once, letter case ignored
};

// What a name on the command line stands for: a package (its leading blank may be left out) or an
// archive name of the catalogue (letter case ignored). A catalogued package stands for every
// package whose row names its archive. Nothing when the name is neither.
std::optional<ArchiveTarget> TargetOf(const std::string& name);

struct CheckResult {
  std::string open_error;              // the archive could not be read at all
  std::vector<std::string> missing;    // manifest entries the archive lacks
  std::vector<std::string> not_files;  // entries the installer finds as a folder or a link
  std::vector<std::string> damaged;    // "name: reason" for entries that do not read back whole
  bool ok() const { return open_error.empty() && missing.empty() && not_files.empty() && damaged.empty(); }
};

// Checks the archive by the installer's own rules: every manifest entry found as the installer
// finds it (letter case ignored, the exact spelling first), a plain file (never a folder or a
// link), reading back whole with a good CRC and exactly the size its headers declare.
CheckResult CheckArchive(const std::vector<scripts::ManifestEntry>& manifest, const std::string& archive);

struct BuildResult {
  enum class Status { Created, FolderMissing, MissingFiles, ArchiveExists, WriteError };
  Status status = Status::Created;
  std::vector<std::string> missing;    // source files not found in the folder
  std::vector<std::string> ambiguous;  // "name: A, B": no file of that exact name, and several
                                       // that differ from it only in letter case
  std::string error;                   // what failed while writing
};

// Builds the archive from a folder holding the package's files: each entry is taken from its
// source file (a swapped executable under its own name) and stored under the entry's name; a
// source is the file of that exact name, else the one file whose name differs from it only in
// letter case. Entries whose names differ only in letter case are stored once. Nothing is
// written when the folder or a file is missing or a file is ambiguous; an existing archive is
// replaced only when `overwrite` is set, and only once the new one is complete.
BuildResult CreateArchive(const std::vector<scripts::ManifestEntry>& manifest, const std::string& folder,
                          const std::string& archive, bool overwrite);

// The whole tool: arguments without the program name; messages to out and err; the exit status
// (0 only on success).
int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace paquete
