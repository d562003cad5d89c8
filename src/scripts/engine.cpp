// The engine that runs the script tables, and the dispatcher with its common tail.
#include <array>
#include <stdexcept>
#include <string>

#include "deploy/commands.h"
#include "deploy/fs_helpers.h"
#include "deploy/placement.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/journal.h"
#include "platform/windows_path.h"
#include "scripts/install_script.h"
#include "scripts/script_model.h"

namespace scripts {
namespace {

// The highest suffix tried for numbered copies, so _T1 through _T99 are checked.
constexpr int kLastTempCopy = 99;

// Holds references to the context, update, services and script, so all four must outlive it.
// Progress, markers and the probed layout carry across every step of one run.
class Engine {
 public:
  Engine(deploy::Context& ctx, const Update& update, const ScriptServices& services, const InstallScript& script)
      : ctx_(ctx), update_(update), services_(services), script_(script) {}

  // Runs the steps in sequence. An If step calls back here with the branch it chose.
  void Run(const Steps& steps) {
    for (const Step& step : steps) Run(step);
  }

  deploy::Progress& progress() { return progress_; }

 private:
  // Expands "{v}" with the script's own version, not the version of the update being installed.
  std::string Text(const std::string& text) const { return WithVersion(text, script_.version); }

  // The folder a destination names.
  std::string Folder(const Dest& dest) const {
    // Base folders are joined to the text by plain concatenation, so texts such as "\\MtrBDD"
    // begin with a backslash. A Fixed destination is the text alone.
    const std::string text = Text(dest.text);
    switch (dest.base) {
      case Base::Install:
        return update_.folder + text;
      case Base::System:
        return deploy::SystemFolder() + text;
      case Base::CommonFiles:
        return deploy::CommonFilesFolder() + text;
      case Base::Installer:
        return platform::InstallerFolder() + text;
      case Base::Fixed:
        break;
    }
    return text;
  }

  // The installer's own folders are made administrators-only before anything in them is used,
  // and again once a step may have made them.
  void Secure(const Dest& dest) {
    // Only destinations that name an own root are secured.
    if (!dest.own_root.empty()) deploy::SecureOwnFolder(ctx_, Text(dest.own_root), Folder(dest));
  }

  std::string PathOf(const Dest& dest, const std::string& file) const {
    return platform::JoinPath(Folder(dest), Text(file));
  }

  // Markers start false and last for the whole run.
  bool& Flag(Marker marker) { return markers_[static_cast<std::size_t>(marker)]; }

  // VersionIn compares the update's version, not the script's. LayoutIs compares against text that
  // stays empty until a ProbeLayout step runs. The window handle found by WindowShown is
  // discarded.
  bool Holds(const Condition& c) {
    switch (c.test) {
      case Test::FolderMissing:
        return !deploy::FolderExists(Folder(c.dest));
      case Test::FolderPresent:
        return deploy::FolderExists(Folder(c.dest));
      case Test::FileMissing:
        return !deploy::FileExists(PathOf(c.dest, c.name));
      case Test::FilePresent:
        return deploy::FileExists(PathOf(c.dest, c.name));
      case Test::WindowShown: {
        std::uint32_t handle = 0;
        return deploy::FindTitledWindow(ctx_.desktop, c.name, handle);
      }
      case Test::X64System:
        return deploy::IsX64System();
      case Test::VersionIn:
        for (const std::string& version : c.values) {
          if (update_.version == version) return true;
        }
        return false;
      case Test::Marked:
        return Flag(c.marker);
      case Test::LayoutIs:
        return layout_ == c.name;
    }
    return false;
  }

  // Every numbered copy base + "_T" + n + ".mdb" beside the new base + ".mdb" starts afresh from it.
  void RefreshTempCopies(const Dest& folder, const std::string& placed_file) {
    const std::string file = Text(placed_file);
    const std::string base = file.substr(0, file.rfind('.'));
    for (int n = 1; n <= kLastTempCopy; ++n) {
      const std::string copy = platform::JoinPath(Folder(folder), base + "_T" + std::to_string(n) + ".mdb");
      if (deploy::FileExists(copy)) deploy::CopyReplacing(PathOf(folder, file), copy);
    }
  }

