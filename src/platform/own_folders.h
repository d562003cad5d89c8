// Who may change a folder, and the folders the installer makes under a drive root for its own use
// (C:\Programas\Instalar and below: the registering batch files and the controls they register).
// The elevated installer runs what lies there, so nobody but the system and the administrators
// may change them.
#pragma once

#include <string>

namespace platform {

// True when someone besides the system and the administrators could change what the folder
// holds: its owner is another account (the one the installer runs as included: a split token
// shares it with the user's own programs), it has no access list, or an entry lets another
// account write, add, delete or change its rights. On Linux, where the installer runs with its
// user's rights: another user owns it or its group or others may write. Raises as HostPath does.
bool OthersMayChange(const std::string& windows_folder);

// Gives a folder the installer's own access list when others may change it: owner the
// Administrators group, full control for SYSTEM and Administrators, read and execute for users,
// nothing inherited (on Linux: the group's and others' write permission taken away). True when
// others could change it, so that what it held may be anyone's. Raises 75 when the system
// refuses the change.
bool MakeAdministratorsOnly(const std::string& windows_folder);

// True when a level of the path below its root (the last one included) is a link, a junction or
// a mount point: what lies there could change under the same name.
bool ThroughLink(const std::string& windows_path);

}  // namespace platform
