// File placement with progress, and the executable swap.
#pragma once

#include <cstdint>
#include <string>

#include "deploy/context.h"

namespace deploy {

// Owned by the running install script and passed to every step.
struct Progress {
  std::int16_t PlacedCount = 0;
  std::int16_t FileTotal = 0;
};

// (PlacedCount / FileTotal) * 100, rounded down, computed in double precision.
float ProgressValue(const Progress& progress);

// Extracts a file of the package archive into a folder with its label, progress value and pause.
void PlaceFile(Context& ctx, Progress& progress, const std::string& file, const std::string& folder,
               bool overwrite);

// Replaces folder\exe from the archived copy whose name ends in "_"; one placement.
void SwapExecutable(Context& ctx, Progress& progress, const std::string& folder,
                    const std::string& executable);

// Counts n placements that a script leaves out.
void SkipFiles(Progress& progress, int n);

}  // namespace deploy
