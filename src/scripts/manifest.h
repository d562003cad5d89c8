// The package manifest: every archive entry that a package's script can extract, read from the
// same tables that the scripts run.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace scripts {

struct ManifestEntry {
  std::string entry;   // name inside the archive
  std::string source;  // the maker's file it comes from: the entry itself, or the executable
                       // whose "_" copy the entry is
  bool operator==(const ManifestEntry&) const = default;
};

// The package names the installer carries a script for, in dispatch order.
std::vector<std::string> PackageNames();

// The entries of a package, in the order its script first names them, each once; nothing for a
// package name without a script (names compare exactly).
std::optional<std::vector<ManifestEntry>> PackageManifest(const std::string& package_name);

// The archive name of a swapped executable: its name without the last character, then "_",
// without surrounding blanks ("TELMIRA.exe" gives "TELMIRA.ex_").
std::string ArchivedExecutableName(const std::string& executable);

}  // namespace scripts
