/*
 * Builds real ZIP archives with libzip, then rewrites their bytes to make streamed or damaged
 * variants. WriteArchive is the base. WriteStreamedArchive writes with it, reads the result back,
 * and rebuilds each entry's local header and data descriptor, shifting the central directory's
 * offsets to match. The other exported functions each read a finished archive whole, patch or cut
 * bytes, and write it back. Little-endian helpers read, append or overwrite the fixed-width
 * fields, and every error is thrown as std::runtime_error.
 */
#include "kit/archive_builder.h"

#include <zip.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testkit {
namespace {

// If the file cannot be opened, the stream yields nothing and the result is empty.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The file is replaced. A failed open or write leaves the stream failed, and that throws.
void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Reads a little-endian 16-bit field: bytes 0x34 0x12 give 0x1234.
unsigned Le16(const std::string& bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

std::uint32_t Le32(const std::string& bytes, std::size_t at) {
  return Le16(bytes, at) | static_cast<std::uint32_t>(Le16(bytes, at + 2)) << 16;
}

// Appends, low byte first, so calls build a header field by field.
void Put16(std::string& out, unsigned value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8 & 0xFF);
}

void Put32(std::string& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

void Put64(std::string& out, std::uint64_t value) {
  Put32(out, static_cast<std::uint32_t>(value));
  Put32(out, static_cast<std::uint32_t>(value >> 32));
}

// Overwrites four bytes in place, low first, unlike Put32, which appends.
void Set32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

// The end of central directory record of an archive without a comment.
std::size_t EndRecord(const std::string& bytes) {
  // Without an archive comment, the end record is exactly 22 bytes, so its signature must start 22
  // bytes before the end. An archive with a comment throws here.
  if (bytes.size() < 22 || bytes.compare(bytes.size() - 22, 4, "PK\5\6") != 0)
    throw std::runtime_error("no end record");
  return bytes.size() - 22;
}

}  // namespace

void WriteStreamedArchive(const std::string& host_path, const std::vector<StreamedEntry>& entries) {
  std::vector<ArchiveEntry> plain;
  for (const StreamedEntry& e : entries) plain.push_back({e.name, e.content, ArchiveEntry::Kind::File, e.stored});
  WriteArchive(host_path, plain);
  const std::string bytes = ReadAll(host_path);
  const std::size_t end = EndRecord(bytes);
  // Byte 16 of the end record holds the central directory's starting offset.
  std::size_t central = Le32(bytes, end + 16);
  std::string out, directory;
  for (const StreamedEntry& e : entries) {
    if (bytes.compare(central, 4, "PK\1\2") != 0) throw std::runtime_error("no central record for " + e.name);
    // A central record is 46 fixed bytes plus the lengths of its name, extra field and comment,
    // stored at 28, 30 and 32.
    std::string record = bytes.substr(central, 46 + Le16(bytes, central + 28) + Le16(bytes, central + 30) +
                                                   Le16(bytes, central + 32));
    central += record.size();
    const std::uint32_t crc = Le32(record, 16);
    const std::uint32_t compressed = Le32(record, 20);
    const std::uint32_t size = Le32(record, 24);
    const std::size_t local = Le32(record, 42);
    // The data begins after libzip's 30-byte local header and that header's name and extra
    // lengths, at 26 and 28, not after the header built below.
    const std::size_t data = local + 30 + Le16(bytes, local + 26) + Le16(bytes, local + 28);
    // Bit 3 announces a data descriptor. The same flags go into both the new local header and the
    // central record.
    const unsigned flags = Le16(record, 8) | 0x08;

    const bool zip64 = e.header == StreamedHeader::AllOnesZip64Zeros || e.header == StreamedHeader::AllOnesZip64Sizes;
    const std::string name = e.local_name.empty() ? e.name : e.local_name;
    std::string header("PK\3\4", 4);
    // Version 45 is the version needed for ZIP64; otherwise libzip's own value is kept.
    Put16(header, zip64 ? 45 : Le16(bytes, local + 4));
    Put16(header, flags);
    Put16(header, e.local_method >= 0 ? static_cast<unsigned>(e.local_method) : Le16(record, 10));
    Put32(header, Le32(record, 12));  // time and date
    std::string extra;
    switch (e.header) {
      case StreamedHeader::Zeros:
        Put32(header, 0), Put32(header, 0), Put32(header, 0);
        break;
      case StreamedHeader::AllOnes:
        Put32(header, 0), Put32(header, 0xFFFFFFFF), Put32(header, 0xFFFFFFFF);
        break;
      case StreamedHeader::AllOnesZip64Zeros:
        Put32(header, 0), Put32(header, 0xFFFFFFFF), Put32(header, 0xFFFFFFFF);
        // A ZIP64 extra field: tag 1 with 16 bytes of data, the uncompressed and then the
        // compressed size.
        Put16(extra, 1), Put16(extra, 16), Put64(extra, 0), Put64(extra, 0);
        break;
      case StreamedHeader::AllOnesZip64Sizes:
        Put32(header, crc), Put32(header, 0xFFFFFFFF), Put32(header, 0xFFFFFFFF);
        Put16(extra, 1), Put16(extra, 16), Put64(extra, size + e.local_size_added), Put64(extra, compressed);
        break;
      case StreamedHeader::Given:
        Put32(header, crc), Put32(header, compressed), Put32(header, size + e.local_size_added);
        break;
    }
    Put16(header, static_cast<unsigned>(name.size()));
    Put16(header, static_cast<unsigned>(extra.size()));

    // Entries are laid out back to back from offset 0, so this entry's new local offset is the
    // output's length before it is appended.
    Set32(record, 42, static_cast<std::uint32_t>(out.size()));
    record[8] = static_cast<char>(flags & 0xFF);
    record[9] = static_cast<char>(flags >> 8 & 0xFF);
    directory += record;

    // The compressed bytes are copied unchanged from libzip's archive; only the surrounding
    // headers differ.
    out += header + name + extra + bytes.substr(data, compressed);
    if (e.descriptor_signature) out += std::string("PK\7\x08", 4);
    Put32(out, crc ^ e.descriptor_crc_flipped);
    if (zip64) {
      // A ZIP64 descriptor has 8-byte sizes; the plain one below has 4-byte sizes.
      Put64(out, compressed), Put64(out, size + e.descriptor_size_added);
    } else {
      Put32(out, compressed), Put32(out, size + e.descriptor_size_added);
    }
  }
  // The tail is the 22-byte end record. The entry count stays, and only the directory's size (at
  // 12) and offset (at 16) change.
  std::string tail = bytes.substr(end);
  Set32(tail, 12, static_cast<std::uint32_t>(directory.size()));
  Set32(tail, 16, static_cast<std::uint32_t>(out.size()));
  WriteAll(host_path, out + directory + tail);
}

void MakeMultiDisk(const std::string& host_path) {
  std::string bytes = ReadAll(host_path);
  const std::size_t end = EndRecord(bytes);
  // These are the low bytes of 16-bit disk numbers; the high bytes are not touched.
  bytes[end + 4] = 1;  // this disk
  bytes[end + 6] = 1;  // the disk where the central directory starts
  WriteAll(host_path, bytes);
}

void WriteArchive(const std::string& host_path, const std::vector<ArchiveEntry>& entries) {
  int error = 0;
  // ZIP_TRUNCATE discards any archive already at that path.
  zip_t* zip = zip_open(host_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) throw std::runtime_error("cannot create " + host_path);
  for (const auto& e : entries) {
    zip_int64_t index;
    if (e.kind == ArchiveEntry::Kind::Directory) {
      index = zip_dir_add(zip, e.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      // With freep 0, libzip neither copies nor frees the buffer, so each entry's content must
      // live until zip_close reads it.
      zip_source_t* source = zip_source_buffer(zip, e.content.data(), e.content.size(), 0);
      index = zip_file_add(zip, e.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    }
    if (index < 0) throw std::runtime_error("cannot add " + e.name + ": " + zip_strerror(zip));
    const auto i = static_cast<zip_uint64_t>(index);
    if (e.kind == ArchiveEntry::Kind::Symlink) {
      // The upper 16 bits hold a Unix mode: symlink type with permissions 0777. The entry's
      // content then serves as the link target.
      zip_file_set_external_attributes(zip, i, 0, ZIP_OPSYS_UNIX, (0120777u) << 16);
    }
    if (e.stored) zip_set_file_compression(zip, i, ZIP_CM_STORE, 0);
  }
  // libzip writes the archive only in zip_close, so write failures show up here.
  if (zip_close(zip) != 0) throw std::runtime_error("cannot write " + host_path);
}

void DamageEntryData(const std::string& host_path, const std::string& entry_name) {
  std::string bytes = ReadAll(host_path);
  // The first occurrence of the name is in the entry's local header, 30 bytes after its start.
  const std::size_t name_at = bytes.find(entry_name);
  if (name_at == std::string::npos || name_at < 30 || bytes.compare(name_at - 30, 4, "PK\3\4") != 0) {
    throw std::runtime_error("no local header for " + entry_name);
  }
  const std::size_t header = name_at - 30;
  const std::size_t data = name_at + Le16(bytes, header + 26) + Le16(bytes, header + 28);
  // The compressed size sits at offset 18 of the local header.
  const std::uint32_t compressed = static_cast<unsigned char>(bytes[header + 18]) |
                                   static_cast<unsigned char>(bytes[header + 19]) << 8 |
                                   static_cast<unsigned char>(bytes[header + 20]) << 16 |
                                   static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[header + 21])) << 24;
  // An entry whose local header gives size 0 has no byte to flip.
  if (compressed == 0) throw std::runtime_error("entry has no data: " + entry_name);
  // XOR with a nonzero constant always changes the byte. With a compressed size of 10, the byte at
  // data+5 is changed.
  bytes[data + compressed / 2] = static_cast<char>(bytes[data + compressed / 2] ^ 0x5A);
  WriteAll(host_path, bytes);
}

void SetDeclaredSize(const std::string& host_path, const std::string& entry_name, std::uint32_t size) {
  std::string bytes = ReadAll(host_path);
  auto put32 = [&](std::size_t at) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(size >> (8 * i) & 0xFF);
  };
  int headers = 0;
  // Local header: the name 30 bytes after "PK\3\4", its size at 22. Central directory: the name
  // 46 bytes after "PK\1\2", its size at 24.
  for (std::size_t at = bytes.find(entry_name); at != std::string::npos; at = bytes.find(entry_name, at + 1)) {
    if (at >= 30 && bytes.compare(at - 30, 4, "PK\3\4") == 0 && Le16(bytes, at - 30 + 26) == entry_name.size()) {
      put32(at - 30 + 22);
      ++headers;
    } else if (at >= 46 && bytes.compare(at - 46, 4, "PK\1\2") == 0 && Le16(bytes, at - 46 + 28) == entry_name.size()) {
      put32(at - 46 + 24);
      ++headers;
    }
  }
  // Exactly one local and one central header must match, so two entries with the same name also
  // throw.
  if (headers != 2) throw std::runtime_error("no pair of headers for " + entry_name);
  WriteAll(host_path, bytes);
}

void Truncate(const std::string& host_path, double fraction) {
  const std::string bytes = ReadAll(host_path);
  // The cut rounds down: a fraction of 0.5 of 1001 bytes keeps 500.
  WriteAll(host_path, bytes.substr(0, static_cast<std::size_t>(bytes.size() * fraction)));
}

}  // namespace testkit
