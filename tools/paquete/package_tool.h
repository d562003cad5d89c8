// The maker's package tool: lists, checks and builds the archive of an update package from the
// package's manifest. Paths here are the maker's own (host) paths.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "scripts/manifest.h"

namespace paquete {

struct CheckResult {
  std::string open_error;             // the archive could not be read at all
  std::vector<std::string> missing;   // manifest entries the archive lacks
  std::vector<std::string> damaged;   // "name: reason" for entries that do not read back whole
  bool ok() const { return open_error.empty() && missing.empty() && damaged.empty(); }
};

// Checks that the archive holds every manifest entry as a file and that each reads back with a
// good CRC.
CheckResult CheckArchive(const std::vector<scripts::ManifestEntry>& manifest, const std::string& archive);

struct BuildResult {
  enum class Status { Created, MissingFiles, ArchiveExists, WriteError };
  Status status = Status::Created;
  std::vector<std::string> missing;  // source files not found in the folder
  std::string error;                 // what failed while writing
};

// Builds the archive from a folder holding the package's files: each entry is taken from its
// source file (a swapped executable under its own name) and stored under the entry's name.
// Nothing is written when a file is missing; an existing archive is replaced only when
// `overwrite` is set, and only once the new one is complete.
BuildResult CreateArchive(const std::vector<scripts::ManifestEntry>& manifest, const std::string& folder,
                          const std::string& archive, bool overwrite);

// The whole tool: arguments without the program name; messages to out and err; the exit status
// (0 only on success).
int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace paquete
