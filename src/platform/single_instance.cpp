// The single-instance key of a program identity, the same on every host.
#include <cstdint>
#include <cstdio>

#include "platform/host.h"

namespace platform::host {
namespace {

std::uint64_t Fnv1a(const std::string& text) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

}  // namespace

std::string InstanceKeyName(const std::string& identity) {
  char name[32];
  std::snprintf(name, sizeof name, "instalar-%016llx", static_cast<unsigned long long>(Fnv1a(identity)));
  return name;
}

}  // namespace platform::host
