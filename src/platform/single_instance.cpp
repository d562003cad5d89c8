// The single-instance key of a program identity, the same on every host.
#include <cstdio>

#include "platform/host.h"
#include "platform/text.h"

namespace platform::host {

std::string InstanceKeyName(const std::string& identity) {
  char name[32];
  std::snprintf(name, sizeof name, "instalar-%016llx", static_cast<unsigned long long>(Fnv1a(identity)));
  return name;
}

}  // namespace platform::host