  void Run(const Step& step) {
    switch (step.kind) {
      case Kind::SetTotal:
        progress_.FileTotal = static_cast<std::int16_t>(step.count);
        return;
      case Kind::Place:
        // Secured before the placement and again after it, because placing may create the folder.
        Secure(step.dest);
        deploy::PlaceFile(ctx_, progress_, Text(step.file), Folder(step.dest), step.overwrite);
        Secure(step.dest);
        switch (step.then) {
          case Then::Nothing:
            return;
          // When the marker is set, this case falls through into RunShell.
          case Then::RunShellIfMarked:
            if (!Flag(step.marker)) return;
            [[fallthrough]];
          case Then::RunShell:
            deploy::RunShell(deploy::PackageProgram(ctx_, Folder(step.dest), Text(step.file)));
            return;
          case Then::ExecCmd:
            deploy::ExecCmd(ctx_, deploy::PackageProgram(ctx_, Folder(step.dest), Text(step.file)), 0);
            return;
          case Then::RefreshCopies:
            RefreshTempCopies(step.dest, step.file);
            return;
        }
        return;
      case Kind::Swap:
        deploy::SwapExecutable(ctx_, progress_, Folder(step.dest), Text(step.file));
        return;
      case Kind::Skip:
        deploy::SkipFiles(progress_, step.count);
        return;
      case Kind::CreaDir:
        deploy::CreaDirectorio(ctx_.ui, Folder(step.dest));
        Secure(step.dest);
        return;
      case Kind::MakeFolder:
        platform::MakeFolder(Folder(step.dest));
        return;
      case Kind::Remove:
        deploy::RemoveFile(ctx_.ui, PathOf(step.dest, step.file));
        return;
      case Kind::Copy:
        deploy::CopyReplacing(PathOf(step.dest, step.file), PathOf(step.target, step.target_file));
        return;
      case Kind::RunShell:
        Secure(step.dest);
        deploy::RunShell(deploy::PackageProgram(ctx_, Folder(step.dest), Text(step.file)));
        return;
      case Kind::TakeMarker:
        // The marker records whether the file was absent before any later step creates it.
        Flag(step.marker) = !deploy::FileExists(PathOf(step.dest, step.file));
        return;
      case Kind::ProbeLayout:
        // Throws logic_error if the shell did not wire the probe.
        if (!services_.probe_article_layout) throw std::logic_error("the article-layout probe is not wired");
        // Stored as decimal text, so LayoutIs conditions compare against names such as "1".
        layout_ = std::to_string(services_.probe_article_layout());
        return;
      case Kind::BadLayout:
        // The probe answers 0, 1 or 2; any other code has no template to choose.
        platform::Raise(platform::kErrInvalidProcedureCall);
      case Kind::If:
        // The condition is tested when the step runs, and only the chosen branch runs.
        Run(Holds(step.condition) ? step.steps : step.otherwise);
        return;
    }
  }

  deploy::Context& ctx_;
  const Update& update_;
  const ScriptServices& services_;
  const InstallScript& script_;
  deploy::Progress progress_;
  std::array<bool, 4> markers_{};
  std::string layout_;
};

// The package's fixed folders, named to the journal before anything is written: an undo acts
// only inside the folders its run named.
void NameFixedFolders(const Steps& steps, const std::string& version) {
  for (const Step& step : steps) {
    // Both the source and the target destination are checked. Both branches are walked, so every
    // fixed folder any branch could write to is named.
    for (const Dest* dest : {&step.dest, &step.target})
      if (dest->base == Base::Fixed && !dest->text.empty()) platform::JournalMayWrite(WithVersion(dest->text, version));
    NameFixedFolders(step.steps, version);
    NameFixedFolders(step.otherwise, version);
  }
}

}  // namespace

// The bar is reset and shown before the lookup, so it also shows while the not-found message is
// displayed.
void RunInstallScript(deploy::Context& ctx, const Update& update, const ScriptServices& services) {
  ui::ProgressBar& bar = ctx.ui.main.BarraProgreso;
  bar.SetValue(0);
  bar.SetVisible(true);

  const InstallScript* script = FindScript(update.package);
  if (script == nullptr) {
    ctx.ui.MsgBox("No se ha encontrado información para la instalación.", ui::MsgIcon::Information);
    ctx.ui.End(ui::kExitAfterMessage);
  }

  // Fixed folders are named to the journal before the engine runs its first step.
  NameFixedFolders(script->steps, script->version);
  Engine engine(ctx, update, services, *script);
  engine.Run(script->steps);

  // The pause pumps UI events, so the window stays responsive while the final value shows.
  bar.SetValue(deploy::ProgressValue(engine.progress()));
  ctx.clock.SleepResponsive(1000, [&ctx] { ctx.ui.DoEvents(); });
  bar.SetVisible(false);
}

}  // namespace scripts
