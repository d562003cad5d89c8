// The file services that are the same on both hosts, built on each host's own calls.
#include "platform/files.h"

#include <vector>

namespace platform {

std::string ReadFileBytes(const std::string& path) {
  std::string content;
  ReadFileInPieces(path, [&content](const char* bytes, std::size_t size, std::uint64_t, std::uint64_t) {
    content.append(bytes, size);
  });
  return content;
}

void HeldFile::ReadInPieces(const std::function<void(const char*, std::size_t, std::uint64_t, std::uint64_t)>&
                                piece) const {
  const std::uint64_t total = Size();
  std::vector<char> buffer(1 << 20);
  std::uint64_t done = 0;
  while (done < total) {
    const std::size_t n = ReadAt(done, buffer.data(), buffer.size());
    if (n == 0) break;  // shorter than when it was opened
    done += n;
    piece(buffer.data(), n, done, total);
  }
}

std::string HeldFile::ReadAll() const {
  std::string content;
  ReadInPieces([&content](const char* bytes, std::size_t size, std::uint64_t, std::uint64_t) {
    content.append(bytes, size);
  });
  return content;
}

}  // namespace platform
