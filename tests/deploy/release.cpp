/*
 * Builds a fixture for install tests on a test machine: the constructor writes a four-entry
 * package archive and a previously installed product folder, then snapshots that folder. Install
 * then runs deploy steps against them in a fixed order. ProductFolder, Leftovers and Journals read
 * the machine's state back, so tests can compare it with Previous or inspect what an interrupted
 * install left behind.
 */
#include "release.h"

#include <filesystem>

#include "kit/archive_builder.h"
#include "deploy/extraction.h"
#include "deploy/fs_helpers.h"
#include "deploy/placement.h"
#include "platform/files.h"
#include "platform/journal.h"
#include "platform/paths.h"
#include "platform/system_folders.h"

namespace fs = std::filesystem;

namespace deploytest {
namespace {

// Repeats the seed followed by i*7919 % 100003 and ";" until the text reaches at least size
// characters, so the result may run past size. For Text("a ", 5): i=0 gives "a 0;" (4 chars), then
// i=1 adds "a 7919;" for 11 chars. The same arguments always give the same text.
std::string Text(const std::string& seed, std::size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) text += seed + std::to_string(i * 7919 % 100003) + ";";
  return text;
}

// Records every entry as a path relative to root and recurses into real directories only, so a
// symlinked directory is listed but never followed. The order follows directory_iterator and is
// unspecified.
void Walk(const fs::path& root, const fs::path& folder, std::vector<fs::path>& found) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    found.push_back(fs::relative(entry.path(), root));
    if (entry.is_directory() && !entry.is_symlink()) Walk(root, entry.path(), found);
  }
}

}  // namespace

// The archive entries differ in content and size from the installed files, so a replaced file can
// be told apart from the one it replaced.
Release::Release() {
  machine.MakeFolders("C:\\Paquete");
  testkit::WriteArchive(machine.HostPath(kArchive), {{"DATOS.MDB", Text("nuevo ", 400000)},
                                            {"TELMIRA.EX_", "XYZ" + Text("programa nuevo ", 300000)},
                                            {"NUEVO.DLL", Text("biblioteca ", 2000)},
                                            {"CONTROL_J.OCX", Text("control ", 2000)}});
  const std::string folder = kFolder;
  machine.WriteFile(folder + "\\DATOS.MDB", Text("anterior ", 200000));
  machine.WriteFile(folder + "\\TELMIRA.EXE", "MZ\x90" + Text("programa anterior ", 100000));
  machine.WriteFile(folder + "\\VIEJO.TXT", "obsoleto");
  // This makes the removal step at Install face a read-only file.
  machine.SetReadOnly(folder + "\\VIEJO.TXT", true);
  machine.WriteFile(folder + "\\Ayuda\\MANUAL.PDF", "manual");
  // The snapshot is taken last, so it includes every file written above and VIEJO.TXT's read-only
  // attribute.
  previous_ = ProductFolder();
}

void Release::Install() {
  const std::string folder = kFolder;
  // The nested folder must exist before NUEVO.DLL is extracted into it.
  deploy::CreaDirectorio(t.ui, folder + "\\Nueva\\Sub");
  deploy::ExtractEntry(t.ui, folder + "\\Nueva\\Sub", kArchive, "NUEVO.DLL", true);
  deploy::ExtractEntry(t.ui, folder, kArchive, "DATOS.MDB", true);
  deploy::Progress progress{0, 3};
  deploy::SwapExecutable(ctx, progress, folder, "TELMIRA.EXE");
  deploy::RemoveFile(t.ui, folder + "\\VIEJO.TXT");
  // The control goes to the system directory, outside the product folder, so ProductFolder never
  // shows it; SharedControl gives its path.
  deploy::ExtractEntry(t.ui, platform::SystemDirectory(), kArchive, "CONTROL_J.OCX", false);
}

std::map<std::string, std::string> Release::ProductFolder() const {
  std::map<std::string, std::string> files;
  const fs::path root = machine.HostPath(kFolder);
  std::vector<fs::path> found;
  Walk(root, root, found);
  for (const auto& relative : found) {
    const std::string windows = std::string(kFolder) + "\\" + relative.string();
    // Keys use '/' separators, for example "Ayuda/MANUAL.PDF" maps to "manual".
    std::string name = relative.generic_string();
    if (fs::is_directory(root / relative)) {
      files[name] = "<carpeta>";
    } else {
      // The attribute becomes a suffix on the value, so an attribute change alone changes the map,
      // for example "obsoleto <solo lectura>".
      const bool read_only = platform::GetAttributes(windows) & platform::kAttrReadOnly;
      files[name] = machine.ReadFile(windows) + (read_only ? " <solo lectura>" : "");
    }
  }
  return files;
}

std::vector<std::string> Release::Leftovers() const {
  std::vector<std::string> staged;
  // Both roots are scanned, since one entry is extracted to the system directory. Returned paths
  // are relative to their own root and do not say which root they came from.
  for (const std::string& folder : {std::string(kFolder), platform::SystemDirectory()}) {
    const fs::path root = machine.HostPath(folder);
    std::vector<fs::path> found;
    Walk(root, root, found);
    for (const auto& relative : found)
      if (platform::IsStagedFileName(relative.filename().string())) staged.push_back(relative.generic_string());
  }
  return staged;
}

std::vector<std::string> Release::Journals() const {
  std::vector<std::string> journals;
  const fs::path folder = platform::HostPath(platform::JournalFolder());
  // A missing journal folder yields an empty list instead of letting directory_iterator throw.
  if (!fs::is_directory(folder)) return journals;
  // The installer's own folders in there (its programs, logs and temporary files) are no journal.
  for (const auto& entry : fs::directory_iterator(folder))
    if (!entry.is_directory()) journals.push_back(entry.path().filename().string());
  return journals;
}

std::string Release::SharedControl() const { return platform::SystemDirectory() + "\\CONTROL_J.OCX"; }

}  // namespace deploytest
