// The journal's disk work that Windows does its own way: reparse points are redirections, and
// the journals' folder is the machine's (common application data), created so that only the
// system and administrators can change it, and checked for that before each use.
#include "platform/win32/native.h"

#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/errors.h"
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

// Where the installer writes down the folders it made itself whose owner it could not set to the
// administrators (Wine gives every file the running account); only administrators write there.
constexpr const char* kOwnFoldersKey = "SOFTWARE\\Corvena\\Instalar\\Carpetas";

// Every right that changes a folder, its entries or its security.
constexpr DWORD kWritingRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                                 FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL |
                                 MAXIMUM_ALLOWED | ACCESS_SYSTEM_SECURITY;

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) { return sid && IsWellKnownSid(sid, type); }

bool SystemOrAdministrators(PSID sid) {
  return IsWellKnown(sid, WinLocalSystemSid) || IsWellKnown(sid, WinBuiltinAdministratorsSid);
}

// The account this program runs as. Under a split token a program of the user's, at medium
// integrity, runs as the same account: it never counts as an administrator here.
std::vector<BYTE> RunningAccount() {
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

bool IsAccount(PSID sid, const std::vector<BYTE>& account) {
  return sid && !account.empty() && EqualSid(sid, const_cast<BYTE*>(account.data()));
}

// The folder's identity (volume and file number): what the installer wrote down when it made it.
std::string IdentityOf(HANDLE folder) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(folder, &information)) return {};
  char text[64];
  std::snprintf(text, sizeof text, "%08lx-%08lx%08lx", static_cast<unsigned long>(information.dwVolumeSerialNumber),
                static_cast<unsigned long>(information.nFileIndexHigh),
                static_cast<unsigned long>(information.nFileIndexLow));
  return text;
}

std::string OwnFolderValueName(const std::string& native) {
  std::string name = native;
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// True when the installer wrote down that it made this very folder.
bool MadeByTheInstaller(const std::string& native, HANDLE folder) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kOwnFoldersKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
    return false;
  char value[64] = "";
  DWORD size = sizeof value - 1, type = 0;
  const bool read = RegQueryValueExA(key, OwnFolderValueName(native).c_str(), nullptr, &type,
                                     reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
                    type == REG_SZ;
  RegCloseKey(key);
  const std::string identity = IdentityOf(folder);
  return read && !identity.empty() && identity == std::string(value, strnlen(value, size));
}

void WriteDownOwnFolder(const std::string& native) {
  UniqueHandle folder(CreateFileA(native.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (folder.get() == INVALID_HANDLE_VALUE) return;
  const std::string identity = IdentityOf(folder.get());
  HKEY key = nullptr;
  if (identity.empty() || RegCreateKeyExA(HKEY_LOCAL_MACHINE, kOwnFoldersKey, 0, nullptr, 0,
                                          KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  RegSetValueExA(key, OwnFolderValueName(native).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(identity.c_str()),
                 static_cast<DWORD>(identity.size() + 1));
  RegCloseKey(key);
}

// Why the opened folder must not be trusted; empty when its owner and everyone who may change it
// are the system or the administrators (or, for a folder the installer wrote down as its own, the
// account that made it).
std::string RefusalOf(const std::string& native, HANDLE folder) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(folder, &information)) return "no se puede leer";
  if (!(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return "es un enlace o no es una carpeta";
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                      nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
    return "no se puede leer su seguridad";
  std::vector<BYTE> account;
  if (IsAccount(owner, RunningAccount()) && MadeByTheInstaller(native, folder)) account = RunningAccount();
  std::string refusal;
  if (!SystemOrAdministrators(owner) && !IsAccount(owner, account)) {
    refusal = "su propietario no es Administradores ni el sistema";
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
      if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
        refusal = "tiene permisos que no se pueden comprobar";
        break;
      }
      const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
      if (header->AceFlags & INHERIT_ONLY_ACE) continue;  // for what is made inside, not the folder
      PSID sid = const_cast<DWORD*>(&allowed->SidStart);
      if ((allowed->Mask & kWritingRights) && !SystemOrAdministrators(sid) && !IsAccount(sid, account))
        refusal = "otros que no son Administradores ni el sistema pueden cambiarla";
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

std::string FolderRefusal(const std::string& native) {
  // Opened without following a link: what is checked is the folder the name holds.
  UniqueHandle folder(CreateFileA(native.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (folder.get() == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? "" : "no se puede leer";
  }
  return RefusalOf(native, folder.get());
}

void MakeOwnFolder(const std::string& native) {
  // The owner and the access list are given, not left to the token's defaults.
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
    security.lpSecurityDescriptor = descriptor;
    made = CreateDirectoryA(native.c_str(), &security);
    error = made ? 0 : GetLastError();
    LocalFree(descriptor);
  }
  if (!made && error != ERROR_ALREADY_EXISTS) RaiseFor(error);
  if (made) {
    // Made, it lasts in ProgramData before a journal is put into it.
    host_files::FlushFolder(win32::ParentOf(native));
    WriteDownOwnFolder(native);
  }
}

bool MoveFolderAside(const std::string& native, const std::string& aside_native) {
  // A link is moved itself, never followed; an existing name is never replaced.
  return MoveFileExA(native.c_str(), aside_native.c_str(), 0) != 0;
}

}  // namespace journal_host
}  // namespace platform
