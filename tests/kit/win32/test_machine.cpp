// The Windows side of the test machine: the machine the tests run on, put back as it was.
#include "kit/test_machine.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>

#include "kit/host.h"
#include "platform/journal.h"
#include "platform/paths.h"
#include "platform/system_folders.h"
#include "platform/text.h"
#include "platform/win32/native.h"
#include "platform/test_hooks.h"

#include <winioctl.h>
#include <aclapi.h>
#include <sddl.h>

namespace fs = std::filesystem;

namespace testkit {
namespace {

void Check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error("test machine: " + what);
}

fs::path Host(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string Ansi(const std::string& utf8) {
  auto ansi = platform::win32::ToAnsi(utf8);
  Check(ansi.has_value(), "no ANSI form for " + utf8);
  return *ansi;
}

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(Host(folder), error), end; !error && it != end; it.increment(error)) {
    auto name = it->path().filename().u8string();
    names.insert(std::string(name.begin(), name.end()));
  }
  return names;
}

// A folder's path in one spelling for comparisons: its parts as Windows compares names, one
// separator between them, none at the end (but for a drive's root).
std::string Comparable(const fs::path& path) {
  std::u8string text = path.lexically_normal().generic_u8string();
  if (text.size() > 3 && text.back() == u8'/') text.pop_back();
  return platform::UpperCase(std::string(text.begin(), text.end()));
}

// Removes a file or a whole folder, read-only entries too.
void RemoveTree(const fs::path& path) {
  std::error_code error;
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (fs::is_directory(fs::symlink_status(path, error))) {
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error))
      RemoveTree(it->path());
  }
  fs::remove(path, error);
}

