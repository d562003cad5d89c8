// The X11 desktop of $DISPLAY. The display is opened for each reading, so nothing stays open
// between searches and a display that appears or goes away later is seen as it is.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace platform {
namespace {

// Windows may vanish while they are read; the errors that causes on our own connection are
// expected and ignored. Errors of any other connection go to the handler that was there before.
Display* g_reading_display = nullptr;
XErrorHandler g_previous_handler = nullptr;

int IgnoreErrorsWhileReading(Display* display, XErrorEvent* event) {
  if (display == g_reading_display) return 0;
  return g_previous_handler ? g_previous_handler(display, event) : 0;
}

class Connection {
 public:
  Connection() : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    g_reading_display = display_;
    g_previous_handler = XSetErrorHandler(IgnoreErrorsWhileReading);
  }
  ~Connection() {
    if (!display_) return;
    XCloseDisplay(display_);  // still under our handler: it reports the errors still pending
    g_reading_display = nullptr;
    XSetErrorHandler(g_previous_handler);
    g_previous_handler = nullptr;
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  Display* get() const { return display_; }

 private:
  Display* display_;
};

struct Property {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned char* data = nullptr;
  Property() = default;
  Property(const Property&) = delete;
  Property& operator=(const Property&) = delete;
  ~Property() {
    if (data) XFree(data);
  }
};

bool ReadProperty(Display* display, Window window, Atom name, Property& property) {
  if (name == None) return false;
  unsigned long bytes_after = 0;
  const int status =
      XGetWindowProperty(display, window, name, 0, 1L << 20, False, AnyPropertyType, &property.type,
                         &property.format, &property.count, &bytes_after, &property.data);
  return status == Success && property.type != None && property.data != nullptr;
}

std::string Latin1ToUtf8(const unsigned char* text, std::size_t length) {
  std::string out;
  out.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned char c = text[i];
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

struct Atoms {
  Atom client_list_stacking;
  Atom net_wm_name;
  Atom utf8_string;
  Atom wm_state;
  Atom net_wm_state;
  Atom net_wm_state_hidden;
};

// The window's title in UTF-8: _NET_WM_NAME when the window has it, else WM_NAME.
std::string Title(Display* display, Window window, const Atoms& atoms) {
  {
    Property name;
    if (ReadProperty(display, window, atoms.net_wm_name, name) && name.type == atoms.utf8_string &&
        name.format == 8) {
      return std::string(reinterpret_cast<const char*>(name.data), name.count);
    }
  }
  XTextProperty text{};
  if (!XGetWMName(display, window, &text) || !text.value) return {};
  std::string title;
  if (text.format != 8) {
    // no text
  } else if (text.encoding == XA_STRING) {
    title = Latin1ToUtf8(text.value, text.nitems);
  } else if (text.encoding == atoms.utf8_string) {
    title.assign(reinterpret_cast<const char*>(text.value), text.nitems);
  } else {
    char** list = nullptr;
    int count = 0;
    if (Xutf8TextPropertyToTextList(display, &text, &list, &count) >= Success && list) {
      if (count > 0 && list[0]) title = list[0];
      XFreeStringList(list);
    } else {
      title.assign(reinterpret_cast<const char*>(text.value), text.nitems);
    }
  }
  XFree(text.value);
  title.erase(std::find(title.begin(), title.end(), '\0'), title.end());
  return title;
}

bool HasProperty(Display* display, Window window, Atom name) {
  Property property;
  return ReadProperty(display, window, name, property);
}

// Under a window manager that does not publish its client list, the children of the root are
// its frames: the program's window is the one inside that carries WM_STATE. A window without
// any such descendant is taken as it is.
Window ClientWindow(Display* display, Window top, Atom wm_state) {
  if (wm_state == None || HasProperty(display, top, wm_state)) return top;
  std::deque<Window> pending{top};
  while (!pending.empty()) {
    const Window window = pending.front();
    pending.pop_front();
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) continue;
    std::vector<Window> level(children, children + count);
    if (children) XFree(children);
    for (Window child : level) {
      if (HasProperty(display, child, wm_state)) return child;
      pending.push_back(child);
    }
  }
  return top;
}

// The top-level windows, top of the stacking order first.
std::vector<Window> StackedTopLevels(Display* display, Window root, const Atoms& atoms) {
  std::vector<Window> windows;
  Property clients;
  if (ReadProperty(display, root, atoms.client_list_stacking, clients) && clients.type == XA_WINDOW &&
      clients.format == 32) {
    // Listed bottom to top; format-32 items arrive as longs.
    const auto* ids = reinterpret_cast<const unsigned long*>(clients.data);
    windows.assign(ids, ids + clients.count);
    std::reverse(windows.begin(), windows.end());
    return windows;
  }
  Window root_return = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, root, &root_return, &parent, &children, &count)) return windows;
  std::vector<Window> frames(children, children + count);
  if (children) XFree(children);
  std::reverse(frames.begin(), frames.end());  // XQueryTree lists bottom to top
  for (Window frame : frames) windows.push_back(ClientWindow(display, frame, atoms.wm_state));
  return windows;
}

