#include "platform/desktop.h"

#include "deploy/fs_helpers.h"
#include "kit/eventually.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// After gtest: Xlib's macros (None, Bool, Status) clash with names in gtest's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// A private X server on a display number it picks itself, for the length of one test.
class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("DISPLAY")) saved_display_ = old;
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    fcntl(channel[0], F_SETFD, FD_CLOEXEC);
    const std::string fd = std::to_string(channel[1]);
    server_ = fork();
    ASSERT_GE(server_, 0);
    if (server_ == 0) {
      // The server ends with the test even when the test dies first.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
             "640x480x24", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(channel[1]);

    std::string number;
    pollfd wait_for{channel[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && poll(&wait_for, 1, 30000) > 0) {
      char buffer[16];
      const ssize_t n = read(channel[0], buffer, sizeof buffer);
      if (n <= 0) break;
      number.append(buffer, static_cast<std::size_t>(n));
    }
    close(channel[0]);
    ASSERT_NE(number.find('\n'), std::string::npos) << "Xvfb gave no display number";
    setenv("DISPLAY", (":" + number.substr(0, number.find('\n'))).c_str(), 1);
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
    root_ = DefaultRootWindow(display_);
  }

  void TearDown() override {
    if (display_) XCloseDisplay(display_);
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
    if (saved_display_) {
      setenv("DISPLAY", saved_display_->c_str(), 1);
    } else {
      unsetenv("DISPLAY");
    }
  }

  Atom Intern(const char* name) { return XInternAtom(display_, name, False); }

  // title_utf8 goes to _NET_WM_NAME, title_latin1 to WM_NAME; either may be absent.
  Window Create(Window parent, const char* title_utf8, const char* title_latin1, bool mapped) {
    const Window window = XCreateSimpleWindow(display_, parent, 10, 10, 100, 80, 0, 0, 0);
    if (title_latin1) XStoreName(display_, window, title_latin1);
    if (title_utf8) {
      XChangeProperty(display_, window, Intern("_NET_WM_NAME"), Intern("UTF8_STRING"), 8,
                      PropModeReplace, reinterpret_cast<const unsigned char*>(title_utf8),
                      static_cast<int>(std::char_traits<char>::length(title_utf8)));
    }
    if (mapped) XMapWindow(display_, window);
    return window;
  }

  // The windows read from the desktop, keeping those of `ours` only, in the order read.
  static std::vector<platform::TopWindow> Only(const std::vector<Window>& ours) {
    std::vector<platform::TopWindow> kept;
    for (const auto& window : platform::SystemDesktop().TopLevelWindows()) {
      if (std::find(ours.begin(), ours.end(), window.handle) != ours.end()) kept.push_back(window);
    }
    return kept;
  }

  struct Expected {
    Window window;
    std::string title;
    bool visible;
  };
  static void ExpectWindows(const std::vector<platform::TopWindow>& read,
                            const std::vector<Expected>& expected) {
    ASSERT_EQ(read.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE("window " + std::to_string(i) + " from the top");
      EXPECT_EQ(read[i].handle, expected[i].window);
      EXPECT_EQ(read[i].title, expected[i].title);
      EXPECT_EQ(read[i].visible, expected[i].visible);
    }
  }

  std::optional<std::string> saved_display_;
  pid_t server_ = 0;
  Display* display_ = nullptr;
  Window root_ = 0;
};

TEST_F(DesktopTest, TopLevelWindowsFromTheTopWithTitlesAndVisibility) {
  struct Case {
    const char* utf8;
    const char* latin1;
    bool mapped;
    std::string title;
  };
  // Raised in this order, so the last one ends on top.
  const Case cases[] = {
      {nullptr, "Ventana de abajo", true, "Ventana de abajo"},
      {nullptr, nullptr, true, ""},
      {"Facturación 2024 — €", "Facturacion", true, "Facturación 2024 — €"},
      {nullptr, "Oculta", false, "Oculta"},
      {nullptr, "Configuraci\xf3n", true, "Configuración"},
  };
  std::vector<Window> ours;
  std::vector<Expected> expected;
  for (const auto& c : cases) {
    ours.push_back(Create(root_, c.utf8, c.latin1, c.mapped));
    expected.insert(expected.begin(), {ours.back(), c.title, c.mapped});
  }
  // Stacking set against creation order: raise them in reverse, then in the table's order.
  for (auto it = ours.rbegin(); it != ours.rend(); ++it) XRaiseWindow(display_, *it);
  for (Window window : ours) XRaiseWindow(display_, window);
  XSync(display_, False);

  ExpectWindows(Only(ours), expected);
}

TEST_F(DesktopTest, WindowManagerListAndFramesGiveTheProgramsWindows) {
  // A window manager that publishes its clients, bottom to top; one listed window has vanished.
  const Window lower = Create(root_, "Agenda", nullptr, true);
  const Window unlisted = Create(root_, "Sin gestionar", nullptr, true);
  const Window upper = Create(root_, nullptr, "Correo", false);
  const Window vanished = Create(root_, "Cerrada", nullptr, true);
  XDestroyWindow(display_, vanished);
  const unsigned long stacking[] = {lower, vanished, upper};
  XChangeProperty(display_, root_, Intern("_NET_CLIENT_LIST_STACKING"), XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(stacking), 3);
  XSync(display_, False);
  ExpectWindows(Only({lower, unlisted, upper, vanished}), {{upper, "Correo", false}, {lower, "Agenda", true}});
}

