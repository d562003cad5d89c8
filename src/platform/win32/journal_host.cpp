// The journal's disk work that Windows does its own way: reparse points are redirections, and
// the journals' folder is the machine's (common application data), created so that only the
// system and administrators can change it, and checked for that before each use.
#include "platform/win32/native.h"

#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/errors.h"
#include "platform/install_log.h"
#include "platform/journal_host.h"
#include "platform/windows_path.h"

namespace platform {
namespace journal_host {
namespace {

using win32::UniqueHandle;

constexpr DWORD kKnownAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

[[noreturn]] void RaiseFor(DWORD error) { Raise(win32::RunTimeErrorOf(error, kErrPermissionDenied)); }

// Only the system and the administrators, nothing inherited from the parent: what the trusted
// installers keep their rollback records in.
constexpr const char* kJournalFolderSecurity = "O:BAG:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
constexpr const char* kJournalFolderAccess = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) { return sid && IsWellKnownSid(sid, type); }

// The account this program runs as, when it acts as an administrator (the elevated installer);
// empty otherwise. Wine keeps no owner or access list of its own: it shows every file of the
// prefix as owned by the prefix's only user (an administrator) with that user's and the system's
// access, and no access for others where the file's mode gives none.
std::vector<BYTE> AdministratorAccount() {
  BYTE administrators[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof administrators;
  BOOL member = FALSE;
  if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size) ||
      !CheckTokenMembership(nullptr, administrators, &member) || !member)
    return {};
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  UniqueHandle held(token);
  std::vector<BYTE> user(256);
  DWORD length = 0;
  if (!GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()), &length)) return {};
  PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
  std::vector<BYTE> account(GetLengthSid(sid));
  CopySid(static_cast<DWORD>(account.size()), account.data(), sid);
  return account;
}

// The system, the administrators, and the administrator this program runs as.
bool MayChangeJournals(PSID sid, const std::vector<BYTE>& account) {
  return IsWellKnown(sid, WinLocalSystemSid) || IsWellKnown(sid, WinBuiltinAdministratorsSid) ||
         (sid && !account.empty() && EqualSid(sid, const_cast<BYTE*>(account.data())));
}

// Why the journals' folder must not be used; empty when only the system and administrators can
// change it and it leads nowhere else.
std::string FolderRefusal(const std::string& native) {
  const DWORD attributes = GetFileAttributesA(native.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return "no se puede leer";
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return "es un enlace o no es una carpeta";
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoA(native.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                            &owner, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
    return "no se puede leer su seguridad";
  const std::vector<BYTE> account = AdministratorAccount();
  std::string refusal;
  if (!MayChangeJournals(owner, account)) {
    refusal = "su propietario no es Administradores";
  } else if (!dacl) {
    refusal = "no tiene lista de permisos: todos pueden cambiarla";
  } else {
    for (DWORD i = 0; i < dacl->AceCount && refusal.empty(); ++i) {
      void* ace = nullptr;
      if (!GetAce(dacl, i, &ace)) {
        refusal = "sus permisos no se pueden leer";
        break;
      }
      const auto* header = static_cast<ACE_HEADER*>(ace);
      if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;  // a denial gives nobody anything
      // Nothing inherited (what the parent gives its users must not reach the journals), and
      // nothing for anyone else, not even reading.
      if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERITED_ACE) ||
          !MayChangeJournals(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart, account))
        refusal = "tiene permisos que no son de Administradores ni del sistema";
    }
  }
  LocalFree(descriptor);
  return refusal;
}


}  // namespace

bool Redirected(const std::string& root_native, const std::string& native) {
  if (native.size() < root_native.size() || _strnicmp(native.c_str(), root_native.c_str(), root_native.size()) != 0)
    return true;
  // The root and each folder below it down to the path's own folder; a missing one ends the
  // walk. Junctions, links and mount points are all reparse points.
  std::size_t root_length = root_native.size();
  while (root_length > 3 && root_native[root_length - 1] == '\\') --root_length;
  const std::vector<WindowsPath> chain = WindowsPath(native).chain();
  for (std::size_t i = 0; i < chain.size(); ++i) {
    const std::string& folder = chain[i].text();
    if (folder.size() < root_length) continue;                          // above the root
    if (i + 1 == chain.size() && folder.size() > root_length) break;  // the path itself
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
  }
  return false;
}

