/*
 * Implements host_files.h where a path's c_str() is already narrow text: the typed text becomes
 * the path unchanged, and each libzip call gets that native string directly.
 */
#include "tools/paquete/host_files.h"

namespace paquete {

std::filesystem::path HostPath(const std::string& text) { return std::filesystem::path(text); }

zip_t* OpenArchive(const std::filesystem::path& path, int flags, int* error) {
  return zip_open(path.c_str(), flags, error);
}

zip_source_t* RawSource(const std::filesystem::path& path) {
  return zip_source_file_create(path.c_str(), 0, -1, nullptr);
}

zip_source_t* FileSource(zip_t* archive, const std::filesystem::path& path) {
  return zip_source_file(archive, path.c_str(), 0, -1);  // -1: to the end
}

}  // namespace paquete
