// The Windows side of the test machine: the machine the tests run on, put back as it was.
#include "kit/test_machine.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>

#include "kit/host.h"
#include "kit/win32/command_line.h"
#include "platform/paths.h"
#include "platform/system_folders.h"
#include "platform/win32/native.h"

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

// Runs a shell command on the Linux host under Wine and waits for it: Wine gives no handle of a
// host program, so the command leaves a mark in a folder of the test's own when it is done.
void RunOnLinuxHost(const std::string& command, const std::string& mark_folder) {
  const std::string mark = mark_folder + "\\hecho";
  const std::string script = command + " && : >'" + ServerPath(mark) + "'";
  std::string line = "sh -c " + CommandLineArgument(script);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  Check(CreateProcessA("Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &info) != 0,
        "cannot start " + command);
  if (info.hThread) CloseHandle(info.hThread);
  if (info.hProcess) CloseHandle(info.hProcess);
  const auto deadline = GetTickCount64() + 10000;
  while (GetFileAttributesA(mark.c_str()) == INVALID_FILE_ATTRIBUTES) {
    Check(GetTickCount64() < deadline, "the host did not run " + command);
    Sleep(20);
  }
  DeleteFileA(mark.c_str());
}

// Under Wine a drive is an entry of the prefix's drive table; names made with DefineDosDevice
// are not seen by its file calls.
std::string WineDriveEntry(const std::string& drive) {
  std::string c_root = ServerPath("C:\\");
  while (!c_root.empty() && c_root.back() == '/') c_root.pop_back();
  Check(c_root.size() > 3 && c_root.compare(c_root.size() - 3, 3, "/c:") == 0, "no drive table behind C:");
  return c_root.substr(0, c_root.size() - 2) +
         static_cast<char>(std::tolower(static_cast<unsigned char>(drive[0]))) + ":";
}

struct SavedValue {
  bool existed = false;
  DWORD type = 0;
  std::vector<BYTE> data;
};

}  // namespace

struct TestMachine::HostState {
  HANDLE turn = nullptr;                                     // held while the machine is the test's
  std::map<std::string, std::set<std::string>> watched;      // folder -> names before the test
  std::vector<std::string> drives;                           // "D:" and its target, as defined
  std::vector<std::pair<std::string, std::string>> drive_targets;
  std::vector<std::string> created_keys;                     // topmost keys the test made
  std::map<std::pair<std::string, std::string>, SavedValue> saved_values;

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
  // One test machine at a time on the host: tests in other processes wait their turn.
  host_->turn = CreateMutexA(nullptr, FALSE, "Local\\instalar-maquina-de-pruebas");
  Check(host_->turn != nullptr, "no machine-wide turn");
  DWORD waited = WaitForSingleObject(host_->turn, 10 * 60 * 1000);
  Check(waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED, "the machine stayed busy");
  for (const std::string& folder : {std::string("C:\\"), std::string("C:\\windows"), platform::SystemDirectory(),
                                    platform::CommonProgramFiles()}) {
    if (!folder.empty()) host_->watched[folder] = Names(folder);
  }
  prefix_ = MakeTempFolder("instalar-maquina");
}

TestMachine::~TestMachine() {
  for (auto it = host_->drive_targets.rbegin(); it != host_->drive_targets.rend(); ++it) {
    if (UnderWine()) {
      try {
        RunOnLinuxHost("rm -f '" + WineDriveEntry(it->first) + "'", prefix_);
      } catch (const std::exception&) {
      }
    } else {
      DefineDosDeviceA(DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, it->first.c_str(), it->second.c_str());
    }
  }
  host_->RestoreSettings();
  for (const auto& [folder, before] : host_->watched) {
    for (const std::string& name : Names(folder)) {
      if (!before.count(name)) RemoveTree(Host(folder) / Host(name));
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
  const auto parent = path.parent_path();
  for (const auto& [folder, names] : host_->watched) {
    std::error_code error;
    if (fs::equivalent(Host(HostPath(folder)), parent, error) && names.count(std::string(name.begin(), name.end())))
      return true;
  }
  return false;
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
    const std::string entry = WineDriveEntry(drive);
    Check(GetDriveTypeA((drive + "\\").c_str()) == DRIVE_NO_ROOT_DIR, "drive " + drive + " is already there");
    RunOnLinuxHost("ln -s '" + ServerPath(host_folder) + "' '" + entry + "'", prefix_);
  } else {
    Check(DefineDosDeviceA(0, drive.c_str(), target.c_str()) != 0, "cannot define drive " + drive);
  }
  host_->drive_targets.emplace_back(drive, target);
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
  auto where = std::make_pair(key_path, name);
  if (!host_->saved_values.count(where)) {
    SavedValue saved;
    DWORD size = 0;
    if (RegQueryValueExA(key, ansi_name.c_str(), nullptr, &saved.type, nullptr, &size) == ERROR_SUCCESS) {
      saved.existed = true;
      saved.data.resize(size);
      RegQueryValueExA(key, ansi_name.c_str(), nullptr, &saved.type, saved.data.data(), &size);
    }
    host_->saved_values[where] = saved;
  }
  const std::string data = Ansi(value);
  LONG rc = RegSetValueExA(key, ansi_name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                           static_cast<DWORD>(data.size() + 1));
  RegCloseKey(key);
  Check(rc == ERROR_SUCCESS, "cannot write the value " + name);
  values_.push_back({key_path, name, value});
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
