#include "deploy/archive_entries.h"

#include <algorithm>
#include <memory>
#include <vector>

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

}  // namespace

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
