#include "deploy/placement.h"

#include <cmath>
#include <limits>

#include "deploy/extraction.h"
#include "deploy/fs_helpers.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "platform/windows_path.h"

namespace deploy {
namespace {

// The counters are 16-bit: leaving their range is the run-time's overflow error.
std::int16_t Add16(std::int16_t value, int n) {
  const long sum = static_cast<long>(value) + n;
  if (sum < std::numeric_limits<std::int16_t>::min() || sum > std::numeric_limits<std::int16_t>::max()) {
    platform::Raise(platform::kErrOverflow);
  }
  return static_cast<std::int16_t>(sum);
}

}  // namespace

float ProgressValue(const Progress& progress) {
  // Floating division as the run-time does it: 0/0 overflows, n/0 divides by zero.
  if (progress.FileTotal == 0) {
    platform::Raise(progress.PlacedCount == 0 ? platform::kErrOverflow : platform::kErrDivisionByZero);
  }
  const double ratio = static_cast<double>(progress.PlacedCount) / static_cast<double>(progress.FileTotal);
  return static_cast<float>(std::floor(ratio * 100.0));
}

void PlaceFile(Context& ctx, Progress& progress, const std::string& file, const std::string& folder,
               bool overwrite) {
  ctx.ui.main.LbCopiando.SetCaption("Copiando fichero " + file);
  ctx.ui.DoEvents();
  ExtractEntry(ctx.ui, folder, ctx.archive_path, file, overwrite, ctx.archive_file.get());
  ctx.placed.push_back({folder, file});
  // The value shown is that of the files placed before this one.
  ctx.ui.main.BarraProgreso.SetValue(ProgressValue(progress));
  ctx.ui.DoEvents();
  progress.PlacedCount = Add16(progress.PlacedCount, 1);
  // The pause keeps the window drawn and answering; the press still holds the buttons disabled.
  ctx.clock.SleepResponsive(1000, [&ctx] { ctx.ui.DoEvents(); });
}

void SwapExecutable(Context& ctx, Progress& progress, const std::string& folder,
                    const std::string& executable) {
  const std::size_t length = platform::CharCount(executable);
  if (length == 0) platform::Raise(platform::kErrInvalidProcedureCall);
  const std::string archived = std::string(platform::Trim(platform::LeftChars(executable, length - 1) + "_"));
  const std::string exe_path = platform::JoinPath(folder, executable);
  const std::string archived_path = platform::JoinPath(folder, archived);

  // The program is never deleted ahead of its replacement: the archived copy is extracted and
  // given its header beside it, then moved over it by the copy's one rename. A program that
  // could not be deleted (running, refused) shows the deletion's message here, and the copy
  // then raises, leaving the old program in place.
  ClearForReplacement(ctx.ui, exe_path);
  PlaceFile(ctx, progress, archived, folder, true);
  RestoreExeHeader(archived_path);
  CopyReplacing(archived_path, exe_path);
  RemoveFile(ctx.ui, archived_path);
}

void SkipFiles(Progress& progress, int n) { progress.PlacedCount = Add16(progress.PlacedCount, n); }

}  // namespace deploy
