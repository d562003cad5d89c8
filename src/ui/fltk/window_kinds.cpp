#include "ui/fltk/window_kinds.h"

#include <FL/x.H>

#include <cstdint>
#include <type_traits>

namespace ui::fltk {
namespace {

// A window handle is a number on some systems and a pointer on others.
template <typename Handle>
std::uintptr_t HandleValue(Handle handle) {
  if constexpr (std::is_pointer_v<Handle>) {
    return reinterpret_cast<std::uintptr_t>(handle);
  } else {
    return static_cast<std::uintptr_t>(handle);
  }
}

platform::NativeWindow NativeOf(const Fl_Window* window) {
  // FLTK asks for a window it may change only to read whether it is shown.
  if (!window || !const_cast<Fl_Window*>(window)->shown()) return {};
  return {reinterpret_cast<void*>(fl_display), HandleValue(fl_xid(window))};
}

}  // namespace

void ShowWithKind(Fl_Window& window, platform::WindowKind kind, const Fl_Window* owner) {
  const bool first = !window.shown();
  // The display is open by now: the front end measured the screen before any window.
  platform::PrepareWindowKinds(reinterpret_cast<void*>(fl_display));
  window.show();
  if (first) platform::MarkWindowKind(NativeOf(&window), kind, NativeOf(owner));
}

}  // namespace ui::fltk
