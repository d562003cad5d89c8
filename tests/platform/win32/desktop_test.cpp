// The desktop's top-level windows through GetTopWindow/GetWindow, with their titles and state.
#include "platform/desktop.h"

#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstdint>

namespace {

// A window procedure that leaves every message to the default handling.
LRESULT CALLBACK Plain(HWND window, UINT message, WPARAM w, LPARAM l) {
  return DefWindowProcA(window, message, w, l);
}

HWND MakeWindow(const char* title, bool shown) {
  // The static lambda registers the window class once. Later calls reuse the result, which is zero
  // if registration failed.
  static const ATOM kind = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Plain;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "InstalarPruebaVentana";
    return RegisterClassA(&wc);
  }();
  if (!kind) return nullptr;
  HWND window = CreateWindowExA(0, "InstalarPruebaVentana", title, WS_OVERLAPPEDWINDOW, 10, 10, 200, 100,
                                nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  // The class style has no WS_VISIBLE, so a window that is not shown stays hidden.
  if (window && shown) ShowWindow(window, SW_SHOWNORMAL);
  return window;
}

TEST(Desktop, ListsTopLevelWindowsWithTitleAndVisibility) {
  // A title of more than 99 characters, as the installer reads at most 99 of them.
  const std::string long_title = "Facturaci\xF3n " + std::string(120, 'x');  // ANSI
  HWND shown = MakeWindow("Instalaci\xF3n de prueba 7", true);  // ANSI: ó is 0xF3
  HWND hidden = MakeWindow("Ventana oculta de prueba 7", false);
  HWND longer = MakeWindow(long_title.c_str(), true);
  ASSERT_TRUE(shown && hidden && longer) << "no window could be made (no display?)";
  const auto windows = platform::SystemDesktop().TopLevelWindows();
  auto find = [&](HWND window) {
    // Handles are compared as the HWND cut to 32 bits, the form in which the listing stores them.
    auto handle = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window));
    return std::find_if(windows.begin(), windows.end(), [&](const auto& w) { return w.handle == handle; });
  };
  ASSERT_NE(find(shown), windows.end());
  ASSERT_NE(find(hidden), windows.end());
  ASSERT_NE(find(longer), windows.end());
  EXPECT_EQ(find(shown)->title, "Instalación de prueba 7");
  EXPECT_TRUE(find(shown)->visible);
  EXPECT_EQ(find(hidden)->title, "Ventana oculta de prueba 7");
  EXPECT_FALSE(find(hidden)->visible);
  // The title is read as 99 ANSI characters. In UTF-8, ó takes two bytes, so the title is 100
  // bytes long.
  EXPECT_EQ(find(longer)->title.size(), 99u + 1u) << "99 characters, the ó taking two bytes";
  for (HWND window : {shown, hidden, longer}) DestroyWindow(window);
  // Listed again after DestroyWindow, the shown window's handle must no longer appear.
  const auto after = platform::SystemDesktop().TopLevelWindows();
  EXPECT_TRUE(std::none_of(after.begin(), after.end(), [&](const auto& w) {
    return w.handle == static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(shown));
  }));
}

}  // namespace