bool KeyExists(const std::string& key_path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, Ansi(key_path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

bool UnderWine() {
  return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

void RunOnLinuxHost(const std::string& command) {
  const LinuxCommandResult result = RunLinuxCommand(command);
  Check(result.status == 0, command + ": " + result.output);
}

// Under Wine drives are kept by its mount manager, which also answers the list of drives;
// names made with DefineDosDevice are not seen by its file calls. The request is Wine's own
// (winecfg makes it): a drive letter, its kind, and the Linux folder behind it.
void DefineWineDrive(char letter, const std::string& linux_folder, UINT kind) {
  struct UnixDrive {
    ULONG size;
    ULONG type;
    ULONG fs_type;
    DWORD serial;
    ULONGLONG unix_dev;
    WCHAR letter;
    USHORT mount_point_offset;
    USHORT device_offset;
    USHORT label_offset;
  };
  constexpr DWORD kDefineUnixDrive = CTL_CODE(0x6d, 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);
  std::vector<char> request(sizeof(UnixDrive) + linux_folder.size() + 1, '\0');
  UnixDrive drive{};
  drive.size = static_cast<ULONG>(request.size());
  drive.type = kind;
  drive.letter = static_cast<WCHAR>(std::tolower(static_cast<unsigned char>(letter)));
  if (!linux_folder.empty()) {
    drive.mount_point_offset = sizeof(UnixDrive);
    std::copy(linux_folder.begin(), linux_folder.end(), request.begin() + sizeof(UnixDrive));
  }
  std::memcpy(request.data(), &drive, sizeof drive);
  HANDLE manager = CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  Check(manager != INVALID_HANDLE_VALUE, "no mount manager");
  DWORD returned = 0;
  BOOL ok = DeviceIoControl(manager, kDefineUnixDrive, request.data(), static_cast<DWORD>(request.size()), nullptr,
                            0, &returned, nullptr);
  CloseHandle(manager);
  Check(ok != 0, std::string("the mount manager refused drive ") + letter);
}

// The drive table's folder for network shares: dosdevices/unc beside the entry of C:.
std::string WineShareTable() {
  std::string c_root = ServerPath("C:\\");
  while (!c_root.empty() && c_root.back() == '/') c_root.pop_back();
  Check(c_root.size() > 3 && c_root.compare(c_root.size() - 3, 3, "/c:") == 0, "no drive table behind C:");
  return c_root.substr(0, c_root.size() - 2) + "unc";
}

struct SavedValue {
  bool existed = false;
  DWORD type = 0;
  std::vector<BYTE> data;
};

// A watched folder as the test found it: where it is, once resolved, and its names then, as
// Windows compares them.
struct Watched {
  fs::path host;
  std::string comparable;
  std::set<std::string> names;  // upper case
};

}  // namespace

struct TestMachine::HostState {
  HANDLE turn = nullptr;                                     // held while the machine is the test's
  std::map<std::string, Watched> watched;                    // Windows folder -> its state before
  std::vector<std::string> drives;                           // "D:" and its target, as defined
  std::vector<std::pair<std::string, std::string>> drive_targets;
  std::vector<std::string> share_entries;                    // Linux paths of share entries made
  std::vector<std::string> created_keys;                     // topmost keys the test made
  std::map<std::pair<std::string, std::string>, SavedValue> saved_values;

  // Keeps a value's state from before the test, once.
  void Save(HKEY key, const std::string& key_path, const std::string& name) {
    auto where = std::make_pair(key_path, name);
    if (saved_values.count(where)) return;
    const std::string ansi_name = Ansi(name);
    SavedValue saved;
    DWORD size = 0;
    if (RegQueryValueExA(key, ansi_name.c_str(), nullptr, &saved.type, nullptr, &size) == ERROR_SUCCESS) {
      saved.existed = true;
      saved.data.resize(size);
      RegQueryValueExA(key, ansi_name.c_str(), nullptr, &saved.type, saved.data.data(), &size);
    }
    saved_values[where] = saved;
  }

  void RestoreSettings() {
    for (auto& [where, saved] : saved_values) {
      HKEY key = nullptr;
      if (RegOpenKeyExA(HKEY_CURRENT_USER, Ansi(where.first).c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        continue;
      if (saved.existed)
        RegSetValueExA(key, Ansi(where.second).c_str(), 0, saved.type, saved.data.data(),
                       static_cast<DWORD>(saved.data.size()));
      else
        RegDeleteValueA(key, Ansi(where.second).c_str());
      RegCloseKey(key);
    }
    saved_values.clear();
    for (auto it = created_keys.rbegin(); it != created_keys.rend(); ++it)
      RegDeleteTreeA(HKEY_CURRENT_USER, Ansi(*it).c_str()), RegDeleteKeyA(HKEY_CURRENT_USER, Ansi(*it).c_str());
    created_keys.clear();
  }
};

bool TestMachine::CanBe(Bits bits) {
  char buffer[MAX_PATH + 1];
  bool wow64 = GetSystemWow64DirectoryA(buffer, sizeof buffer) > 0;
  return (bits == Bits::k64) == wow64;
}

TestMachine::TestMachine() : TestMachine(CanBe(Bits::k64) ? Bits::k64 : Bits::k32) {}

TestMachine::TestMachine(Bits bits) : host_(std::make_unique<HostState>()) {
  Check(CanBe(bits), bits == Bits::k64 ? "this is a 32-bit machine" : "this is a 64-bit machine");
  // One test machine at a time on the host. The test runner keeps the turns (the tests that
  // build a machine declare it to ctest); a machine that is still busy here means a test that
  // did not, and fails at once instead of waiting.
  host_->turn = CreateMutexA(nullptr, FALSE, "Local\\instalar-maquina-de-pruebas");
  Check(host_->turn != nullptr, "no machine-wide turn");
  const DWORD waited = WaitForSingleObject(host_->turn, 0);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    CloseHandle(host_->turn);
    host_->turn = nullptr;
    Check(false, "another test holds the machine (RESOURCE_LOCK maquina_windows missing in its CMakeLists.txt)");
  }
  // A journals' folder a test's install set aside lies beside the journals' folder.
  const std::string journals = platform::JournalFolder();
  const std::string machine_data = journals.substr(0, journals.find_last_of('\\'));
  // C:\windows\system too: the old system folder, where a package places a control; the
  // journals that the test's installs leave go with the test.
  for (const std::string& folder : {std::string("C:\\"), std::string("C:\\windows"), std::string("C:\\windows\\system"),
                                    platform::SystemDirectory(), platform::CommonProgramFiles(), journals,
                                    machine_data}) {
    if (folder.empty() || host_->watched.count(folder)) continue;
    Watched& watched = host_->watched[folder];
    watched.host = Host(HostPath(folder));
    watched.comparable = Comparable(watched.host);
    for (const std::string& name : Names(folder))
      watched.names.insert(platform::UpperCase(name));
  }
  prefix_ = MakeTempFolder("instalar-maquina");
}

TestMachine::~TestMachine() {
  // An install the test left unfinished lets go of its journal and backups, as a kill would.
  platform::journal::Abandon();
  for (const std::string& entry : host_->share_entries) {
    try {
      RunOnLinuxHost("rm -f '" + entry + "'");
    } catch (const std::exception&) {
    }
  }
  for (auto it = host_->drive_targets.rbegin(); it != host_->drive_targets.rend(); ++it) {
    if (UnderWine()) {
      try {
        DefineWineDrive(it->first[0], "", DRIVE_NO_ROOT_DIR);
      } catch (const std::exception&) {
      }
    } else {
      DefineDosDeviceA(DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, it->first.c_str(), it->second.c_str());
    }
  }
  host_->RestoreSettings();
  for (const auto& [folder, before] : host_->watched) {
    for (const std::string& name : Names(folder)) {
      if (!before.names.count(platform::UpperCase(name))) RemoveTree(Host(folder) / Host(name));
    }
  }
  RemoveTree(Host(prefix_));
  if (host_->turn) {
    ReleaseMutex(host_->turn);
    CloseHandle(host_->turn);
  }
}

std::vector<std::string> TestMachine::ScanFolders() const {
  std::vector<std::string> folders;
  for (const auto& [folder, names] : host_->watched) folders.push_back(folder);
  return folders;
}

bool TestMachine::WasThere(const std::string& host_path) const {
  const fs::path path = Host(host_path);
  const auto name = path.filename().u8string();
  const std::string upper = platform::UpperCase(std::string(name.begin(), name.end()));
  const fs::path parent = path.parent_path();
  // A scan names the folder as the machine resolved it; any other spelling of a watched folder
  // is found by asking the file system.
  const std::string comparable = Comparable(parent);
  for (const auto& [folder, watched] : host_->watched) {
    if (watched.comparable == comparable) return watched.names.count(upper) > 0;
  }
  for (const auto& [folder, watched] : host_->watched) {
    std::error_code error;
    if (fs::equivalent(watched.host, parent, error)) return watched.names.count(upper) > 0;
  }
  return false;
}

std::map<std::string, std::string> TestMachine::OwnFileStamps() const {
  std::map<std::string, std::string> stamps;
  for (const auto& [folder, watched] : host_->watched) {
    WIN32_FIND_DATAW found;
    HANDLE listing = FindFirstFileW((watched.host / L"*").c_str(), &found);
    if (listing == INVALID_HANDLE_VALUE) continue;
    do {
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      const std::u8string wide_name = fs::path(found.cFileName).u8string();
      const std::string name(wide_name.begin(), wide_name.end());
      if (!watched.names.count(platform::UpperCase(name))) continue;
      const ULONGLONG size = (ULONGLONG(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
      const ULONGLONG written = (ULONGLONG(found.ftLastWriteTime.dwHighDateTime) << 32) | found.ftLastWriteTime.dwLowDateTime;
      stamps[folder + (folder.back() == '\\' ? "" : "\\") + name] = std::to_string(size) + " " + std::to_string(written);
    } while (FindNextFileW(listing, &found));
    FindClose(listing);
  }
  return stamps;
}

std::string TestMachine::HostPath(const std::string& windows_path) const {
  return platform::HostPath(windows_path);
}

std::string TestMachine::AddDrive(char letter, bool ready) {
  std::string folder = prefix_ + "\\drive_" + static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  if (ready) fs::create_directories(Host(folder));
  AddDriveAt(letter, folder);
  return folder;
}

void TestMachine::AddDriveAt(char letter, const std::string& host_folder) {
  std::string drive = {static_cast<char>(std::toupper(static_cast<unsigned char>(letter))), ':'};
  std::string target = Ansi(host_folder);
  if (UnderWine()) {
    Check(!(GetLogicalDrives() & (1u << (drive[0] - 'A'))), "drive " + drive + " is already there");
    // A folder that is not there is a removable drive without its medium.
    const bool ready = GetFileAttributesA(target.c_str()) != INVALID_FILE_ATTRIBUTES;
    DefineWineDrive(drive[0], ServerPath(host_folder), ready ? DRIVE_FIXED : DRIVE_CDROM);
  } else {
    Check(DefineDosDeviceA(0, drive.c_str(), target.c_str()) != 0, "cannot define drive " + drive);
  }
  host_->drive_targets.emplace_back(drive, target);
}

std::string TestMachine::AddNetworkShare(const std::string& server, const std::string& share, bool reachable) {
  // Windows itself gives a test no share of its own; under Wine a share is an entry of the drive
  // table, as on Linux.
  Check(UnderWine(), "network shares need Wine's drive table");
  const std::string folder = prefix_ + "\\red\\" + server + "\\" + share;
  if (reachable) fs::create_directories(Host(folder));
  const std::string servers = WineShareTable() + "/" + server;
  const std::string entry = servers + "/" + share;
  RunOnLinuxHost("mkdir -p '" + servers + "' && ln -s '" + ServerPath(folder) + "' '" + entry + "'");
  host_->share_entries.push_back(entry);
  return folder;
}

void TestMachine::WriteFile(const std::string& windows_path, std::string_view bytes) {
  fs::path host = Host(HostPath(windows_path));
  fs::create_directories(host.parent_path());
  std::ofstream out(host, std::ios::binary | std::ios::trunc);
  Check(static_cast<bool>(out), "cannot write " + windows_path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TestMachine::ReadFile(const std::string& windows_path) const {
  std::ifstream in(Host(HostPath(windows_path)), std::ios::binary);
  Check(static_cast<bool>(in), "cannot read " + windows_path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TestMachine::Exists(const std::string& windows_path) const {
  std::error_code ignored;
  return fs::exists(Host(HostPath(windows_path)), ignored);
}

bool TestMachine::IsFolder(const std::string& windows_path) const {
  std::error_code ignored;
  return fs::is_directory(Host(HostPath(windows_path)), ignored);
}

void TestMachine::MakeFolders(const std::string& windows_path) {
  fs::create_directories(Host(HostPath(windows_path)));
}

void TestMachine::SetReadOnly(const std::string& windows_path, bool read_only) {
  std::string host = Ansi(HostPath(windows_path));
  DWORD attributes = GetFileAttributesA(host.c_str());
  Check(attributes != INVALID_FILE_ATTRIBUTES, "missing " + windows_path);
  attributes = read_only ? (attributes | FILE_ATTRIBUTE_READONLY) : (attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
  Check(SetFileAttributesA(host.c_str(), attributes) != 0, "cannot set the attributes of " + windows_path);
}

void TestMachine::LetEveryoneChange(const std::string& windows_folder) {
  const std::string host = Ansi(HostPath(windows_folder));
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  Check(ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;OICI;FA;;;WD)", SDDL_REVISION_1, &descriptor,
                                                             nullptr) != 0,
        "descriptor");
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
  // The running account owns it, as the folder of a user who made it first.
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  std::vector<BYTE> user(256);
  DWORD length = 0;
  GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()), &length);
  CloseHandle(token);
  std::vector<char> path(host.begin(), host.end());
  path.push_back('\0');
  const DWORD result = SetNamedSecurityInfoA(path.data(), SE_FILE_OBJECT,
                                             OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                                 PROTECTED_DACL_SECURITY_INFORMATION,
                                             reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, nullptr, dacl,
                                             nullptr);
  LocalFree(descriptor);
  Check(result == ERROR_SUCCESS, "cannot let everyone change " + windows_folder);
}

void TestMachine::SetDosAttributes(const std::string& windows_path, int attributes) {
  std::string host = Ansi(HostPath(windows_path));
  DWORD current = GetFileAttributesA(host.c_str());
  Check(current != INVALID_FILE_ATTRIBUTES, "missing " + windows_path);
  DWORD kept = current & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
  DWORD wanted = kept | (static_cast<DWORD>(attributes) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  Check(SetFileAttributesA(host.c_str(), wanted == 0 ? FILE_ATTRIBUTE_NORMAL : wanted) != 0,
        "cannot set the attributes of " + windows_path);
}

void TestMachine::SetUserValue(const std::string& key_path, const std::string& name, const std::string& value) {
  // The first key of the path that does not exist yet is the test's own and goes at the end.
  std::string prefix;
  for (std::size_t start = 0; start <= key_path.size();) {
    std::size_t end = key_path.find('\\', start);
    if (end == std::string::npos) end = key_path.size();
    prefix = key_path.substr(0, end);
    if (!KeyExists(prefix)) {
      host_->created_keys.push_back(prefix);
      break;
    }
    start = end + 1;
  }
  HKEY key = nullptr;
  Check(RegCreateKeyExA(HKEY_CURRENT_USER, Ansi(key_path).c_str(), 0, nullptr, 0, KEY_READ | KEY_SET_VALUE,
                        nullptr, &key, nullptr) == ERROR_SUCCESS,
        "cannot create the key " + key_path);
  const std::string ansi_name = Ansi(name);
  host_->Save(key, key_path, name);
  const std::string data = Ansi(value);
  LONG rc = RegSetValueExA(key, ansi_name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                           static_cast<DWORD>(data.size() + 1));
  RegCloseKey(key);
  Check(rc == ERROR_SUCCESS, "cannot write the value " + name);
  values_.push_back({key_path, name, value});
}

void TestMachine::RemoveUserValue(const std::string& key_path, const std::string& name) {
  std::erase_if(values_, [&](const RegValue& v) { return v.key_path == key_path && v.name == name; });
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, Ansi(key_path).c_str(), 0, KEY_READ | KEY_SET_VALUE, &key) != ERROR_SUCCESS)
    return;  // no key, no value
  host_->Save(key, key_path, name);
  LONG rc = RegDeleteValueA(key, Ansi(name).c_str());
  RegCloseKey(key);
  Check(rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND, "cannot remove the value " + name);
}

void TestMachine::SetSetting(const std::string& app, const std::string& section, const std::string& key,
                             const std::string& value) {
  SetUserValue("Software\\VB and VBA Program Settings\\" + app + "\\" + section, key, value);
}

void TestMachine::WriteUserReg(const std::vector<RegValue>& values) {
  host_->RestoreSettings();
  values_.clear();
  for (const RegValue& v : values) SetUserValue(v.key_path, v.name, v.value);
}

void TestMachine::WriteRawUserReg(std::string_view) {
  throw std::runtime_error("test machine: Windows keeps no user.reg; write values with SetUserValue");
}

}  // namespace testkit