// Minimised by the window manager: WM_STATE says iconic, or _NET_WM_STATE holds
// _NET_WM_STATE_HIDDEN. Windows counts a minimised window as visible.
bool Iconified(Display* display, Window window, const Atoms& atoms) {
  constexpr long kIconicState = 3;
  {
    Property state;
    if (ReadProperty(display, window, atoms.wm_state, state) && state.format == 32 && state.count >= 1 &&
        reinterpret_cast<const long*>(state.data)[0] == kIconicState) {
      return true;
    }
  }
  if (atoms.net_wm_state_hidden == None) return false;
  Property states;
  if (!ReadProperty(display, window, atoms.net_wm_state, states) || states.format != 32) return false;
  const auto* list = reinterpret_cast<const unsigned long*>(states.data);  // format 32 arrives as longs
  return std::find(list, list + states.count, atoms.net_wm_state_hidden) != list + states.count;
}

class X11Desktop : public Desktop {
 public:
  std::vector<TopWindow> TopLevelWindows() override {
    std::vector<TopWindow> result;
    Connection connection;
    Display* display = connection.get();
    if (!display) return result;
    const Atoms atoms{
        XInternAtom(display, "_NET_CLIENT_LIST_STACKING", True),
        XInternAtom(display, "_NET_WM_NAME", True),
        XInternAtom(display, "UTF8_STRING", True),
        XInternAtom(display, "WM_STATE", True),
        XInternAtom(display, "_NET_WM_STATE", True),
        XInternAtom(display, "_NET_WM_STATE_HIDDEN", True),
    };
    for (Window window : StackedTopLevels(display, DefaultRootWindow(display), atoms)) {
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(display, window, &attributes)) continue;  // gone meanwhile
      TopWindow top;
      top.handle = static_cast<std::uint32_t>(window);
      top.title = Title(display, window, atoms);
      top.visible = attributes.map_state == IsViewable || Iconified(display, window, atoms);
      result.push_back(std::move(top));
    }
    return result;
  }
};

}  // namespace

Desktop& SystemDesktop() {
  static X11Desktop desktop;
  return desktop;
}

bool DisplayAvailable() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XCloseDisplay(display);
  return true;
}

namespace {

struct HintAtoms {
  Atom type, type_normal, type_dialog, type_utility, state, skip_taskbar, motif;
};

// Asked for once, on the toolkit's connection.
const HintAtoms& HintAtomsOf(Display* display) {
  static const HintAtoms atoms = [display] {
    const char* names[] = {"_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG",
                           "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR",
                           "_MOTIF_WM_HINTS"};
    Atom got[7];
    XInternAtoms(display, const_cast<char**>(names), 7, False, got);
    return HintAtoms{got[0], got[1], got[2], got[3], got[4], got[5], got[6]};
  }();
  return atoms;
}

}  // namespace

void PrepareWindowKinds(void* display) {
  if (display) HintAtomsOf(static_cast<Display*>(display));
}

void MarkWindowKind(NativeWindow window, WindowKind kind, NativeWindow owner) {
  auto* display = static_cast<Display*>(window.display);
  if (!display || !window.handle) return;
  const HintAtoms& atoms = HintAtomsOf(display);
  const Window xid = window.handle;
  const Atom type = kind == WindowKind::Main      ? atoms.type_normal
                    : kind == WindowKind::Message ? atoms.type_dialog
                                                  : atoms.type_utility;
  XChangeProperty(display, xid, atoms.type, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&type), 1);
  // Functions: move and close only; decorations: border, title and window menu.
  const long motif[5] = {1 | 2, 4 | 32, 2 | 8 | 16, 0, 0};
  XChangeProperty(display, xid, atoms.motif, atoms.motif, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(motif), 5);
  if (kind == WindowKind::Tool) {
    XChangeProperty(display, xid, atoms.state, XA_ATOM, 32, PropModeAppend,
                    reinterpret_cast<const unsigned char*>(&atoms.skip_taskbar), 1);
  }
  if (kind != WindowKind::Main && owner.handle) XSetTransientForHint(display, xid, owner.handle);
  XFlush(display);
}

}  // namespace platform
