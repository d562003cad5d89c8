// Install scripts as data: each package's script is a table of steps that a small engine runs.
// The same tables give the package manifest, so a file name is written once.
//
// Texts in a table may hold "{v}", replaced by the script's ScriptVersion (its release number).
#pragma once

#include <string>
#include <vector>

namespace scripts {

// Where a destination expression starts from.
enum class Base {
  Install,      // the folder field, read afresh whenever a path is built, followed by the text
  System,       // the Windows system folder, followed by the text
  CommonFiles,  // the common-files folder (possibly empty), followed by the text
  Installer,    // the folder of the installer's own executable, followed by the text
  Fixed,        // the text itself
};

struct Dest {
  Base base = Base::Fixed;
  std::string text;
  // For a folder the installer makes under a drive root for its own use: the top one of its
  // own folders ("C:\Programas\Instalar"); it and every level below get the installer's own
  // access list.
  std::string own_root = {};
};

// The install folder itself, or a folder below it written as the script writes it ("\MtrBDD").
inline Dest InstallFolder(std::string below = {}) { return {Base::Install, std::move(below)}; }
inline Dest SystemFolder() { return {Base::System, {}}; }
inline Dest CommonFiles(std::string below) { return {Base::CommonFiles, std::move(below)}; }
inline Dest InstallerFolder() { return {Base::Installer, {}}; }
inline Dest Fixed(std::string path) { return {Base::Fixed, std::move(path)}; }
// A fixed folder of the installer's own, below (or at) `root`.
inline Dest OwnFolder(std::string root, std::string below = {}) {
  return {Base::Fixed, root + below, std::move(root)};
}

// The overwrite flag of a placement.
inline constexpr bool kReplace = true;  // an existing target is replaced
inline constexpr bool kKeep = false;    // an existing target stays

// Flags some scripts take before placing files and read later.
enum class Marker { MissingBind, MissingJtor, MissingViewer, MissingFactory };

enum class Test {
  FolderMissing,  // !FolderExists(dest)
  FolderPresent,  // FolderExists(dest)
  FileMissing,    // !FileExists(dest \ name)
  FilePresent,    // FileExists(dest \ name)
  WindowShown,    // FindTitledWindow(name) finds a window
  X64System,      // IsX64System
  VersionIn,      // the descriptor's version text equals one of values
  Marked,         // the marker is set
  LayoutIs,       // the probed article layout, as decimal text, equals name
};

struct Condition {
  Test test = Test::X64System;
  Dest dest;
  std::string name;
  std::vector<std::string> values;
  Marker marker = Marker::MissingBind;
};

// What a placement does with its file right after placing it.
enum class Then {
  Nothing,
  RunShell,          // start it with RunShell
  RunShellIfMarked,  // start it only when the step's marker is set
  ExecCmd,           // run it hidden and wait (ExecCmd, show mode 0)
  RefreshCopies,     // RefreshTempCopies with the file's base name
};

enum class Kind {
  SetTotal,     // FileTotal = count
  Place,        // PlaceFile(file, dest, overwrite), then `then`
  Swap,         // SwapExecutable(dest, file)
  Skip,         // SkipFiles(count)
  CreaDir,      // CreaDirectorio(dest)
  MakeFolder,   // the single-level folder creation; raises
  Remove,       // RemoveFile(dest \ file)
  Copy,         // CopyReplacing(dest \ file, target \ target_file)
  RunShell,     // RunShell(dest \ file)
  TakeMarker,   // marker = !FileExists(dest \ file)
  ProbeLayout,  // asks the article-layout probe once and keeps its decimal text
  BadLayout,    // a layout code outside 0..2: invalid procedure call
  If,           // when `condition` holds run `steps`, otherwise `otherwise`
};

struct Step {
  Kind kind = Kind::SetTotal;
  std::string file;
  Dest dest;
  bool overwrite = kReplace;
  Then then = Then::Nothing;
  Marker marker = Marker::MissingBind;
  int count = 0;
  Dest target;
  std::string target_file;
  Condition condition;
  std::vector<Step> steps;
  std::vector<Step> otherwise;
};

struct InstallScript {
  int order = 0;             // place in the dispatcher's comparison order
  std::string package;       // package name, compared exactly (leading blank included)
  std::string version;       // ScriptVersion, for "{v}" in the texts; empty when the script has none
  std::vector<Step> steps;
};

using Steps = std::vector<Step>;

// ----- steps --------------------------------------------------------------------------------

Step SetTotal(int file_total);
Step Place(std::string file, Dest dest, bool overwrite, Then then = Then::Nothing);
// Places the file and starts it only when the marker was set.
Step PlaceAndRunIfMarked(std::string file, Dest dest, bool overwrite, Marker marker);
Step Swap(Dest dest, std::string executable);
Step Skip(int n);
Step CreaDir(Dest dest);
Step MakeFolder(Dest dest);
Step Remove(Dest dest, std::string file);
Step Copy(Dest from, std::string file, Dest to, std::string target_file);
Step RunShell(Dest dest, std::string file);
Step TakeMarker(Marker marker, Dest dest, std::string file);
Step ProbeLayout();
Step BadLayout();
Step If(Condition condition, Steps steps, Steps otherwise = {});

// ----- conditions ---------------------------------------------------------------------------

Condition FolderMissing(Dest dest);
Condition FolderPresent(Dest dest);
Condition FileMissing(Dest dest, std::string file);
Condition FilePresent(Dest dest, std::string file);
Condition WindowShown(std::string title_prefix);
Condition X64System();
Condition VersionIn(std::vector<std::string> versions);
Condition Marked(Marker marker);
Condition LayoutIs(std::string layout_text);

// ----- guarded steps that recur -------------------------------------------------------------

// CreaDirectorio of the folder when FolderExists says it is missing.
Step EnsureFolder(Dest dest);
// The single-level creation of the folder when FolderExists says it is missing.
Step EnsureFolderLevel(Dest dest);
// RemoveFile of the file only when FileExists finds it (so an absent file gives no message).
Step RemoveIfPresent(Dest dest, std::string file);
// Places the file unless it is already at its destination; then it counts as skipped.
Step PlaceUnlessPresent(std::string file, Dest dest, bool overwrite, Then then = Then::Nothing);
// Places the file unless a visible window whose title begins with the prefix is open.
Step PlaceUnlessWindow(std::string file, Dest dest, bool overwrite, std::string title_prefix);

// ----- shared routines ----------------------------------------------------------------------

// Five controls into the system folder, kept when present.
Steps StandardControlSet();
// The installers of the component packages and of the utilities, each only when not yet
// present, and the tax-reporting resources on every run; six counted steps.
Steps ChainComponentInstallers();
// The MSCOMCT2 control and its registration when the system folder lacks it; three counted
// steps either way. The registration folder is built from ScriptVersion.
Steps Mscomct2Group();
// The accounting-link model, renewed, and the customer's definition created from it when missing.
Steps AccountingLink();
// Company template, form A: the probe picks one variant, which is placed, copied under the
// common master name and removed. One counted step.
Steps CompanyTemplateFormA(const std::string& release);
// Company template, form B: the three variants are placed and stay; the probe picks the one
// copied under the common master name. Three counted steps.
Steps CompanyTemplateFormB(const std::string& release);
// The customer's agenda, copied from the new master only when the customer has none.
Steps AgendaFromMaster(Dest master_folder, std::string master);
// A component's four registration batches (x86 and x64, register and unregister), all placed,
// and the registering one of this system started. Four counted steps.
Steps RegistrationVariants(const std::string& prefix, Dest dest, bool overwrite);

// Joins step groups into one table.
Steps Join(std::initializer_list<Steps> groups);

// ----- the scripts, by family ---------------------------------------------------------------

std::vector<InstallScript> ComponentScripts();
std::vector<InstallScript> PreinstallationScripts();
std::vector<InstallScript> OpticsScripts();
std::vector<InstallScript> InvoicingScripts();
std::vector<InstallScript> PointOfSaleScripts();
std::vector<InstallScript> OtherProductScripts();

// Every script, in the dispatcher's comparison order.
const std::vector<InstallScript>& AllScripts();
// The script of a package name (exact comparison), or null.
const InstallScript* FindScript(const std::string& package_name);

// A text of a table with "{v}" replaced by the script's version.
std::string WithVersion(const std::string& text, const std::string& version);

}  // namespace scripts
