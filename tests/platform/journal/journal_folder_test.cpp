// The journals' folder is the machine's: made so that only the system and the administrators can
// change it, and checked before every use. A folder that anyone else could have written, or that
// leads elsewhere, is set aside whole: nothing in it is read or undone, and a new one is made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/journal.h"
#include "platform/journal_host.h"
#include "platform/test_hooks.h"
#include "release.h"

#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#else
#include <filesystem>
#endif

namespace {

using deploytest::Release;

const std::string kFolder = Release::kFolder;
const std::string kJournal = "0123456789abcdef.diario";
const std::string kLine = "INSTALAR-DIARIO 1\t\t\tC:\\Programas\\Vimo\nN\t\t\tC:\\Programas\\Vimo\\VIEJO.TXT\n";

// A refused folder: one result that says why and where it went; the journal in it neither read
// nor undone, and kept where it lay; an install goes on with a new folder of its own.
void ExpectSetAside(Release& r, const std::string& journal) {
  const auto undone = platform::UndoAbandonedJournals();
  ASSERT_EQ(undone.size(), 1u);
  EXPECT_NE(undone[0].folder_refused.find(platform::JournalFolder()), std::string::npos) << undone[0].folder_refused;
  EXPECT_EQ(undone[0].folder_set_aside, platform::JournalFolder() + ".apartada");
  EXPECT_TRUE(r.machine.Exists(kFolder + "\\VIEJO.TXT"));
  EXPECT_TRUE(r.machine.Exists(journal));
  EXPECT_FALSE(r.machine.Exists(platform::JournalFolder())) << "moved, not emptied";
  platform::BeginJournal(kFolder);
  r.Install();
  EXPECT_TRUE(platform::JournalPending());
  EXPECT_EQ(r.Journals().size(), 1u);
  EXPECT_TRUE(platform::journal_host::JournalFolderRefusal().empty());
  platform::CompleteJournal();
}

#ifdef _WIN32

// Wine keeps no owner or access list of a file's own: it shows each file of the prefix as owned by
// the prefix's only user (an administrator), with that user's and the system's access, and
// access for everyone where the file's mode gives others any.
bool UnderWine() { return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

std::vector<BYTE> ThisUser() {
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  std::vector<BYTE> user(256);
  DWORD length = 0;
  GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()), &length);
  CloseHandle(token);
  PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
  return std::vector<BYTE>(static_cast<BYTE*>(sid), static_cast<BYTE*>(sid) + GetLengthSid(sid));
}

struct Descriptor {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  explicit Descriptor(const std::string& path) {
    EXPECT_EQ(GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                    &owner, nullptr, &dacl, nullptr, &sd),
              static_cast<DWORD>(ERROR_SUCCESS));
  }
  ~Descriptor() { LocalFree(sd); }
};

// Giving a folder an owner other than oneself takes the restore privilege (administrators have it).
void MayGiveOwnership() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) return;
  TOKEN_PRIVILEGES privileges{1, {{{0, 0}, SE_PRIVILEGE_ENABLED}}};
  if (LookupPrivilegeValueA(nullptr, "SeRestorePrivilege", &privileges.Privileges[0].Luid))
    AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
  CloseHandle(token);
}

// The folder as another program made it, with the security descriptor given as text (none: the
// parent's, as most programs make their folders).
void MakeFolderAs(const std::string& path, const char* sddl) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (sddl) {
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &sd, nullptr));
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, sd, FALSE};
  MayGiveOwnership();
  const BOOL made = CreateDirectoryA(path.c_str(), sddl ? &attributes : nullptr);
  LocalFree(sd);
  ASSERT_TRUE(made) << GetLastError();
}

// A folder of the test's own beside the machine's: tests running meanwhile keep theirs.
std::string OwnFolder() {
  platform::Hooks().journal_folder = "C:\\ProgramData\\InstalarPrueba" + std::to_string(GetCurrentProcessId());
  return platform::journal_host::NativeOf(platform::JournalFolder());
}

std::string SidText(const std::vector<BYTE>& sid) {
  char* text = nullptr;
  ConvertSidToStringSidA(const_cast<BYTE*>(sid.data()), &text);
  std::string result = text ? text : "";
  LocalFree(text);
  return result;
}

class JournalFolder : public ::testing::Test {
 protected:
  JournalFolder() : native(OwnFolder()) { RemoveFolder(); }
  ~JournalFolder() override {
    RemoveFolder();
    platform::Hooks().journal_folder = "";
  }
  void RemoveFolder() {
    for (const std::string& folder : {native, native + ".apartada"}) {
      for (const std::string& file : {folder + "\\" + kJournal, folder + "\\Programas"}) {
        DeleteFileA(file.c_str());
        RemoveDirectoryA(file.c_str());
      }
      RemoveDirectoryA(folder.c_str());
    }
    // The machine's note of a folder the installer made goes with that folder (a new folder may
    // get the same file number on Wine's file systems).
    std::string name = native;
    for (char& c : name) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvena\\Instalar\\Carpetas", name.c_str());
  }
  const std::string native;
};

