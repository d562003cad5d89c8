// The desktop: its top-level windows, for the search of a running program by its window title,
// and what the window manager is told of the installer's own windows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct TopWindow {
  std::uint32_t handle = 0;  // never 0 for a real window
  std::string title;
  bool visible = false;
};

class Desktop {
 public:
  virtual ~Desktop() = default;
  // The top-level windows from the top of the Z order down.
  virtual std::vector<TopWindow> TopLevelWindows() = 0;
};

// The X11 desktop of $DISPLAY; an empty list without a display.
Desktop& SystemDesktop();

// True when there is a display to draw windows on (always on Windows).
bool DisplayAvailable();

// The kinds of the installer's windows, as the window manager draws them.
enum class WindowKind {
  Main,     // the wizard: a fixed dialog frame without minimise or maximise box
  Message,  // a message box, owned by the window it speaks for
  Tool,     // the folder browser: a fixed tool window, not in the task bar
};

// A window as the window system knows it: the toolkit's connection to the display (X11; unused
// on Windows) and the window's handle. A window not shown yet has handle 0.
struct NativeWindow {
  void* display = nullptr;
  std::uintptr_t handle = 0;
};

// Readies the connection for MarkWindowKind; called before a window is shown, since what it asks
// of the display would otherwise send the window's waiting map request ahead of the hints.
void PrepareWindowKinds(void* display);

// Tells the window manager what kind of window a window just shown is, and the window it belongs
// to (owner.handle 0: none). On X11 the hints leave on the toolkit's own connection right behind
// the map request, before the window manager can look at the window.
void MarkWindowKind(NativeWindow window, WindowKind kind, NativeWindow owner);

}  // namespace platform
