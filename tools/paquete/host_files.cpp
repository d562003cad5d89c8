/*
 * Implements the host_files.h functions by passing the UTF-8 bytes of each path to libzip's narrow
 * calls. HostPath turns typed text into a path through platform::CommandLinePath and reads the
 * result as UTF-8.
 */
#include "tools/paquete/host_files.h"

#include "platform/paths.h"

namespace paquete {
namespace {

// u8string yields the path's UTF-8 bytes, and copying them into a std::string lets them go where
// libzip takes const char*.
std::string Utf8Name(const std::filesystem::path& path) {
  const std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
}

}  // namespace

std::filesystem::path HostPath(const std::string& text) {
  const std::string utf8 = platform::CommandLinePath(text);
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

zip_t* OpenArchive(const std::filesystem::path& path, int flags, int* error) {
  return zip_open(Utf8Name(path).c_str(), flags, error);
}

zip_source_t* RawSource(const std::filesystem::path& path) {
  return zip_source_file_create(Utf8Name(path).c_str(), 0, -1, nullptr);
}

zip_source_t* FileSource(zip_t* archive, const std::filesystem::path& path) {
  return zip_source_file(archive, Utf8Name(path).c_str(), 0, -1);  // -1: to the end
}

}  // namespace paquete
