/*
 * Implements host_files.h with wide strings. Typed text is decoded from the ANSI code page into
 * UTF-16, and libzip's win32w sources open each file by that wide name, so no narrow conversion
 * can lose characters.
 */
#include <windows.h>

#include "tools/paquete/host_files.h"

namespace paquete {

std::filesystem::path HostPath(const std::string& text) {
  if (text.empty()) return {};
  // The first call measures the UTF-16 length and the second fills the buffer; empty text returned
  // earlier, so no zero-length conversion is attempted.
  const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return std::filesystem::path(wide);
}

zip_t* OpenArchive(const std::filesystem::path& path, int flags, int* error) {
  zip_error_t reason;
  zip_error_init(&reason);
  zip_source_t* source = zip_source_win32w_create(path.c_str(), 0, -1, &reason);
  // zip_open_from_source takes ownership of the source only on success. On failure it is freed
  // here, and the reason is reduced to the libzip code that zip_open would report.
  zip_t* archive = source ? zip_open_from_source(source, flags, &reason) : nullptr;
  if (archive == nullptr) {
    if (source) zip_source_free(source);
    if (error) *error = zip_error_code_zip(&reason);
  }
  zip_error_fini(&reason);
  return archive;
}

zip_source_t* RawSource(const std::filesystem::path& path) {
  return zip_source_win32w_create(path.c_str(), 0, -1, nullptr);
}

zip_source_t* FileSource(zip_t* archive, const std::filesystem::path& path) {
  return zip_source_win32w(archive, path.c_str(), 0, -1);  // -1: to the end
}

}  // namespace paquete
