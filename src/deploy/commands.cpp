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

std::string PackageProgram(Context& ctx, const std::string& folder, const std::string& entry) {
  const std::string placed = platform::JoinPath(folder, entry);
  // A file the script could not place is not started, as before.
  if (!FileExists(placed)) platform::Raise(platform::kErrFileNotFound);
  const std::optional<std::string> digest = EntrySha256(ctx.archive_path, entry, ctx.archive_file.get());
  if (!digest) platform::Raise(platform::kErrFileNotFound);
  if (auto held = HeldIfSame(placed, *digest)) {
    ctx.started_files.push_back(std::move(held));
    return placed;
  }
  // Anyone may have written the placed file: the package's own bytes start from where only
  // administrators write.
  const std::string own_folder = platform::PackageProgramsFolder();
  const std::string copy = platform::JoinPath(own_folder, entry);
  if (ExtractEntryCode(ctx.ui, own_folder, ctx.archive_path, entry, true, ctx.archive_file.get()) != kZipOk)
    platform::Raise(platform::kErrFileNotFound);
  auto held = HeldIfSame(copy, *digest);
  if (!held) platform::Raise(platform::kErrFileNotFound);
  ctx.started_files.push_back(std::move(held));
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
