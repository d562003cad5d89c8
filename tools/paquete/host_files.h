// The maker's files as libzip opens them. The tool's paths arrive in the host's narrow text (the
// ANSI code page on Windows); libzip's narrow calls read UTF-8 on Windows, so every name passes
// to them as UTF-8, or a folder or file with an accented name would be missed.
#pragma once

#include <zip.h>

#include <filesystem>
#include <string>

namespace paquete {

// A path the maker typed, as the host's file system names it.
std::filesystem::path HostPath(const std::string& text);

// zip_open on a host path: the same flags and error codes.
zip_t* OpenArchive(const std::filesystem::path& path, int flags, int* error);

// A source of its own on a host file, for reading its raw bytes; nullptr on failure.
zip_source_t* RawSource(const std::filesystem::path& path);

// A source reading a whole host file, for zip_file_add; nullptr on failure (the archive's error
// says why).
zip_source_t* FileSource(zip_t* archive, const std::filesystem::path& path);

}  // namespace paquete
