// SHA-256 digests by the host's own cryptography: Windows' BCrypt, and on Linux the OpenSSL
// library that libcurl already brings. The installer checks with them that the archive and
// Setup.lst beside it are the ones its build was made for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(const void* data, std::size_t size);
  // The digest of everything given, as 64 lower-case hexadecimal digits. Call once.
  std::string HexDigest();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The digest of a whole file (a Windows path). `progress`, when given, is told the bytes read so
// far and the file's size after every piece. Raises like ReadFileInPieces.
std::string Sha256OfFile(const std::string& path,
                         const std::function<void(std::uint64_t done, std::uint64_t total)>& progress = {});

class HeldFile;
// The same through a held file, up to the size it had when opened: what is read later through
// the same file is what was checked.
std::string Sha256OfFile(const HeldFile& file,
                         const std::function<void(std::uint64_t done, std::uint64_t total)>& progress = {});
// The digest of bytes in memory.
std::string Sha256OfBytes(std::string_view bytes);

// True for a digest as this build takes it: 64 hexadecimal digits.
bool IsSha256Text(const std::string& text);

}  // namespace platform