TEST_F(JournalFolder, IsMadeForTheSystemAndTheAdministratorsOnly) {
  Release r;
  platform::journal_host::JournalFolderNative();
  Descriptor d(native);
  ASSERT_NE(d.sd, nullptr);
  const bool wine = UnderWine();
  std::vector<BYTE> user = ThisUser();
  auto administrators = [&](PSID sid) {
    return wine ? EqualSid(sid, user.data()) != FALSE : IsWellKnownSid(sid, WinBuiltinAdministratorsSid) != FALSE;
  };
  EXPECT_TRUE(administrators(d.owner));
  if (!wine) {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(d.sd, &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED) << "nothing inherited";
  }
  ASSERT_NE(d.dacl, nullptr);
  ASSERT_EQ(d.dacl->AceCount, 2u) << "the system and the administrators, nobody else";
  bool system = false, admins = false;
  for (DWORD i = 0; i < d.dacl->AceCount; ++i) {
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(d.dacl, i, &ace));
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(allowed->Header.AceFlags & INHERITED_ACE, 0);
    EXPECT_EQ(allowed->Mask & FILE_ALL_ACCESS, static_cast<DWORD>(FILE_ALL_ACCESS));
    PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    system |= IsWellKnownSid(sid, WinLocalSystemSid) != FALSE;
    admins |= administrators(sid);
  }
  EXPECT_TRUE(system);
  EXPECT_TRUE(admins);
  // An install records there, and a good one leaves nothing.
  platform::BeginJournal(kFolder);
  r.Install();
  EXPECT_EQ(r.Journals().size(), 1u);
  platform::CompleteJournal();
  EXPECT_TRUE(r.Journals().empty());
}

TEST_F(JournalFolder, MadeByAnyoneElseIsSetAsideWithNothingInItUndone) {
  // The account this program runs as is a user's own too (a split token): a folder it owns or may
  // change, made before the installer made its own, is not trusted.
  const std::string account = SidText(ThisUser());
  const std::string by_account = "O:" + account + "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;" + account + ")";
  const struct {
    const char* label;
    std::string sddl;
    bool wine_keeps;  // Wine can make such a folder (it keeps only what the file's mode holds)
  } cases[] = {
      {"made as programs make their folders", "", true},
      {"made by the running account for itself", by_account, true},
      {"writable by everyone", "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;WD)", true},
      {"owned by the users", "O:BUD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", false},
      {"writable by the users", "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (UnderWine() && !c.wine_keeps) continue;
    RemoveFolder();
    Release r;
    MakeFolderAs(native, c.sddl.empty() ? nullptr : c.sddl.c_str());
    r.machine.WriteFile(platform::JournalFolder() + "\\" + kJournal, kLine);
    ExpectSetAside(r, platform::JournalFolder() + ".apartada\\" + kJournal);
  }
}

TEST_F(JournalFolder, ItsProgramsFolderIsCheckedOnItsOwn) {
  Release r;
  platform::journal_host::JournalFolderNative();
  const std::string account = SidText(ThisUser());
  MakeFolderAs(native + "\\Programas", ("O:" + account + "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;" + account + ")").c_str());
  const std::string planted = platform::JournalFolder() + "\\Programas\\Registra.bat";
  r.machine.WriteFile(planted, "plantado");
  EXPECT_EQ(platform::PackageProgramsFolder(), platform::JournalFolder() + "\\Programas");
  EXPECT_FALSE(r.machine.Exists(planted)) << "what others could have placed is not among the installer's programs";
  EXPECT_TRUE(r.machine.Exists(platform::JournalFolder() + "\\Programas.apartada\\Registra.bat"));
  EXPECT_TRUE(platform::journal_host::FolderRefusal(native + "\\Programas").empty());
  DeleteFileA((native + "\\Programas.apartada\\Registra.bat").c_str());
  RemoveDirectoryA((native + "\\Programas.apartada").c_str());
}

TEST_F(JournalFolder, ALinkToAnotherFolderIsSetAside) {
  Release r;
  const std::string elsewhere = "C:\\Otros\\Instalar";
  r.machine.MakeFolders("C:\\Otros");
  MakeFolderAs(platform::journal_host::NativeOf(elsewhere), "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)");
  r.machine.WriteFile(elsewhere + "\\" + kJournal, kLine);
  const bool linked = CreateSymbolicLinkA(native.c_str(), platform::journal_host::NativeOf(elsewhere).c_str(),
                                          SYMBOLIC_LINK_FLAG_DIRECTORY);
  const DWORD attributes = GetFileAttributesA(native.c_str());
  if (!linked || attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    GTEST_SKIP() << "this system makes no usable folder links (Wine 8 makes a link that leads nowhere)";
  ExpectSetAside(r, elsewhere + "\\" + kJournal);
}

#else

TEST(JournalFolder, ALinkToAnotherFolderIsSetAside) {
  Release r;
  const std::string elsewhere = "C:\\Otros\\Instalar";
  r.machine.WriteFile(elsewhere + "\\" + kJournal, kLine);
  const std::filesystem::path folder = r.machine.HostPath(platform::JournalFolder());
  std::filesystem::create_directories(folder.parent_path());
  std::filesystem::create_directory_symlink(r.machine.HostPath(elsewhere), folder);
  ExpectSetAside(r, elsewhere + "\\" + kJournal);
}

#endif

}  // namespace
