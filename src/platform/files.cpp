// The file services that are the same on both hosts, built on each host's own calls.
#include "platform/files.h"

namespace platform {

std::string ReadFileBytes(const std::string& path) {
  std::string content;
  ReadFileInPieces(path, [&content](const char* bytes, std::size_t size, std::uint64_t, std::uint64_t) {
    content.append(bytes, size);
  });
  return content;
}

}  // namespace platform