TEST_F(DesktopTest, FramesOfAWindowManagerWithoutAClientListShowTheirClients) {
  const Atom wm_state = Intern("WM_STATE");
  const long normal_state[] = {1, 0};
  std::vector<Window> frames;
  std::vector<Window> clients;
  for (const char* title : {"Primera", "Segunda"}) {
    frames.push_back(Create(root_, nullptr, nullptr, true));
    const Window decoration = Create(frames.back(), nullptr, "marco", true);
    clients.push_back(Create(decoration, title, nullptr, true));
    XChangeProperty(display_, clients.back(), wm_state, wm_state, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(normal_state), 2);
  }
  XRaiseWindow(display_, frames[0]);
  XSync(display_, False);
  std::vector<Window> ours = frames;
  ours.insert(ours.end(), clients.begin(), clients.end());
  ExpectWindows(Only(ours), {{clients[0], "Primera", true}, {clients[1], "Segunda", true}});
}

// Windows' IsWindowVisible is true for a minimised window: an iconified window counts as visible,
// a withdrawn or merely unmapped one does not.
TEST_F(DesktopTest, IconifiedWindowsCountAsVisible) {
  const Atom wm_state = Intern("WM_STATE");
  const Atom net_wm_state = Intern("_NET_WM_STATE");
  const Atom hidden = Intern("_NET_WM_STATE_HIDDEN");
  const Atom above = Intern("_NET_WM_STATE_ABOVE");
  struct Case {
    const char* title;
    long wm_state;                 // -1: none
    std::vector<unsigned long> net_states;
    bool visible;
  } cases[] = {
      {"Iconica", 3, {}, true},
      {"Oculta por el gestor", -1, {above, hidden}, true},
      {"Retirada", 0, {}, false},
      {"Normal sin mapear", 1, {above}, false},
  };
  std::vector<Window> ours;
  std::vector<Expected> expected;
  for (const auto& c : cases) {
    const Window window = Create(root_, c.title, nullptr, false);
    if (c.wm_state >= 0) {
      const long state[] = {c.wm_state, 0};
      XChangeProperty(display_, window, wm_state, wm_state, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(state), 2);
    }
    if (!c.net_states.empty()) {
      XChangeProperty(display_, window, net_wm_state, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(c.net_states.data()),
                      static_cast<int>(c.net_states.size()));
    }
    ours.push_back(window);
    expected.insert(expected.begin(), {window, c.title, c.visible});
  }
  for (Window window : ours) XRaiseWindow(display_, window);
  XSync(display_, False);
  ExpectWindows(Only(ours), expected);
}

// A real window manager minimises the updater's window: the script must still see it running.
TEST_F(DesktopTest, WindowMinimisedByTheWindowManagerIsStillFound) {
  const pid_t manager = fork();
  ASSERT_GE(manager, 0);
  if (manager == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
    _exit(127);
  }
  struct Stop {
    pid_t pid;
    ~Stop() {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  } stop{manager};
  // Reads a property: its first 32-bit item, 0 when it has none, -1 when the window lacks it.
  auto read = [&](Window window, Atom property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    long value = -1;
    if (XGetWindowProperty(display_, window, property, 0, 16, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) == Success &&
        type != 0) {
      value = format == 32 && count > 0 ? reinterpret_cast<long*>(data)[0] : 0;
    }
    if (data) XFree(data);
    return value;
  };
  // Polls the server until `done` holds, doing `again` now and then; bounded, so a manager that
  // never answers fails the test instead of hanging it.
  auto wait_until = [&](const std::function<bool()>& done, const std::function<void()>& again = [] {}) {
    int polls = 0;
    return testkit::Eventually(
        [&] {
          XSync(display_, False);
          if (done()) return true;
          if (++polls % 40 == 0) again();
          return false;
        },
        std::chrono::seconds(20), std::chrono::milliseconds(50));
  };
  // The manager publishes its client list once it has taken over the screen.
  ASSERT_TRUE(wait_until([&] { return read(root_, Intern("_NET_CLIENT_LIST")) != -1; })) << "openbox did not start";

  const Window window = Create(root_, "Corvena Update", "Corvena Update", true);
  const Atom wm_state = Intern("WM_STATE");
  // A map request that reaches the manager while it is still starting is dropped: ask again.
  ASSERT_TRUE(wait_until([&] { return read(window, wm_state) == 1; }, [&] { XMapWindow(display_, window); }))
      << "the window was not managed";
  std::uint32_t handle = 0;
  EXPECT_TRUE(deploy::FindTitledWindow(platform::SystemDesktop(), "Corvena Update", handle));
  EXPECT_EQ(handle, window);

  XIconifyWindow(display_, window, DefaultScreen(display_));
  ASSERT_TRUE(wait_until([&] { return read(window, wm_state) == 3; })) << "the window was not iconified";
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(display_, window, &attributes));
  EXPECT_NE(attributes.map_state, IsViewable);
  handle = 0;
  EXPECT_TRUE(deploy::FindTitledWindow(platform::SystemDesktop(), "corvena update", handle));
  EXPECT_EQ(handle, window);
  EXPECT_TRUE(deploy::IsWindowShown(platform::SystemDesktop(), static_cast<std::uint32_t>(window)));
}

TEST(DesktopWithoutDisplay, ListsNoWindows) {
  std::optional<std::string> saved;
  if (const char* old = std::getenv("DISPLAY")) saved = old;
  for (const char* display : {static_cast<const char*>(nullptr), ""}) {
    if (display) {
      setenv("DISPLAY", display, 1);
    } else {
      unsetenv("DISPLAY");
    }
    EXPECT_TRUE(platform::SystemDesktop().TopLevelWindows().empty()) << (display ? "empty" : "unset");
  }
  if (saved) {
    setenv("DISPLAY", saved->c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
}

}  // namespace
