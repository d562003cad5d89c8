// Windows paths on the machine being updated. Every path the installer handles is a Windows path
// text ("C:\Programas\Vimo\MtrBDD"); only the platform layer turns it into a host path.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// The host path of a Windows path. Drive letters are resolved through the machine's drive
// table, network paths ("\\server\share\...") through its network table
// (dosdevices/unc/<server>/<share>, as Wine keeps it); each existing component is matched without
// regard to letter case (the exact spelling first, else the first in byte order), missing ones
// keep the spelling given. The path's own ".." stops at the drive root (the share for a network
// path); links are followed wherever they lead, as Wine follows them, except a link that is the
// last name, which stays itself. A root-relative path ("\\Temp") is taken on the current drive
// (C:). Raises 52 for a name with a character Windows forbids and for a network server or share
// the machine does not reach, 68 for a drive the machine does not have and 71 for a drive that
// is not ready.
std::string HostPath(const std::string& windows_path);

// The name a library's narrow file calls (fopen, open) take for a Windows path: the host path
// on Linux; on Windows the native path in the machine's ANSI code page, which those calls read.
// Raises as HostPath does.
std::string LibraryPath(const std::string& windows_path);

struct Drive {
  char letter;  // upper case
  bool ready;   // false for a drive whose medium is missing
};

// The drives of the machine, in letter order.
std::vector<Drive> Drives();

// The Windows path under which the machine sees a host path: the drive whose target holds it
// (the longest such target when drives overlap, as z: over / does), or nothing when no drive
// reaches it. The drive root is "X:\"; other folders have no trailing backslash.
std::optional<std::string> HostToWindowsPath(const std::string& host_path);

// A host path typed on the command line (the host's narrow text: the ANSI code page on Windows)
// as UTF-8, the text libzip's narrow file calls read on both hosts.
std::string CommandLinePath(const std::string& typed);

}  // namespace platform
