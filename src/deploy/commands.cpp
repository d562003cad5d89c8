#include "deploy/commands.h"

#include <charconv>
#include <optional>

#include "deploy/extraction.h"
#include "deploy/fs_helpers.h"
#include "platform/digest.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/install_log.h"
#include "platform/journal.h"
#include "platform/own_folders.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/windows_path.h"

namespace deploy {
namespace {

constexpr int kPollMilliseconds = 500;
constexpr double kPollSeconds = 0.5;
constexpr double kLimitSeconds = 10;

// A number as the product writes it into a text: "10", "7.5".
std::string NumberText(double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// The file at `path` held open, when it holds exactly the bytes of that digest.
std::shared_ptr<const platform::HeldFile> HeldIfSame(const std::string& path, const std::string& digest) {
  try {
    auto held = std::make_shared<const platform::HeldFile>(path);
    if (platform::Sha256OfFile(*held) == digest) return held;
  } catch (const platform::RuntimeError&) {
    // missing, a folder, or held open for writing by another program: not the package's
  }
  return nullptr;
}

// How an ended program ended, for the log: its exit code, or the signal that ended the loader.
std::string HowEnded(std::optional<long long> exit_code) {
  if (!exit_code) return "";
  if (*exit_code < 0) return " por la señal " + std::to_string(-*exit_code);
  return " con código " + std::to_string(*exit_code);
}

}  // namespace

namespace {

// The command interpreter runs a batch file; Windows loads any other program itself.
bool IsBatchFile(const std::string& entry) {
  const std::string upper = platform::UpperCase(entry);
  return upper.size() > 4 && (upper.ends_with(".BAT") || upper.ends_with(".CMD"));
}

bool Corrected(const Context& ctx, const std::string& folder) {
  for (const std::string& corrected : ctx.corrected_folders) {
    if (platform::WindowsPath(corrected) == platform::WindowsPath(folder)) return true;
  }
  return false;
}

// The entry's bytes at `path`, held until the run ends: the file there when it holds them,
// otherwise the archive's put in its place (logged). Raises 75 when that cannot be done.
void HoldPackageOwn(Context& ctx, const std::string& folder, const std::string& entry, const std::string& digest) {
  const std::string path = platform::JoinPath(folder, entry);
  if (auto held = HeldIfSame(path, digest)) {
    ctx.started_files.push_back(std::move(held));
    return;
  }
  std::shared_ptr<const platform::HeldFile> held;
  if (ExtractEntryCode(ctx.ui, folder, ctx.archive_path, entry, true, ctx.archive_file.get()) == kZipOk)
    held = HeldIfSame(path, digest);
  if (!held) {
    platform::LogEvent("programa: " + path + " no es el del paquete y no se pudo reponer");
    platform::Raise(platform::kErrPathFileAccess);
  }
  platform::LogEvent("programa: " + path + " no era el del paquete; se pone el del paquete");
  ctx.started_files.push_back(std::move(held));
}

// The archive's own copy of the entry, in the installer's folder that only administrators change.
std::string OwnCopy(Context& ctx, const std::string& entry, const std::string& digest) {
  const std::string own_folder = platform::PackageProgramsFolder();
  const std::string copy = platform::JoinPath(own_folder, entry);
  if (ExtractEntryCode(ctx.ui, own_folder, ctx.archive_path, entry, true, ctx.archive_file.get()) != kZipOk)
    platform::Raise(platform::kErrFileNotFound);
  auto held = HeldIfSame(copy, digest);
  if (!held) platform::Raise(platform::kErrFileNotFound);
  ctx.started_files.push_back(std::move(held));
  return copy;
}

}  // namespace

void SecureOwnFolder(Context& ctx, const std::string& root, const std::string& folder) {
  for (const platform::WindowsPath& level : platform::WindowsPath(folder).chain()) {
    if (level.text().size() < platform::WindowsPath(root).text().size() || !FolderExists(level.text())) continue;
    if (platform::ThroughLink(level.text())) {
      platform::LogEvent("carpeta: " + level.text() + " pasa por un enlace; no se usa");
      platform::Raise(platform::kErrPathFileAccess);
    }
    if (platform::MakeAdministratorsOnly(level.text())) {
      platform::LogEvent("carpeta: " + level.text() +
                         ": otros usuarios podían cambiarla; se le pone la lista de permisos del instalador" +
                         (platform::OthersMayChange(level.text()) ? ", que el sistema no guarda" : ""));
      ctx.corrected_folders.push_back(level.text());
    }
  }
}

std::string PackageProgram(Context& ctx, const std::string& folder, const std::string& entry) {
  const std::string placed = platform::JoinPath(folder, entry);
  // A file the script could not place is not started, as before.
  if (!FileExists(placed)) platform::Raise(platform::kErrFileNotFound);
  const std::optional<std::string> digest = EntrySha256(ctx.archive_path, entry, ctx.archive_file.get());
  if (!digest) platform::Raise(platform::kErrFileNotFound);
  if (!IsBatchFile(entry)) {
    // Windows loads a program's DLLs from its own folder first: a nested installer starts alone,
    // from where only administrators write, so nothing left beside it in a product folder loads.
    const std::string copy = OwnCopy(ctx, entry, *digest);
    platform::LogEvent("programa: " + placed + ": se inicia la copia del paquete, " + copy);
    return copy;
  }
  // The command interpreter reads a batch file again for each line, by its path.
  if (platform::ThroughLink(placed)) {
    platform::LogEvent("programa: " + placed + " pasa por un enlace; no se inicia");
    platform::Raise(platform::kErrPathFileAccess);
  }
  if (platform::OthersMayChange(folder) || Corrected(ctx, folder)) {
    // Anyone may have put what lies beside the batch file, a control kept by the script among
    // it: what the run placed there is the archive's own when the batch file starts, and held.
    for (const Context::Placed& beside : ctx.placed) {
      if (platform::WindowsPath(beside.folder) != platform::WindowsPath(folder) ||
          platform::WindowsPath(beside.entry) == platform::WindowsPath(entry) ||
          !FileExists(platform::JoinPath(folder, beside.entry)))
        continue;
      if (auto other = EntrySha256(ctx.archive_path, beside.entry, ctx.archive_file.get()))
        HoldPackageOwn(ctx, folder, beside.entry, *other);
    }
    HoldPackageOwn(ctx, folder, entry, *digest);
    return placed;
  }
  if (auto held = HeldIfSame(placed, *digest)) {
    ctx.started_files.push_back(std::move(held));
    return placed;
  }
  // Only administrators could have put another file there: it stays, and the package's own bytes
  // start from where only administrators write.
  const std::string copy = OwnCopy(ctx, entry, *digest);
  platform::LogEvent("programa: " + placed + " no es el del paquete; se inicia el del paquete, " + copy);
  return copy;
}

void RunShell(const std::string& path) {
  platform::StartNormal(path);
  // As the product does: the batch file runs on its own and the install goes on.
  platform::LogEvent("programa: " + path + ": iniciado; no se espera a que termine");
}

void ExecCmd(Context& ctx, const std::string& command_line, int /*show_mode: always hidden*/) {
  // The command line is a program's full path; it is started as that one program, so a folder
  // with blanks in its name cannot start another one.
  platform::WatchedProcess process;
  const bool started = process.Start(command_line);  // one that cannot start is noticed at the first poll
  double elapsed = 0;
  bool running = false;
  do {
    // The window keeps being drawn and answering while the program runs.
    ctx.clock.SleepResponsive(kPollMilliseconds, [&ctx] { ctx.ui.DoEvents(); });
    elapsed += kPollSeconds;
    running = process.Running();
  } while (running && elapsed < kLimitSeconds);
  platform::LogEvent("programa: " + command_line +
                     (!started  ? std::string(": no se pudo iniciar")
                      : running ? ": sigue en marcha tras " + NumberText(elapsed) + " s; no se espera más"
                                : ": terminó" + HowEnded(process.ExitCode()) + " tras " + NumberText(elapsed) +
                                      " s o menos"));
  if (running) {
    ctx.ui.MsgBox("ExecCmd ha tardado demasiado: " + NumberText(elapsed) + " segundos.",
                  ui::MsgIcon::Information);
  }
  // The program is left running; the watcher only lets go of it.
}

bool IsX64System() { return platform::UpperCase(SystemFolder()).find("SYSWOW") != std::string::npos; }

}  // namespace deploy
