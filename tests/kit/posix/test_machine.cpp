/*
 * Builds a throwaway Wine-style prefix in a temporary folder for one test: a drive C: with its
 * system folders, dosdevices links for drive letters and network shares, and a user.reg hive
 * written from the values the test sets. Windows paths become host paths through the platform's
 * mapping, so files, attributes and registry values land where the code under test looks. The
 * values are kept in values_ and the whole hive is rewritten on every change; the destructor lets
 * go of any journal and removes the prefix.
 */
#include "kit/test_machine.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

#include "platform/journal.h"
#include "platform/paths.h"
#include "platform/test_hooks.h"

namespace fs = std::filesystem;

namespace testkit {
namespace {

void Check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error("test machine: " + what);
}

// UTF-8 to UTF-16 code units, as the registry holds text.
std::u16string ToUtf16(std::string_view utf8) {
  std::u16string out;
  // The lead byte gives the count of continuation bytes and keeps its low bits: 0xC3 0xA9 gives
  // extra 1, cp 0xC3 & 0x1F = 0x03, then (0x03 << 6) | 0x29 = U+00E9. A sequence cut short at the
  // end uses the bytes there are.
  for (std::size_t i = 0; i < utf8.size();) {
    auto b = static_cast<unsigned char>(utf8[i]);
    char32_t cp = b;
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    if (extra) cp = b & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < utf8.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += extra + 1;
    // Beyond the 16-bit range a surrogate pair is written: U+1F600 less 0x10000 is 0xF600, giving
    // 0xD83D and then 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

// Wine's escaping of registry text: backslash and the delimiters are escaped, control
// characters as C escapes or octal, characters beyond ASCII as \x hex (four digits when a hex
// digit follows, so that the reader stops in the right place).
std::string Escape(std::string_view utf8, const char* delimiters) {
  static const char escapes[32] = {'.', '.', '.', '.', '.', '.', '.', 'a', 'b', 't', 'n',
                                   'v', 'f', 'r', '.', '.', '.', '.', '.', '.', '.', '.',
                                   '.', '.', '.', '.', '.', 'e', '.', '.', '.', '.'};
  std::u16string text = ToUtf16(utf8);
  std::string out;
  char buffer[16];
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    // Decides the width of a \x escape: "é1" becomes \x00e9 then 1, since \xe91 would be read as
    // one number.
    bool hex_follows = i + 1 < text.size() && text[i + 1] < 128 && std::isxdigit(text[i + 1]);
    if (c > 127) {
      std::snprintf(buffer, sizeof(buffer), hex_follows ? "\\x%04x" : "\\x%x", unsigned(c));
      out += buffer;
    } else if (c < 32) {
      bool octal_follows = i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7';
      // Control characters with a letter in the table use it; the others are written in octal,
      // with three digits when an octal digit follows, so that the number ends where it should.
      if (escapes[c] != '.') std::snprintf(buffer, sizeof(buffer), "\\%c", escapes[c]);
      else std::snprintf(buffer, sizeof(buffer), octal_follows ? "\\%03o" : "\\%o", unsigned(c));
      out += buffer;
    } else {
      // Both delimiters are checked: keys pass "[]", while names and values pass the quote twice.
      if (c == '\\' || c == delimiters[0] || c == delimiters[1]) out += '\\';
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

struct TestMachine::HostState {};

bool TestMachine::CanBe(Bits) { return true; }

TestMachine::TestMachine() : TestMachine(Bits::k32) {}

std::vector<std::string> TestMachine::ScanFolders() const { return {"C:\\"}; }

bool TestMachine::WasThere(const std::string&) const { return false; }  // a fresh drive C:

std::map<std::string, std::string> TestMachine::OwnFileStamps() const { return {}; }

TestMachine::TestMachine(Bits bits) {
  std::string pattern = (fs::temp_directory_path() / "instalar-machine-XXXXXX").string();
  Check(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
  prefix_ = pattern;
  fs::create_directories(prefix_ + "/drive_c/windows/system32");
  if (bits == Bits::k64) fs::create_directories(prefix_ + "/drive_c/windows/syswow64");
  fs::create_directories(prefix_ + "/dosdevices");
  // c: is a relative link to drive_c and z: reaches the host root, the two drives the fake wine
  // script maps a folder to.
  fs::create_directory_symlink("../drive_c", prefix_ + "/dosdevices/c:");
  fs::create_directory_symlink("/", prefix_ + "/dosdevices/z:");
  prefix_env_.emplace("WINEPREFIX", prefix_);
  // The installer's single-instance lock lives in the runtime folder; keep it inside the machine.
  fs::create_directories(prefix_ + "/run");
  runtime_env_.emplace("XDG_RUNTIME_DIR", prefix_ + "/run");
  // Writes a hive with only its header and leaves values_ empty.
  WriteUserReg({});
}

TestMachine::~TestMachine() {
  // An install the test left unfinished lets go of its journal, as a kill would; the journal
  // goes with the prefix.
  platform::journal::Abandon();
  std::error_code ignored;
  fs::remove_all(prefix_, ignored);  // links (z: -> /) are removed, never followed
}

std::string TestMachine::HostPath(const std::string& windows_path) const {
  return platform::HostPath(windows_path);
}

std::string TestMachine::AddDrive(char letter, bool ready) {
  char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  std::string folder = prefix_ + "/drive_" + lower;
  if (ready) fs::create_directories(folder);
  std::string entry = prefix_ + "/dosdevices/" + lower + ":";
  std::error_code ignored;
  // Any earlier entry for the letter is removed first, so a drive can be redefined; when the drive
  // is not ready, the link points at a folder that does not exist, and the folder path is returned
  // either way.
  fs::remove(entry, ignored);
  fs::create_directory_symlink("../drive_" + std::string(1, lower), entry);
  return folder;
}

void TestMachine::AddDriveAt(char letter, const std::string& host_folder) {
  char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  std::string entry = prefix_ + "/dosdevices/" + lower + ":";
  std::error_code ignored;
  fs::remove(entry, ignored);
  fs::create_directory_symlink(host_folder, entry);
}

std::string TestMachine::AddNetworkShare(const std::string& server, const std::string& share, bool reachable) {
  const std::string folder = prefix_ + "/red/" + server + "/" + share;
  if (reachable) fs::create_directories(folder);
  // Each server and share pair is added once, since the entry is not removed first and
  // create_directory_symlink throws when it exists; an unreachable share leaves the link dangling.
  const std::string entry = prefix_ + "/dosdevices/unc/" + server;
  fs::create_directories(entry);
  fs::create_directory_symlink(folder, entry + "/" + share);
  return folder;
}

void TestMachine::WriteFile(const std::string& windows_path, std::string_view bytes) {
  std::string host = HostPath(windows_path);
  // Parent folders are made and any old content is replaced.
  fs::create_directories(fs::path(host).parent_path());
  std::ofstream out(host, std::ios::binary | std::ios::trunc);
  Check(static_cast<bool>(out), "cannot write " + host);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TestMachine::ReadFile(const std::string& windows_path) const {
  std::ifstream in(HostPath(windows_path), std::ios::binary);
  Check(static_cast<bool>(in), "cannot read " + windows_path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TestMachine::Exists(const std::string& windows_path) const {
  std::error_code ignored;
  return fs::exists(HostPath(windows_path), ignored);
}

bool TestMachine::IsFolder(const std::string& windows_path) const {
  std::error_code ignored;
  return fs::is_directory(HostPath(windows_path), ignored);
}

void TestMachine::MakeFolders(const std::string& windows_path) {
  fs::create_directories(HostPath(windows_path));
}

void TestMachine::SetReadOnly(const std::string& windows_path, bool read_only) {
  std::string host = HostPath(windows_path);
  struct stat st;
  Check(stat(host.c_str(), &st) == 0, "missing " + windows_path);
  // Only the permission bits are kept from st_mode; read-only clears every write bit, while
  // writable gives back only the owner's.
  mode_t mode = st.st_mode & 07777;
  mode = read_only ? (mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
  Check(chmod(host.c_str(), mode) == 0, "chmod " + host);
}

void TestMachine::LetEveryoneChange(const std::string& windows_folder) {
  const std::string host = HostPath(windows_folder);
  Check(chmod(host.c_str(), 0777) == 0, "chmod " + host);
}

void TestMachine::SetDosAttributes(const std::string& windows_path, int attributes) {
  std::string host = HostPath(windows_path);
  char text[32];
  // Stored as hex text without its terminating zero: 33 becomes "0x21", with length 4.
  int length = std::snprintf(text, sizeof(text), "0x%x", attributes);
  Check(setxattr(host.c_str(), "user.DOSATTRIB", text, length, 0) == 0, "setxattr " + host);
}

void TestMachine::SetUserValue(const std::string& key_path, const std::string& name,
                               const std::string& value) {
  // Setting the same name again adds a second entry rather than replacing the first, and both are
  // written.
  values_.push_back({key_path, name, value});
  WriteUserReg(values_);
}

void TestMachine::RemoveUserValue(const std::string& key_path, const std::string& name) {
  // Every entry with that key and name is removed.
  std::erase_if(values_, [&](const RegValue& v) { return v.key_path == key_path && v.name == name; });
  WriteUserReg(values_);
}

void TestMachine::SetSetting(const std::string& app, const std::string& section,
                             const std::string& key, const std::string& value) {
  SetUserValue("Software\\VB and VBA Program Settings\\" + app + "\\" + section, key, value);
}

std::string TestMachine::UserRegText(const std::vector<RegValue>& values) {
  // Values grouped under their key, keys in order, as Wine saves the hive.
  std::map<std::string, std::vector<const RegValue*>> keys;
  // std::map orders keys by their bytes; values under a key stay in the order they were set.
  for (const RegValue& v : values) keys[v.key_path].push_back(&v);
  std::string text = "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win32\n";
  for (const auto& [key, list] : keys) {
    text += "\n[" + Escape(key, "[]") + "] 1700000000\n#time=1da0f2b3c4d5e6f\n";
    for (const RegValue* v : list)
      text += "\"" + Escape(v->name, "\"\"") + "\"=\"" + Escape(v->value, "\"\"") + "\"\n";
  }
  return text;
}

void TestMachine::WriteUserReg(const std::vector<RegValue>& values) {
  // values_ becomes the given list, so later Set and Remove calls build on it.
  values_ = values;
  WriteRawUserReg(UserRegText(values));
}

// The text is written as given and values_ is left alone, so the next SetUserValue or
// RemoveUserValue rewrites the hive from values_ and drops this text.
void TestMachine::WriteRawUserReg(std::string_view text) {
  std::ofstream out(prefix_ + "/user.reg", std::ios::binary | std::ios::trunc);
  Check(static_cast<bool>(out), "cannot write user.reg");
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace testkit