std::string AttributesOf(const std::string& native) {
  const DWORD attributes = GetFileAttributesA(native.c_str());
  return std::to_string(attributes == INVALID_FILE_ATTRIBUTES ? 0 : (attributes & kKnownAttributes));
}

void ApplyAttributes(const std::string& native, const std::string& attributes) {
  const DWORD value = static_cast<DWORD>(std::strtoul(attributes.c_str(), nullptr, 10)) & kKnownAttributes;
  SetFileAttributesA(native.c_str(), value ? value : FILE_ATTRIBUTE_NORMAL);
}

bool RestoreBackup(const std::string& native, const std::string& backup_native) {
  // A read-only file put there by the install would refuse the rename; one in use refuses it
  // with a sharing violation, and stays as it is.
  SetFileAttributesA(native.c_str(), FILE_ATTRIBUTE_NORMAL);
  return host_files::MoveOver(backup_native, native);
}

bool RemoveFile(const std::string& native) {
  SetFileAttributesA(native.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (DeleteFileA(native.c_str())) return true;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}


void DiscardBackup(const std::string& backup_native) {
  if (DeleteFileA(backup_native.c_str())) return;
  // A read-only backup of its own (a copy, or a link whose other name is gone) is cleared first;
  // a link that still shares its file with a product file keeps that file's attributes.
  UniqueHandle file(CreateFileA(backup_native.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                nullptr));
  BY_HANDLE_FILE_INFORMATION information;
  if (file.get() == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file.get(), &information) ||
      information.nNumberOfLinks > 1)
    return;
  file.reset();
  SetFileAttributesA(backup_native.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(backup_native.c_str());
}

std::string MachineDataFolder() {
  char folder[MAX_PATH] = "";
  if (SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)))
    return win32::FromAnsi(folder);
  Raise(kErrPathNotFound);
}

std::vector<std::string> UserDataFolders() {
  char folder[MAX_PATH] = "";
  if (SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)))
    return {win32::FromAnsi(folder)};
  return {};
}

std::string JournalFolderRefusal() {
  const std::string native = NativeOf(JournalFolderWindows());
  if (GetFileAttributesA(native.c_str()) == INVALID_FILE_ATTRIBUTES &&
      (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND))
    return {};  // made as it must be when first needed
  return FolderRefusal(native);
}

std::string JournalFolderNative() {
  const std::string native = NativeOf(JournalFolderWindows());
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(kJournalFolderSecurity, SDDL_REVISION_1, &descriptor,
                                                            nullptr))
    RaiseFor(GetLastError());
  SECURITY_ATTRIBUTES security{sizeof security, descriptor, FALSE};
  bool made = CreateDirectoryA(native.c_str(), &security);
  DWORD error = made ? 0 : GetLastError();
  LocalFree(descriptor);
  if (!made && error == ERROR_INVALID_OWNER &&
      ConvertStringSecurityDescriptorToSecurityDescriptorA(kJournalFolderAccess, SDDL_REVISION_1, &descriptor, nullptr)) {
    // A token that cannot give Administrators the folder: its own account owns it (and the check
    // below lets only an administrator's account pass).
    security.lpSecurityDescriptor = descriptor;
    made = CreateDirectoryA(native.c_str(), &security);
    error = made ? 0 : GetLastError();
    LocalFree(descriptor);
  }
  if (!made && error != ERROR_ALREADY_EXISTS) RaiseFor(error);
  // Made, it lasts in ProgramData before a journal is put into it.
  if (made) host_files::FlushFolder(win32::ParentOf(native));
  const std::string refusal = FolderRefusal(native);
  if (!refusal.empty()) {
    LogEvent("diario: la carpeta " + JournalFolderWindows() + " no es segura (" + refusal + ")");
    Raise(kErrPathFileAccess);
  }
  return native;
}

}  // namespace journal_host
}  // namespace platform
