// The machine the install runs on, for the install log: the Linux host and its Wine prefix.
#include <sys/utsname.h>

#include "platform/environment.h"
#include "platform/install_log.h"

namespace platform {

std::string HostDescription() {
  utsname name{};
  uname(&name);
  return std::string("Linux ") + name.release + " (" + name.nodename + "), máquina Wine en " + PrefixFolder();
}

}  // namespace platform
