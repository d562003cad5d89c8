/*
 * Computes SHA-256 digests of a file named by path, of a held file, or of bytes in memory. Each
 * one feeds every piece into a single Sha256 and asks for its hex digest once, at the end. File
 * reads update the digest before reporting progress. IsSha256Text checks only the shape of a
 * digest text.
 */
#include "platform/digest.h"

#include "platform/files.h"

namespace platform {

std::string Sha256OfFile(const std::string& path, const std::function<void(std::uint64_t, std::uint64_t)>& progress) {
  Sha256 digest;
  ReadFileInPieces(path, [&](const char* data, std::size_t size, std::uint64_t done, std::uint64_t total) {
    digest.Update(data, size);
    if (progress) progress(done, total);
  });
  return digest.HexDigest();
}

std::string Sha256OfFile(const HeldFile& file, const std::function<void(std::uint64_t, std::uint64_t)>& progress) {
  Sha256 digest;
  file.ReadInPieces([&](const char* data, std::size_t size, std::uint64_t done, std::uint64_t total) {
    digest.Update(data, size);
    if (progress) progress(done, total);
  });
  return digest.HexDigest();
}

std::string Sha256OfBytes(std::string_view bytes) {
  Sha256 digest;
  digest.Update(bytes.data(), bytes.size());
  return digest.HexDigest();
}

// Upper-case digits pass too, though HexDigest writes lower-case; a 63- or 65-character text fails
// on its size before any digit is looked at.
bool IsSha256Text(const std::string& text) {
  return text.size() == 64 && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

}  // namespace platform
