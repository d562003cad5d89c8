// The maker's files as libzip opens them. On Windows the tool's paths (command line, ANSI code
// page) reach libzip through its wide-character calls: libzip reads a narrow name as UTF-8 there,
// which would miss every folder or file with an accented name.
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
