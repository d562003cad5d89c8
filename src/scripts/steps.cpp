// The step builders and the shared routines, as step tables.
#include <utility>

#include "scripts/script_model.h"

namespace scripts {

// The file total is kept in the shared count field, which Skip also uses.
Step SetTotal(int file_total) {
  Step s;
  s.kind = Kind::SetTotal;
  s.count = file_total;
  return s;
}

// Fields not set here keep the Step defaults, so the marker stays MissingBind and the condition
// and branch tables stay empty.
Step Place(std::string file, Dest dest, bool overwrite, Then then) {
  Step s;
  s.kind = Kind::Place;
  s.file = std::move(file);
  s.dest = std::move(dest);
  s.overwrite = overwrite;
  s.then = then;
  return s;
}

// The marker is set after Place so that RunShellIfMarked has a flag to read. That flag must
// already have been set by a TakeMarker step earlier in the same script, as the preinstallation
// tables do before their first placement.
Step PlaceAndRunIfMarked(std::string file, Dest dest, bool overwrite, Marker marker) {
  Step s = Place(std::move(file), std::move(dest), overwrite, Then::RunShellIfMarked);
  s.marker = marker;
  return s;
}

// The executable's name goes in the file field, the same field that Place uses.
Step Swap(Dest dest, std::string executable) {
  Step s;
  s.kind = Kind::Swap;
  s.dest = std::move(dest);
  s.file = std::move(executable);
  return s;
}

// The count is the number of files reported as skipped, so a branch that places nothing can still
// account for its counted steps.
Step Skip(int n) {
  Step s;
  s.kind = Kind::Skip;
  s.count = n;
  return s;
}

Step CreaDir(Dest dest) {
  Step s;
  s.kind = Kind::CreaDir;
  s.dest = std::move(dest);
  return s;
}

Step MakeFolder(Dest dest) {
  Step s;
  s.kind = Kind::MakeFolder;
  s.dest = std::move(dest);
  return s;
}

Step Remove(Dest dest, std::string file) {
  Step s;
  s.kind = Kind::Remove;
  s.dest = std::move(dest);
  s.file = std::move(file);
  return s;
}

// The source is held in dest and file and the target in target and target_file, the same order in
// which CopyReplacing takes them.
Step Copy(Dest from, std::string file, Dest to, std::string target_file) {
  Step s;
  s.kind = Kind::Copy;
  s.dest = std::move(from);
  s.file = std::move(file);
  s.target = std::move(to);
  s.target_file = std::move(target_file);
  return s;
}

Step RunShell(Dest dest, std::string file) {
  Step s;
  s.kind = Kind::RunShell;
  s.dest = std::move(dest);
  s.file = std::move(file);
  return s;
}

// The marker records whether the file was absent at this point, so it must come before any step
// that places that file.
Step TakeMarker(Marker marker, Dest dest, std::string file) {
  Step s;
  s.kind = Kind::TakeMarker;
  s.marker = marker;
  s.dest = std::move(dest);
  s.file = std::move(file);
  return s;
}

Step ProbeLayout() {
  Step s;
  s.kind = Kind::ProbeLayout;
  return s;
}

Step BadLayout() {
  Step s;
  s.kind = Kind::BadLayout;
  return s;
}

// When otherwise is left empty, a false condition runs nothing.
Step If(Condition condition, Steps steps, Steps otherwise) {
  Step s;
  s.kind = Kind::If;
  s.condition = std::move(condition);
  s.steps = std::move(steps);
  s.otherwise = std::move(otherwise);
  return s;
}

namespace {

// Every condition factory goes through this helper. values and marker keep their defaults unless
// the caller sets them afterwards.
Condition On(Test test, Dest dest = {}, std::string name = {}) {
  Condition c;
  c.test = test;
  c.dest = std::move(dest);
  c.name = std::move(name);
  return c;
}

}  // namespace

Condition FolderMissing(Dest dest) { return On(Test::FolderMissing, std::move(dest)); }
Condition FolderPresent(Dest dest) { return On(Test::FolderPresent, std::move(dest)); }
Condition FileMissing(Dest dest, std::string file) {
  return On(Test::FileMissing, std::move(dest), std::move(file));
}
Condition FilePresent(Dest dest, std::string file) {
  return On(Test::FilePresent, std::move(dest), std::move(file));
}
// The window test carries its title prefix in name and leaves dest empty.
Condition WindowShown(std::string title_prefix) { return On(Test::WindowShown, {}, std::move(title_prefix)); }
Condition X64System() { return On(Test::X64System); }
Condition VersionIn(std::vector<std::string> versions) {
  Condition c = On(Test::VersionIn);
  c.values = std::move(versions);
  return c;
}
Condition Marked(Marker marker) {
  Condition c = On(Test::Marked);
  c.marker = marker;
  return c;
}
Condition LayoutIs(std::string layout_text) { return On(Test::LayoutIs, {}, std::move(layout_text)); }

// There is no otherwise branch, so a folder that already exists is left as it is.
Step EnsureFolder(Dest dest) { return If(FolderMissing(dest), {CreaDir(dest)}); }

Step EnsureFolderLevel(Dest dest) { return If(FolderMissing(dest), {MakeFolder(dest)}); }

Step RemoveIfPresent(Dest dest, std::string file) {
  return If(FilePresent(dest, file), {Remove(dest, file)});
}

// Each branch accounts for exactly one counted file: either the Place or a Skip(1). The SetTotal
// of a script therefore holds whether or not the file was already there.
Step PlaceUnlessPresent(std::string file, Dest dest, bool overwrite, Then then) {
  return If(FileMissing(dest, file), {Place(file, dest, overwrite, then)}, {Skip(1)});
}

// This is the reverse of PlaceUnlessPresent: an open window gives Skip(1), and the file is placed
// only when no such window is found.
Step PlaceUnlessWindow(std::string file, Dest dest, bool overwrite, std::string title_prefix) {
  return If(WindowShown(std::move(title_prefix)), {Skip(1)}, {Place(std::move(file), std::move(dest), overwrite)});
}

// The groups are appended in the order given, with steps inside each group keeping their order,
// and the result is a new table.
Steps Join(std::initializer_list<Steps> groups) {
  Steps all;
  for (const Steps& group : groups) all.insert(all.end(), group.begin(), group.end());
  return all;
}

// ----- shared routines ----------------------------------------------------------------------

Steps StandardControlSet() {
  Steps steps;
  // Every control uses kKeep, so a control already in the system folder is never overwritten.
  for (const char* control : {"TeeChart.ocx", "tdbg6.ocx", "tdbgpp.dll", "todg6.ocx", "todgub6.dll"}) {
    steps.push_back(Place(control, SystemFolder(), kKeep));
  }
  return steps;
}

Steps ChainComponentInstallers() {
  const Dest instalar = InstallFolder("\\Bin\\AEAT\\Instalar");
  const Dest utilidades = Fixed("C:\\Programas\\Utilidades");
  // The AEAT install folder is created first because the file checks and placements that follow
  // assume it exists.
  Steps steps{EnsureFolder(instalar)};
  for (const char* installer :
       {"Instalar_Corvena_XMLFirmarNetC_v100.exe", "Instalar_Corvena_XMLFirmarNetDll_v100.exe",
        "Instalar_Corvena_XMLFirmarNetVB_v100.exe", "Instalar_Corvena_DLLVerifactuVB_v100.exe"}) {
    // Each installer runs hidden through ExecCmd only when it has just been placed; one that is
    // already present becomes a Skip(1).
    steps.push_back(PlaceUnlessPresent(installer, instalar, kReplace, Then::ExecCmd));
  }
  // The resources installer is not guarded, so it is placed and run on every update.
  steps.push_back(Place("AEAT_verifactu_Resources.exe", InstallFolder("\\Bin\\AEAT\\verifactu"), kReplace, Then::ExecCmd));
  // When the utilities folder is missing, the Skip(1) keeps the count at six counted steps: four
  // installers, the resources and this one.
  steps.push_back(If(FolderPresent(utilidades),
                     {PlaceUnlessPresent("Instalar_Corvena_Utilidades_v100.exe", utilidades, kReplace, Then::ExecCmd)},
                     {Skip(1)}));
  return steps;
}

Steps Mscomct2Group() {
  const std::string control = "MSCOMCT2.OCX";
  const std::string x64 = "x64_REGISTRA_MSCOMCT2_OCX.bat";
  const std::string x86 = "x86_REGISTRA_MSCOMCT2_OCX.bat";
  // Given a ScriptVersion of "118", the folder becomes C:\_ACT_VIMO_v118. OwnFolder sets own_root
  // to that same text, so the folder gets the installer's access list.
  const Dest registration = OwnFolder("C:\\_ACT_VIMO_v{v}");
  // Skip(3) balances the three placements of the other branch. Only the batch that matches the
  // system's bitness is started.
  return {If(FilePresent(SystemFolder(), control), {Skip(3)},
             {Place(control, SystemFolder(), kKeep), Place(x64, registration, kKeep), Place(x86, registration, kKeep),
              If(X64System(), {RunShell(registration, x64)}, {RunShell(registration, x86)})})};
}

Steps AccountingLink() {
  const Dest envios = InstallFolder("\\Envios");
  const std::string model = "ENLACE_CONTA_Mod1.DEF";
  const std::string definition = "ENLACE_CONTA.DEF";
  // The model is renewed on every run, but the customer's definition is copied from it only when
  // missing, so an existing definition is never overwritten.
  return {Place(model, envios, kReplace), If(FileMissing(envios, definition), {Copy(envios, model, envios, definition)})};
}

namespace {

// The three variants of a release's company template, in the order of the layout codes.
std::vector<std::string> TemplateVariants(const std::string& release) {
  // The order ST, ML, TP is what links each variant to layout codes 0, 1 and 2 in ChooseByLayout.
  return {"MTR_ST_xMCxxxaa_v" + release + ".mdb", "MTR_ML_xMCxxxaa_v" + release + ".mdb",
          "MTR_TP_xMCxxxaa_v" + release + ".mdb"};
}

std::string CompanyMaster(const std::string& release) { return "MTR_xMCxxxaa_v" + release + ".mdb"; }

// The layout text compared with "0", "1" and "2" in that order; each match runs its branch.
Steps ChooseByLayout(const std::vector<Steps>& branches) {
  // The nested If is built from the last branch back to the first. With three branches the result
  // is If "0" then b0, else if "1" then b1, else if "2" then b2, else BadLayout, so any other
  // layout text ends in BadLayout.
  Steps chosen{BadLayout()};
  for (int layout = static_cast<int>(branches.size()) - 1; layout >= 0; --layout) {
    chosen = {If(LayoutIs(std::to_string(layout)), branches[layout], chosen)};
  }
  return chosen;
}

}  // namespace

// Only one branch runs, and each branch places a single file, so the form counts one step.
Steps CompanyTemplateFormA(const std::string& release) {
  const Dest mtr = InstallFolder("\\MtrBDD");
  std::vector<Steps> branches;
  for (const std::string& variant : TemplateVariants(release)) {
    branches.push_back({Place(variant, mtr, kReplace), Copy(mtr, variant, mtr, CompanyMaster(release)), Remove(mtr, variant)});
  }
  // ProbeLayout must come before the choice, because LayoutIs compares the text that the probe
  // keeps.
  return Join({{ProbeLayout()}, ChooseByLayout(branches)});
}

Steps CompanyTemplateFormB(const std::string& release) {
  const Dest mtr = InstallFolder("\\MtrBDD");
  Steps placed;
  std::vector<Steps> branches;
  for (const std::string& variant : TemplateVariants(release)) {
    // All three variants are placed before the probe, which gives three counted steps and leaves
    // the files in place after the copy.
    placed.push_back(Place(variant, mtr, kReplace));
    branches.push_back({Copy(mtr, variant, mtr, CompanyMaster(release))});
  }
  return Join({placed, {ProbeLayout()}, ChooseByLayout(branches)});
}

Steps AgendaFromMaster(Dest master_folder, std::string master) {
  const Dest bdd = InstallFolder("\\BDD");
  // The BDD folder is created only when the agenda is missing, just before the copy that needs it.
  return {If(FileMissing(bdd, "Agenda.mdb"), {EnsureFolder(bdd), Copy(std::move(master_folder), std::move(master), bdd, "AGENDA.MDB")})};
}

Steps RegistrationVariants(const std::string& prefix, Dest dest, bool overwrite) {
  const std::string registra_x86 = prefix + "_Registra_x86.bat";
  const std::string registra_x64 = prefix + "_Registra_x64.bat";
  // All four batches are placed, but only the registering batch for this system's bitness is
  // started.
  return {Place(registra_x86, dest, overwrite), Place(prefix + "_Desregistra_x86.bat", dest, overwrite),
          Place(registra_x64, dest, overwrite), Place(prefix + "_Desregistra_x64.bat", dest, overwrite),
          If(X64System(), {RunShell(dest, registra_x64)}, {RunShell(dest, registra_x86)})};
}

}  // namespace scripts
