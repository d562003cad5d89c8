// Windows reads and sets the folders' owners and access lists. Wine stores and reads back what is
// set without enforcing it, and shows a folder nobody set anything on as its running account's.
#include "platform/own_folders.h"

#include "platform/win32/native.h"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "platform/errors.h"
#include "platform/windows_path.h"

namespace platform {
namespace {

// SYSTEM and Administrators full control, users read and execute, nothing inherited.
constexpr const char* kOwnFolderAccess = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

constexpr DWORD kChangingRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_DELETE_CHILD |
                                  FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                  GENERIC_ALL;

bool IsTrusted(PSID sid) {
  return sid && (IsWellKnownSid(sid, WinLocalSystemSid) || IsWellKnownSid(sid, WinBuiltinAdministratorsSid));
}

// CREATOR OWNER's entries reach only what the owner makes, and only the trusted can make anything.
bool IsCreatorOwner(PSID sid) { return sid && IsWellKnownSid(sid, WinCreatorOwnerSid); }

}  // namespace

bool OthersMayChange(const std::string& windows_folder) {
  const std::string native = win32::Resolve(windows_folder).path;
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoA(native.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                            &owner, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
    Raise(kErrPathFileAccess);
  bool others = !IsTrusted(owner) || !dacl;
  for (DWORD i = 0; dacl && i < dacl->AceCount && !others; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) {
      others = true;
      break;
    }
    const auto* header = static_cast<ACE_HEADER*>(ace);
    if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;  // a denial gives nobody anything
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
      others = true;  // an entry this check does not read is not trusted
      break;
    }
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    if ((allowed->Mask & kChangingRights) && !IsTrusted(sid) && !IsCreatorOwner(sid)) others = true;
  }
  LocalFree(descriptor);
  return others;
}

bool MakeAdministratorsOnly(const std::string& windows_folder) {
  if (!OthersMayChange(windows_folder)) return false;
  const std::string native = win32::Resolve(windows_folder).path;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(kOwnFolderAccess, SDDL_REVISION_1, &descriptor, nullptr))
    Raise(kErrPathFileAccess);
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
  BYTE administrators[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof administrators;
  CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size);
  std::vector<char> path(native.begin(), native.end());
  path.push_back('\0');
  DWORD result = SetNamedSecurityInfoA(path.data(), SE_FILE_OBJECT,
                                       OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                           PROTECTED_DACL_SECURITY_INFORMATION,
                                       administrators, nullptr, dacl, nullptr);
  LocalFree(descriptor);
  if (result != ERROR_SUCCESS) Raise(kErrPathFileAccess);
  // A system that takes the list without keeping it (Wine on a file system without extended
  // attributes) leaves the folder as it was: the caller still treats what it holds as anyone's.
  return true;
}

bool ThroughLink(const std::string& windows_path) {
  const std::vector<WindowsPath> chain = WindowsPath(windows_path).chain();
  for (std::size_t i = 1; i < chain.size(); ++i) {
    const DWORD attributes = GetFileAttributesA(win32::Resolve(chain[i].text()).path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;  // missing from here on
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
  }
  return false;
}

}  // namespace platform
