#include "deploy/archive_entries.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text.h"

namespace deploy {
namespace {

// Large enough that the inflater and the disk see few calls, small enough that a 200 MB entry
// costs no more memory than a small one.
constexpr std::size_t kChunk = 256 * 1024;

struct EntryCloser {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};

bool IsPlainFileEntry(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0) return false;
  constexpr zip_uint32_t kDosDirectory = 0x10;
  if (attributes & kDosDirectory) return false;
  if (opsys == ZIP_OPSYS_UNIX) {
    const zip_uint32_t type = (attributes >> 16) & 0170000;
    if (type == 0040000 || type == 0120000) return false;  // directory, symbolic link
  }
  const char* name = zip_get_name(archive, index, 0);
  return name != nullptr && *name != '\0' && std::string(name).back() != '/';
}

std::uint32_t Le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
std::uint32_t Le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t Le64(const unsigned char* p) { return Le32(p) | (static_cast<std::uint64_t>(Le32(p + 4)) << 32); }

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kEnd64Signature = 0x06064b50;
constexpr std::uint32_t kEnd64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kMax32 = 0xffffffff;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint16_t kDataDescriptorFlag = 0x0008;
constexpr std::uint32_t kDescriptorSignature = 0x08074b50;

// The raw bytes of the archive file, read through a libzip source.
class RawArchive {
 public:
  explicit RawArchive(zip_source_t* file) : file_(file) {
    open_ = zip_source_open(file_) == 0;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (open_ && zip_source_stat(file_, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)) size_ = stat.size;
    else size_ = 0;
  }
  ~RawArchive() {
    if (open_) zip_source_close(file_);
  }
  RawArchive(const RawArchive&) = delete;
  RawArchive& operator=(const RawArchive&) = delete;

  std::uint64_t size() const { return size_; }

  // Exactly `length` bytes from `offset`, or false.
  bool Read(std::uint64_t offset, std::size_t length, std::string& out) {
    out.assign(length, '\0');
    if (!open_ || offset > size_ || length > size_ - offset) return false;
    if (zip_source_seek(file_, static_cast<zip_int64_t>(offset), SEEK_SET) != 0) return false;
    std::size_t got = 0;
    while (got < length) {
      const zip_int64_t n = zip_source_read(file_, out.data() + got, length - got);
      if (n <= 0) return false;
      got += static_cast<std::size_t>(n);
    }
    return true;
  }

