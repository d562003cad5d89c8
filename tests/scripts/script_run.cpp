#include "script_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "kit/package_archive.h"
#include "kit/time_factor.h"
#include "platform/environment.h"
#include "platform/journal.h"
#include "platform/windows_path.h"
#include "platform/system_folders.h"

namespace scriptstest {
namespace fs = std::filesystem;

void PollingClock::Sleep(int milliseconds) {
  RecordingClock::Sleep(milliseconds);
  // 20 polls of a waited-for program let 0.8 s pass on a quick machine, more on a slow one.
  if (milliseconds == 500) std::this_thread::sleep_for(testkit::Scaled(std::chrono::milliseconds(40)));
}

std::string EntryContent(const std::string& package, const std::string& entry) {
  // Starts with bytes that are not an executable header, so a restored header shows.
  std::string content = "##" + package + "|" + entry + "|";
  for (int i = 0; i < 8; ++i) content += "línea " + std::to_string(i) + " de " + entry + "\n";
  return content;
}

std::string AfterSwap(const std::string& content) { return std::string("MZ\x90", 3) + content.substr(3); }

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

ScriptRun::ScriptRun(std::string package_name, testkit::TestMachine::Bits bits)
    : package(std::move(package_name)), machine(bits) {
  // The machine's own system folder: on Linux the prefix's, C:\windows\syswow64 on a 64-bit one.
  system_folder_ = platform::SystemDirectory();
  platform::SetInstallerFolder(kInstallerFolder);
  machine.MakeFolders(kInstallerFolder);
  machine.MakeFolders(kInstallFolder);
  update.package = package;
  update.folder = kInstallFolder;
  services.probe_article_layout = [this] {
    ++probe_calls;
    return layout;
  };
  if (auto found = scripts::PackageManifest(package)) manifest = *found;
}

std::string ScriptRun::Content(const std::string& entry) const {
  std::string content = EntryContent(package, entry);
  // Where only real programs start, a program entry is the recording stand-in with the entry's
  // text after it.
  if (!testkit::FakeWine::AnyFileStarts() && Upper(entry).ends_with(".EXE")) content = wine.ProgramBytes() + content;
  return content;
}

void ScriptRun::BuildArchive(const std::set<std::string>& leave_out) {
  testkit::WriteManifestArchive(manifest, machine.HostPath(ctx.archive_path), leave_out,
                                [&](const std::string& entry) { return Content(entry); });
}

std::string ScriptRun::Expand(const std::string& path) const {
  if (path.rfind("@", 0) == 0) return kInstallFolder + path.substr(1);
  if (path.rfind("%SYS%", 0) == 0) return system_folder_ + path.substr(5);
  if (path.rfind("%INST%", 0) == 0) return kInstallerFolder + path.substr(6);
  if (path.rfind("%PROG%", 0) == 0) return platform::JoinPath(platform::JournalFolder(), "Programas") + path.substr(6);
  return path;
}

void ScriptRun::Seed(const std::string& path, const std::string& content) { machine.WriteFile(Expand(path), content); }

std::string ScriptRun::Read(const std::string& path) const { return machine.ReadFile(Expand(path)); }

bool ScriptRun::Exists(const std::string& path) const { return machine.Exists(Expand(path)); }

std::map<std::string, std::string> ScriptRun::Scan() const {
  std::map<std::string, std::string> files;
  const std::vector<std::string> folders = machine.ScanFolders();
  // A scan folder inside another (the old system folder inside the Windows folder) is read once,
  // as itself: seen from its parent too, a file it holds would count twice (under the spelling
  // the script gave the folder and under the machine's).
  std::vector<fs::path> roots;
  for (const std::string& folder : folders) roots.push_back(machine.HostPath(folder));
  const auto is_other_root = [&](const fs::path& path, const fs::path& root) {
    return std::any_of(roots.begin(), roots.end(), [&](const fs::path& other) {
      std::error_code error;
      return other != root && fs::equivalent(path, other, error);
    });
  };
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const std::string& folder = folders[i];
    const fs::path& root = roots[i];
    std::error_code missing;
    if (!fs::is_directory(root, missing)) continue;  // a folder nothing made yet holds nothing
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
      // What the machine held before the test is its own (on Windows, the system's files).
      const std::u8string host = it->path().u8string();
      if (it.depth() == 0 && machine.WasThere(std::string(host.begin(), host.end()))) {
        it.disable_recursion_pending();
        continue;
      }
      if (it->is_directory() && is_other_root(it->path(), root)) {
        it.disable_recursion_pending();
        continue;
      }
      if (!it->is_regular_file()) continue;
      std::string windows = folder + (folder.back() == '\\' ? "" : "\\") + fs::relative(it->path(), root).string();
      std::replace(windows.begin(), windows.end(), '/', '\\');
      std::ifstream in(it->path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      files[windows] = bytes.str();
    }
  }
  return files;
}

void ScriptRun::Run() {
  before_ = Scan();
  before_stamps_ = machine.OwnFileStamps();
  scripts::RunInstallScript(ctx, update, services);
}

std::map<std::string, std::string> ScriptRun::Changed() const {
  std::map<std::string, std::string> changed;
  // The installer's own folder (the package's programs it starts, their temporary folder) is no
  // part of the machine's product files.
  const std::string own = Upper(platform::JournalFolder()) + "\\";
  for (const auto& [path, content] : Scan()) {
    if (Upper(path) == Upper(ctx.archive_path) || Upper(path).rfind(own, 0) == 0) continue;
    const auto old = before_.find(path);
    if (old == before_.end() || old->second != content) changed[path] = content;
  }
  return changed;
}

std::vector<std::string> ScriptRun::MachineFilesChanged() const {
  std::vector<std::string> changed;
  const std::map<std::string, std::string> now = machine.OwnFileStamps();
  for (const auto& [path, stamp] : before_stamps_) {
    const auto after = now.find(path);
    if (after == now.end() || after->second != stamp) changed.push_back(path);
  }
  return changed;
}

int ScriptRun::SecondPauses() const {
  return static_cast<int>(std::count(clock.pauses.begin(), clock.pauses.end(), 1000));
}

std::vector<std::string> ScriptRun::Started(std::size_t expected) {
  // Batch files run on their own; wait until the expected starts were logged, and a moment for
  // any start beyond them.
  wine.WaitForInvocations(expected, testkit::Scaled(std::chrono::seconds(10)));
  wine.WaitForInvocations(expected + 1, testkit::Scaled(std::chrono::milliseconds(100)));
  std::vector<std::string> started;
  for (const testkit::Invocation& invocation : wine.Invocations()) {
    std::string line;
    for (const std::string& arg : invocation.args) line += (line.empty() ? "" : " ") + arg;
    started.push_back(line);
  }
  std::sort(started.begin(), started.end());
  return started;
}

}  // namespace scriptstest
