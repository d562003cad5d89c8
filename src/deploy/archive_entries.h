// How an entry of a package archive is found and read. The installer extracts by these rules and
// the maker's package tool checks archives by the same ones, so that an archive the tool passes
// is one the installer can install.
#pragma once

#include <zip.h>

#include <cstddef>
#include <functional>
#include <string>

namespace platform {
class HeldFile;
}

namespace deploy {

// A libzip source that reads the archive through a file the caller holds open (and keeps open
// while the source lives): what the installer extracts is read from the very file it checked.
// Nothing (with `error` set) when it cannot be made.
zip_source_t* HeldFileSource(const platform::HeldFile& file, zip_error_t* error);

struct EntryLookup {
  enum class Result { Found, Missing, NotAFile };
  Result result = Result::Missing;
  zip_uint64_t index = 0;  // the entry found (also when it is not a file)
  std::string name;        // its name as stored
};

// The entry a plain file name finds: the name as spelt, otherwise the first in byte order among
// the names that differ from it only in letter case (platform::NameLookup). An entry found that
// is a folder or a link is NotAFile: such entries are never extracted.
EntryLookup FindEntry(zip_t* archive, const std::string& name);

// True when the local header of the entry agrees with its record in the central directory: the
// local header's signature, the same name bytes, compression method, CRC and sizes, extra fields
// whose lengths add up to the extra area, and data that ends before the central directory. A
// streamed entry (a data descriptor after its data) may leave any of CRC and sizes to the
// descriptor (zero, or sizes of all ones with or without a ZIP64 record of zeros); its descriptor
// must then give the central directory's values. An entry
// whose headers disagree is damaged: which of the two a reader believes decides what it writes.
// `file` is a second source on the same archive file, not open; the check opens, reads and
// closes it (the caller frees it).
bool LocalHeaderAgrees(zip_t* archive, zip_source_t* file, zip_uint64_t index);

constexpr int kEntrySinkRefused = -1;
constexpr int kEntryWrongSize = -2;

// Reads an entry to its end and hands its bytes to `sink` in order. Returns 0 when the whole
// entry was read, its CRC good and its length the one its headers declare; otherwise
// kEntryWrongSize for any other length (noticed as soon as the data runs past the declared one,
// and for headers that declare none), kEntrySinkRefused when the sink refused the bytes, or the
// libzip error code.
int ReadEntry(zip_t* archive, zip_uint64_t index, const std::function<bool(const char*, std::size_t)>& sink);

}  // namespace deploy