 private:
  zip_source_t* file_;
  bool open_ = false;
  std::uint64_t size_ = 0;
};

const unsigned char* Bytes(const std::string& s, std::size_t at = 0) {
  return reinterpret_cast<const unsigned char*>(s.data()) + at;
}

// Walks the extra fields of a header: every record's length within the area, the last one
// ending exactly at its end. Hands the ZIP64 record's data to `zip64` when there is one.
bool ExtraFieldsFit(const std::string& extra, std::string* zip64) {
  std::size_t at = 0;
  while (at < extra.size()) {
    if (extra.size() - at < 4) return false;
    const std::uint32_t id = Le16(Bytes(extra, at));
    const std::uint32_t length = Le16(Bytes(extra, at + 2));
    if (length > extra.size() - at - 4) return false;
    if (id == kZip64ExtraId && zip64) *zip64 = extra.substr(at + 4, length);
    at += 4 + length;
  }
  return true;
}

struct CentralRecord {
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint64_t compressed = 0;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
  std::string name;
};

// Where the central directory starts and how many records it holds, from the end of the archive.
bool FindCentralDirectory(RawArchive& raw, std::uint64_t& start, std::uint64_t& count) {
  const std::uint64_t tail = std::min<std::uint64_t>(raw.size(), 22 + 0xffff);
  std::string bytes;
  if (tail < 22 || !raw.Read(raw.size() - tail, static_cast<std::size_t>(tail), bytes)) return false;
  // The last end record whose comment reaches exactly to the end of the file.
  for (std::size_t at = bytes.size() - 22 + 1; at-- > 0;) {
    if (Le32(Bytes(bytes, at)) != kEndSignature) continue;
    if (at + 22 + Le16(Bytes(bytes, at + 20)) != bytes.size()) continue;
    start = Le32(Bytes(bytes, at + 16));
    count = Le16(Bytes(bytes, at + 10));
    if (start != kMax32 && count != 0xffff) return true;
    // ZIP64: the locator stands just before the end record.
    const std::uint64_t end_at = raw.size() - tail + at;
    std::string locator, end64;
    if (end_at < 20 || !raw.Read(end_at - 20, 20, locator) || Le32(Bytes(locator)) != kEnd64LocatorSignature)
      return false;
    if (!raw.Read(Le64(Bytes(locator, 8)), 56, end64) || Le32(Bytes(end64)) != kEnd64Signature) return false;
    count = Le64(Bytes(end64, 32));
    start = Le64(Bytes(end64, 48));
    return true;
  }
  return false;
}

// The central directory's record of entry `index` (libzip numbers entries in that order).
bool ReadCentralRecord(RawArchive& raw, zip_uint64_t index, CentralRecord& record, std::uint64_t& directory) {
  std::uint64_t count = 0;
  if (!FindCentralDirectory(raw, directory, count) || index >= count) return false;
  std::uint64_t at = directory;
  std::string fixed, variable;
  for (zip_uint64_t i = 0;; ++i) {
    if (!raw.Read(at, 46, fixed) || Le32(Bytes(fixed)) != kCentralSignature) return false;
    const std::size_t name_length = Le16(Bytes(fixed, 28));
    const std::size_t extra_length = Le16(Bytes(fixed, 30));
    const std::size_t comment_length = Le16(Bytes(fixed, 32));
    if (i < index) {
      at += 46 + name_length + extra_length + comment_length;
      continue;
    }
    if (!raw.Read(at + 46, name_length + extra_length, variable)) return false;
    record.method = static_cast<std::uint16_t>(Le16(Bytes(fixed, 10)));
    record.crc = Le32(Bytes(fixed, 16));
    record.compressed = Le32(Bytes(fixed, 20));
    record.size = Le32(Bytes(fixed, 24));
    record.offset = Le32(Bytes(fixed, 42));
    record.name = variable.substr(0, name_length);
    std::string zip64;
    if (!ExtraFieldsFit(variable.substr(name_length), &zip64)) return false;
    // The ZIP64 record holds, in this order, the values the fixed part leaves at their maximum.
    std::size_t z = 0;
    for (std::uint64_t* value : {&record.size, &record.compressed, &record.offset}) {
      if (*value != kMax32) continue;
      if (zip64.size() < z + 8) return false;
      *value = Le64(Bytes(zip64, z));
      z += 8;
    }
    return true;
  }
}

struct HeldState {
  const platform::HeldFile& file;
  zip_uint64_t offset = 0;
  zip_error_t error;
};

zip_int64_t HeldFileCallback(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* state = static_cast<HeldState*>(user);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      state->offset = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      const std::size_t want = static_cast<std::size_t>(std::min<zip_uint64_t>(length, 1u << 30));
      try {
        const std::size_t n = state->file.ReadAt(state->offset, data, want);
        state->offset += n;
        return static_cast<zip_int64_t>(n);
      } catch (const platform::RuntimeError&) {
        zip_error_set(&state->error, ZIP_ER_READ, 0);
        return -1;
      }
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      if (length < sizeof(zip_stat_t)) {
        zip_error_set(&state->error, ZIP_ER_INVAL, 0);
        return -1;
      }
      auto* stat = static_cast<zip_stat_t*>(data);
      zip_stat_init(stat);
      stat->size = state->file.Size();
      stat->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_SEEK: {
      const zip_int64_t to =
          zip_source_seek_compute_offset(state->offset, state->file.Size(), data, length, &state->error);
      if (to < 0) return -1;
      state->offset = static_cast<zip_uint64_t>(to);
      return 0;
    }
    case ZIP_SOURCE_TELL:
      return static_cast<zip_int64_t>(state->offset);
    case ZIP_SOURCE_ACCEPT_EMPTY:
      return 0;  // an empty file is no archive (a damaged download), as for a file opened by name
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&state->error, data, length);
    case ZIP_SOURCE_FREE:
      zip_error_fini(&state->error);
      delete state;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                            ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_ACCEPT_EMPTY, -1);
    default:
      zip_error_set(&state->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

}  // namespace

zip_source_t* HeldFileSource(const platform::HeldFile& file, zip_error_t* error) {
  auto* state = new HeldState{file, 0, {}};
  zip_error_init(&state->error);
  zip_source_t* source = zip_source_function_create(HeldFileCallback, state, error);
  if (!source) {
    zip_error_fini(&state->error);
    delete state;
  }
  return source;
}

