// The machine the install runs on, for the install log.
#include "platform/win32/native.h"

#include "platform/install_log.h"

namespace platform {

std::string HostDescription() {
  char name[MAX_COMPUTERNAME_LENGTH + 1] = "";
  DWORD size = sizeof name;
  GetComputerNameA(name, &size);
  return "Windows (equipo " + win32::FromAnsi(name) + ")";
}

}  // namespace platform
