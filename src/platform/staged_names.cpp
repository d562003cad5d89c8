#include "platform/staged_names.h"

namespace platform {
namespace {

void (*stage_observer)(StagePoint) = nullptr;

}  // namespace

namespace staged {

void Tell(StagePoint point) {
  if (stage_observer) stage_observer(point);
}

}  // namespace staged

bool IsStagedFileName(std::string_view name) {
  if (name.size() != staged::kPrefix.size() + staged::kRandom || name.substr(0, staged::kPrefix.size()) != staged::kPrefix)
    return false;
  for (char c : name.substr(staged::kPrefix.size())) {
    const bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!alphanumeric) return false;
  }
  return true;
}

void SetStagePointObserver(void (*observer)(StagePoint point)) { stage_observer = observer; }

}  // namespace platform
