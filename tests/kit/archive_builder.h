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

// How a streamed entry's local header (general-purpose bit 3: a data descriptor after the data
// repeats the CRC and sizes) gives its CRC and sizes, as streaming writers do.
enum class StreamedHeader {
  Zeros,             // CRC and both sizes 0
  AllOnes,           // CRC 0, both sizes 0xFFFFFFFF, no ZIP64 field
  AllOnesZip64Zeros, // CRC 0, both sizes 0xFFFFFFFF and a ZIP64 field of zeros; 64-bit descriptor
  AllOnesZip64Sizes, // CRC given, both sizes 0xFFFFFFFF and a ZIP64 field with them; 64-bit descriptor
  Given,             // CRC and both sizes given in the header as well
};

struct StreamedEntry {
  std::string name;
  std::string content;
  StreamedHeader header = StreamedHeader::Zeros;
  bool descriptor_signature = true;  // the optional "PK\7\8" before the descriptor
  bool stored = false;
  // Disagreements with the central directory, for archives that must be refused.
  std::string local_name;            // the local header's name when not empty
  int local_method = -1;             // the local header's method when not -1
  std::uint32_t local_size_added = 0;       // added to the uncompressed size(s) the local header gives
  std::uint32_t descriptor_crc_flipped = 0; // XORed into the descriptor's CRC
  std::uint32_t descriptor_size_added = 0;  // added to the descriptor's uncompressed size
};

// Writes an archive of streamed entries: the data that libzip compresses, each entry's local
// header in the given form followed by its data and its data descriptor, and a central directory
// with the true values.
void WriteStreamedArchive(const std::string& host_path, const std::vector<StreamedEntry>& entries);

// Marks the archive as the last part of an archive split over two disks, as a spanning writer
// ends one: the end record's disk is 1 and its central directory starts on it.
void MakeMultiDisk(const std::string& host_path);

// Flips one byte in the middle of the archived data of an entry (its first occurrence).
void DamageEntryData(const std::string& host_path, const std::string& entry_name);

// Makes both headers of an entry claim another uncompressed size; its data and CRC stay.
void SetDeclaredSize(const std::string& host_path, const std::string& entry_name, std::uint32_t size);

// Keeps only the first `fraction` of the file.
void Truncate(const std::string& host_path, double fraction);

}  // namespace testkit
