// A Windows machine for tests.
// On Linux a temporary one: a Wine-style prefix with its drive table, drive C: with its system
// folder, and the user's settings hive. WINEPREFIX points at it while it lives, and
// XDG_RUNTIME_DIR at a folder inside it.
// On Windows the machine the tests run on: while the object lives no other test machine of the
// host exists (ctest gives the machine to one test at a time, the tests that build one declaring
// RESOURCE_LOCK maquina_windows; a machine still busy fails the test at once); what the test
// adds to the root of C:, the Windows, system and common-files folders is removed at the end,
// drives it adds are taken away and the settings it writes are restored. prefix() is then a
// temporary folder of the test's own.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/scoped_env.h"

namespace testkit {

// One value of the user's settings hive.
struct RegValue {
  std::string key_path;  // relative to the current user: "Software\\VB and VBA Program Settings\\App\\BDD"
  std::string name;
  std::string value;     // UTF-8
};

class TestMachine {
 public:
  enum class Bits { k32, k64 };

  // A fresh prefix: dosdevices with c: -> ../drive_c and z: -> /, drive_c\windows\system32 and,
  // on a 64-bit machine, drive_c\windows\syswow64.
  explicit TestMachine(Bits bits);
  // Linux: a 32-bit machine. Windows: the machine's own kind.
  TestMachine();
  ~TestMachine();
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;

  // Whether a machine of that kind can be had: any on Linux, only its own kind on Windows.
  static bool CanBe(Bits bits);

  // The folders (Windows paths) where a test's changes to the machine can land, for scans of
  // what changed: the whole drive C: on Linux; on Windows C:, the Windows, system and
  // common-files folders (and the old system folder), whose entries from before the test
  // (WasThere, names compared as the host compares them) are the machine's own.
  std::vector<std::string> ScanFolders() const;
  // True for an entry (host path) of a scan folder that was there before the test began.
  bool WasThere(const std::string& host_path) const;
  // The files of the scan folders that were there before the test began (the machine's own), by
  // Windows path, each with a stamp of its size and last change: one listing per folder, no file
  // read. None on Linux.
  std::map<std::string, std::string> OwnFileStamps() const;

  // The host folder of the prefix.
  const std::string& prefix() const { return prefix_; }
  // The host path behind a Windows path (through the platform's own mapping).
  std::string HostPath(const std::string& windows_path) const;

  // Adds a drive: a ready one gets a fresh folder of its own; a drive that is not ready is a
  // drive-table entry whose target is missing (a removable drive without its medium). Returns
  // the host folder behind the drive.
  std::string AddDrive(char letter, bool ready = true);
  // Adds a drive whose target is an existing host folder.
  void AddDriveAt(char letter, const std::string& host_folder);
  // Adds \\server\share and returns the host folder behind it (created unless `reachable` is
  // false, when the entry points at nothing, like a share whose server is down). Laid out as
  // Wine keeps one: the entry dosdevices/unc/<server>/<share> points at the folder.
  std::string AddNetworkShare(const std::string& server, const std::string& share, bool reachable = true);

  // Writes a file by its Windows path, creating missing folders.
  void WriteFile(const std::string& windows_path, std::string_view bytes);
  std::string ReadFile(const std::string& windows_path) const;
  bool Exists(const std::string& windows_path) const;
  bool IsFolder(const std::string& windows_path) const;
  // Creates a folder and its missing parents.
  void MakeFolders(const std::string& windows_path);
  // Sets or clears the read-only attribute (the owner's write bit).
  void SetReadOnly(const std::string& windows_path, bool read_only);
  // Lets every user of the machine change the folder, as a folder a user made himself: on Linux
  // mode 0777; on Windows owned by the running account with full control for everyone.
  void LetEveryoneChange(const std::string& windows_folder);
  // Writes the hidden/system attribute bits as Wine stores them ("0x2" in user.DOSATTRIB).
  void SetDosAttributes(const std::string& windows_path, int attributes);

  // The user's settings hive, in Wine's own user.reg format. Each call rewrites the file with
  // every value set so far.
  void SetUserValue(const std::string& key_path, const std::string& name, const std::string& value);
  // Takes a value out of the user's settings (on Windows until the test ends).
  void RemoveUserValue(const std::string& key_path, const std::string& name);
  void SetSetting(const std::string& app, const std::string& section, const std::string& key,
                  const std::string& value);
  void WriteUserReg(const std::vector<RegValue>& values);
  // Linux only: writes user.reg with any text (for damaged hives).
  void WriteRawUserReg(std::string_view text);
  // Linux only: the text user.reg would hold for these values.
  static std::string UserRegText(const std::vector<RegValue>& values);

 private:
  struct HostState;  // what the host's side keeps (Windows: what to restore)
  std::unique_ptr<HostState> host_;
  std::string prefix_;
  std::optional<ScopedEnv> prefix_env_;
  std::optional<ScopedEnv> runtime_env_;
  std::vector<RegValue> values_;
};

// Takes the user's short date and time forms away, so the installer's own defaults apply (a
// Windows machine, Wine's too, has forms of its own).
inline void WithoutRegionalForms(TestMachine& machine) {
  for (const char* name : {"sShortDate", "sTimeFormat", "s1159", "s2359"})
    machine.RemoveUserValue("Control Panel\\International", name);
}

}  // namespace testkit
