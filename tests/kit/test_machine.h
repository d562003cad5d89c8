// A temporary Windows machine for tests: a Wine-style prefix with its drive table, drive C: with
// its system folder, and the user's settings hive. WINEPREFIX points at it while it lives, and
// XDG_RUNTIME_DIR at a folder inside it.
#pragma once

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
  explicit TestMachine(Bits bits = Bits::k32);
  ~TestMachine();
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;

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

  // Writes a file by its Windows path, creating missing folders.
  void WriteFile(const std::string& windows_path, std::string_view bytes);
  std::string ReadFile(const std::string& windows_path) const;
  bool Exists(const std::string& windows_path) const;
  bool IsFolder(const std::string& windows_path) const;
  // Creates a folder and its missing parents.
  void MakeFolders(const std::string& windows_path);
  // Sets or clears the read-only attribute (the owner's write bit).
  void SetReadOnly(const std::string& windows_path, bool read_only);
  // Writes the hidden/system attribute bits as Wine stores them ("0x2" in user.DOSATTRIB).
  void SetDosAttributes(const std::string& windows_path, int attributes);

  // The user's settings hive, in Wine's own user.reg format. Each call rewrites the file with
  // every value set so far.
  void SetUserValue(const std::string& key_path, const std::string& name, const std::string& value);
  void SetSetting(const std::string& app, const std::string& section, const std::string& key,
                  const std::string& value);
  void WriteUserReg(const std::vector<RegValue>& values);
  // Writes user.reg with any text (for damaged hives).
  void WriteRawUserReg(std::string_view text);
  // The text user.reg would hold for these values.
  static std::string UserRegText(const std::vector<RegValue>& values);

 private:
  std::string prefix_;
  std::optional<ScopedEnv> prefix_env_;
  std::optional<ScopedEnv> runtime_env_;
  std::vector<RegValue> values_;
};

}  // namespace testkit
