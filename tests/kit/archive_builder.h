// Real ZIP archives for the tests, built with libzip, and ways to damage them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

struct ArchiveEntry {
  enum class Kind { File, Directory, Symlink };
  std::string name;
  std::string content;  // for a link, its target
  Kind kind = Kind::File;
  bool stored = false;  // kept uncompressed, so its bytes can be found in the archive
};

// Writes the archive at a host path.
void WriteArchive(const std::string& host_path, const std::vector<ArchiveEntry>& entries);

// Flips one byte in the middle of the archived data of an entry (its first occurrence).
void DamageEntryData(const std::string& host_path, const std::string& entry_name);

// Makes both headers of an entry claim another uncompressed size; its data and CRC stay.
void SetDeclaredSize(const std::string& host_path, const std::string& entry_name, std::uint32_t size);

// Keeps only the first `fraction` of the file.
void Truncate(const std::string& host_path, double fraction);

}  // namespace testkit
