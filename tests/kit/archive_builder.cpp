#include "kit/archive_builder.h"

#include <zip.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testkit {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

unsigned Le16(const std::string& bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

}  // namespace

void WriteArchive(const std::string& host_path, const std::vector<ArchiveEntry>& entries) {
  int error = 0;
  zip_t* zip = zip_open(host_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) throw std::runtime_error("cannot create " + host_path);
  for (const auto& e : entries) {
    zip_int64_t index;
    if (e.kind == ArchiveEntry::Kind::Directory) {
      index = zip_dir_add(zip, e.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      zip_source_t* source = zip_source_buffer(zip, e.content.data(), e.content.size(), 0);
      index = zip_file_add(zip, e.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    }
    if (index < 0) throw std::runtime_error("cannot add " + e.name + ": " + zip_strerror(zip));
    const auto i = static_cast<zip_uint64_t>(index);
    if (e.kind == ArchiveEntry::Kind::Symlink) {
      zip_file_set_external_attributes(zip, i, 0, ZIP_OPSYS_UNIX, (0120777u) << 16);
    }
    if (e.stored) zip_set_file_compression(zip, i, ZIP_CM_STORE, 0);
  }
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
  const std::uint32_t compressed = static_cast<unsigned char>(bytes[header + 18]) |
                                   static_cast<unsigned char>(bytes[header + 19]) << 8 |
                                   static_cast<unsigned char>(bytes[header + 20]) << 16 |
                                   static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[header + 21])) << 24;
  if (compressed == 0) throw std::runtime_error("entry has no data: " + entry_name);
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
  if (headers != 2) throw std::runtime_error("no pair of headers for " + entry_name);
  WriteAll(host_path, bytes);
}

void Truncate(const std::string& host_path, double fraction) {
  const std::string bytes = ReadAll(host_path);
  WriteAll(host_path, bytes.substr(0, static_cast<std::size_t>(bytes.size() * fraction)));
}

}  // namespace testkit
