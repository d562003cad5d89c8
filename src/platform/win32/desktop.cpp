// The desktop's top-level windows in Z order, walked with GetTopWindow and GW_HWNDNEXT.
#include "platform/desktop.h"

#include "platform/win32/native.h"

namespace platform {
namespace {

// A walk that meets windows made and destroyed meanwhile may run in a circle; a desktop never
// holds this many windows.
constexpr int kMostWindows = 100000;

class Win32Desktop : public Desktop {
 public:
  std::vector<TopWindow> TopLevelWindows() override {
    std::vector<TopWindow> windows;
    HWND window = GetTopWindow(nullptr);
    for (int i = 0; window && i < kMostWindows; ++i) {
      TopWindow top;
      // Window handles hold 32 significant bits on 64-bit Windows as well.
      top.handle = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window));
      char title[100];
      int n = GetWindowTextA(window, title, sizeof title);
      if (n > 0) top.title = win32::FromAnsi(std::string_view(title, static_cast<std::size_t>(n)));
      top.visible = IsWindowVisible(window) != FALSE;
      windows.push_back(std::move(top));
      window = GetWindow(window, GW_HWNDNEXT);
    }
    return windows;
  }
};

}  // namespace

Desktop& SystemDesktop() {
  static Win32Desktop desktop;
  return desktop;
}

bool DisplayAvailable() { return true; }

void PrepareWindowKinds(void*) {}

// Windows draws the kinds from the window's styles: no minimise or maximise box, and the browser
// a tool window (its owner keeps it out of the task bar).
void MarkWindowKind(NativeWindow window, WindowKind kind, NativeWindow) {
  HWND hwnd = reinterpret_cast<HWND>(window.handle);
  if (!hwnd) return;
  SetWindowLongPtr(hwnd, GWL_STYLE,
                   GetWindowLongPtr(hwnd, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
  if (kind == WindowKind::Tool) {
    SetWindowLongPtr(hwnd, GWL_EXSTYLE, GetWindowLongPtr(hwnd, GWL_EXSTYLE) | WS_EX_TOOLWINDOW);
  }
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

}  // namespace platform