bool LocalHeaderAgrees(zip_t* archive, zip_source_t* file, zip_uint64_t index) {
  RawArchive raw(file);
  CentralRecord central;
  std::uint64_t directory = 0;
  if (!ReadCentralRecord(raw, index, central, directory)) return false;
  // The record read here must be the one libzip knows by that number.
  const char* known = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
  if (!known || central.name != known) return false;

  std::string local, variable;
  if (!raw.Read(central.offset, 30, local) || Le32(Bytes(local)) != kLocalSignature) return false;
  const std::size_t name_length = Le16(Bytes(local, 26));
  const std::size_t extra_length = Le16(Bytes(local, 28));
  if (!raw.Read(central.offset + 30, name_length + extra_length, variable)) return false;
  if (variable.substr(0, name_length) != central.name) return false;
  if (Le16(Bytes(local, 8)) != central.method) return false;
  std::string zip64;
  if (!ExtraFieldsFit(variable.substr(name_length), &zip64)) return false;

  const bool streamed = Le16(Bytes(local, 6)) & kDataDescriptorFlag;
  const std::uint32_t crc = Le32(Bytes(local, 14));
  std::uint64_t compressed = Le32(Bytes(local, 18));
  std::uint64_t size = Le32(Bytes(local, 22));
  if (compressed == kMax32 || size == kMax32) {
    // A local ZIP64 record holds both sizes, the full size first. A streamed entry may give its
    // sizes as all ones with no such record: both are left to its data descriptor.
    if (zip64.size() >= 16) {
      size = Le64(Bytes(zip64));
      compressed = Le64(Bytes(zip64, 8));
    } else if (streamed) {
      size = compressed = 0;
    } else {
      return false;
    }
  }
  // A streamed entry's header may leave each value to the data descriptor (zero); any value it
  // gives must be the central directory's.
  auto agrees = [&](std::uint64_t given, std::uint64_t known) { return given == known || (streamed && given == 0); };
  if (!agrees(crc, central.crc) || !agrees(compressed, central.compressed) || !agrees(size, central.size)) return false;
  // The entry's data lies between its local header and the central directory.
  const std::uint64_t data = central.offset + 30 + name_length + extra_length;
  if (data > directory || central.compressed > directory - data) return false;
  if (!streamed) return true;
  // The data descriptor after the data: an optional signature, the CRC, then both sizes in four
  // bytes each (eight in a ZIP64 archive). One of these readings must give the central values.
  const std::uint64_t after = data + central.compressed;
  std::string descriptor;
  if (!raw.Read(after, static_cast<std::size_t>(std::min<std::uint64_t>(directory - after, 24)), descriptor)) return false;
  for (std::size_t skip : {std::size_t{4}, std::size_t{0}}) {
    if (skip == 4 && (descriptor.size() < 4 || Le32(Bytes(descriptor)) != kDescriptorSignature)) continue;
    for (std::size_t width : {std::size_t{4}, std::size_t{8}}) {
      if (descriptor.size() < skip + 4 + 2 * width) continue;
      const unsigned char* d = Bytes(descriptor, skip);
      const std::uint64_t d_compressed = width == 4 ? Le32(d + 4) : Le64(d + 4);
      const std::uint64_t d_size = width == 4 ? Le32(d + 4 + width) : Le64(d + 4 + width);
      if (Le32(d) == central.crc && d_compressed == central.compressed && d_size == central.size) return true;
    }
  }
  return false;
}

EntryLookup FindEntry(zip_t* archive, const std::string& name) {
  EntryLookup found;
  zip_int64_t index = zip_name_locate(archive, name.c_str(), 0);
  if (index < 0) {
    platform::NameLookup lookup(name);
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
      const char* candidate = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
      if (candidate && lookup.Offer(candidate)) index = i;
    }
  }
  if (index < 0) return found;
  found.index = static_cast<zip_uint64_t>(index);
  found.name = zip_get_name(archive, found.index, 0);
  found.result = IsPlainFileEntry(archive, found.index) ? EntryLookup::Result::Found : EntryLookup::Result::NotAFile;
  return found;
}

int ReadEntry(zip_t* archive, zip_uint64_t index, const std::function<bool(const char*, std::size_t)>& sink) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive, index, 0, &stat) != 0) return zip_error_code_zip(zip_get_error(archive));
  std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive, index, 0));
  if (!entry) return zip_error_code_zip(zip_get_error(archive));
  // The headers' size is what the entry holds: one that inflates to more, or less, is damaged
  // whatever its CRC says, and is not read beyond that size.
  if (!(stat.valid & ZIP_STAT_SIZE)) return kEntryWrongSize;
  const zip_uint64_t declared = stat.size;
  zip_uint64_t total = 0;
  std::vector<char> buffer(kChunk);
  while (true) {
    const zip_uint64_t room = declared - total;
    // One byte past the declared size is enough to tell an entry that holds more. libzip checks
    // the CRC when a read reaches the end of the entry.
    const std::size_t want = static_cast<std::size_t>(std::min<zip_uint64_t>(buffer.size(), room + 1));
    const zip_int64_t n = zip_fread(entry.get(), buffer.data(), want);
    if (n < 0) return zip_error_code_zip(zip_file_get_error(entry.get()));
    if (n == 0) break;
    if (static_cast<zip_uint64_t>(n) > room) return kEntryWrongSize;
    total += static_cast<zip_uint64_t>(n);
    if (!sink(buffer.data(), static_cast<std::size_t>(n))) return kEntrySinkRefused;
  }
  if (total != declared) return kEntryWrongSize;
  return 0;
}

}  // namespace deploy
