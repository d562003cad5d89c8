#include "platform/windows_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::WindowsPath;

// How each kind of path reads: its root, drive, levels, name, parent and the chain from its root.
TEST(WindowsPath, ReadsRootLevelsAndParent) {
  struct Case {
    std::string path;
    std::string root;
    char drive;
    bool network;
    std::vector<std::string> levels;
    std::string name;
    std::string parent;
    std::vector<std::string> chain;
  } cases[] = {
      {"C:\\x", "C:\\", 'C', false, {"x"}, "x", "C:\\", {"C:\\", "C:\\x"}},
      {"c:\\Programas\\Vimo", "c:\\", 'C', false, {"Programas", "Vimo"}, "Vimo", "c:\\Programas",
       {"c:\\", "c:\\Programas", "c:\\Programas\\Vimo"}},
      {"C:\\", "C:\\", 'C', false, {}, "C:\\", "C:\\", {"C:\\"}},
      // Trailing and doubled separators leave no empty level.
      {"C:\\Programas\\Vimo\\", "C:\\", 'C', false, {"Programas", "Vimo"}, "Vimo", "C:\\Programas",
       {"C:\\", "C:\\Programas", "C:\\Programas\\Vimo"}},
      {"C:\\a\\\\b", "C:\\", 'C', false, {"a", "b"}, "b", "C:\\a", {"C:\\", "C:\\a", "C:\\a\\b"}},
      {"D:/Datos/Copias", "D:/", 'D', false, {"Datos", "Copias"}, "Copias", "D:/Datos",
       {"D:/", "D:/Datos", "D:/Datos\\Copias"}},
      // The server and the share are the root of a network path.
      {"\\\\server\\share\\x", "\\\\server\\share", 0, true, {"x"}, "x", "\\\\server\\share",
       {"\\\\server\\share", "\\\\server\\share\\x"}},
      {"\\\\server\\share", "\\\\server\\share", 0, true, {}, "\\\\server\\share", "\\\\server\\share",
       {"\\\\server\\share"}},
      {"\\\\server", "\\\\server", 0, true, {}, "\\\\server", "\\\\server", {"\\\\server"}},
      // The current drive's root, a drive's current folder, a relative path.
      {"\\Temp\\x", "\\", 0, false, {"Temp", "x"}, "x", "\\Temp", {"\\", "\\Temp", "\\Temp\\x"}},
      {"C:Datos\\x", "C:", 'C', false, {"Datos", "x"}, "x", "C:Datos", {"C:", "C:Datos", "C:Datos\\x"}},
      {"Datos\\x", "", 0, false, {"Datos", "x"}, "x", "Datos", {"Datos", "Datos\\x"}},
      {"Datos", "", 0, false, {"Datos"}, "Datos", "", {"Datos"}},
      {"", "", 0, false, {}, "", "", {}},
      // A folder whose name ends in a period or a blank keeps the separator after it, which
      // Windows needs to read that name.
      {"C:\\a..\\b", "C:\\", 'C', false, {"a..", "b"}, "b", "C:\\a..\\", {"C:\\", "C:\\a..\\", "C:\\a..\\b"}},
      {"C:\\a \\b.\\", "C:\\", 'C', false, {"a ", "b."}, "b.", "C:\\a \\",
       {"C:\\", "C:\\a \\", "C:\\a \\b.\\"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const WindowsPath path(c.path);
    EXPECT_EQ(path.text(), c.path);
    EXPECT_EQ(std::string(path.root()), c.root);
    EXPECT_EQ(path.drive(), c.drive);
    EXPECT_EQ(path.IsNetwork(), c.network);
    EXPECT_EQ(path.levels(), c.levels);
    EXPECT_EQ(path.name(), c.name);
    EXPECT_EQ(path.parent().text(), c.parent);
    std::vector<std::string> chain;
    for (const WindowsPath& level : path.chain()) chain.push_back(level.text());
    EXPECT_EQ(chain, c.chain);
  }
}

TEST(WindowsPath, JoinPutsOneSeparatorBetween) {
  struct Case {
    std::string folder;
    std::string name;
    std::string joined;
  } cases[] = {
      {"C:\\Programas\\Vimo", "Setup.lst", "C:\\Programas\\Vimo\\Setup.lst"},
      {"C:\\Programas\\Vimo\\", "Setup.lst", "C:\\Programas\\Vimo\\Setup.lst"},
      {"C:\\", "x", "C:\\x"},
      {"\\\\server\\share", "x", "\\\\server\\share\\x"},
      {"C:", "x", "C:x"},  // a bare drive stays on its current folder
      {"Datos", "x", "Datos\\x"},
      {"", "x", "\\x"},
      {"C:\\Programas", "", "C:\\Programas\\"},  // the folder as a listing names it
      {"C:\\Programas\\", "", "C:\\Programas\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder + " + " + c.name);
    EXPECT_EQ(WindowsPath(c.folder).Join(c.name).text(), c.joined);
    EXPECT_EQ(platform::JoinPath(c.folder, c.name), c.joined);
  }
}

TEST(WindowsPath, ComparesAsWindowsDoes) {
  struct Case {
    std::string a;
    std::string b;
    int order;  // the sign of Compare(a, b)
  } cases[] = {
      {"C:\\Programas\\Vimo", "c:\\PROGRAMAS\\vimo", 0},
      {"C:\\Programas\\Vimo\\", "C:\\Programas\\Vimo", 0},
      {"C:\\Programas\\Vimo\\\\", "C:\\PROGRAMAS\\VIMO", 0},
      {"C:\\Año", "c:\\AÑO", 0},  // Latin-1 letters too
      {"\\\\Server\\Share\\x", "\\\\SERVER\\share\\X", 0},
      {"C:\\", "c:\\", 0},
      {"C:\\", "C:", 1},  // the root keeps its separator
      {"C:\\a", "C:\\b", -1},
      {"C:\\B", "C:\\a", 1},
      {"C:\\a", "C:\\a\\b", -1},
      {"D:\\a", "C:\\a", 1},
      // The folder each names, as Windows reads periods, blanks and steps.
      {"C:\\x\\..\\Programas. ", "c:\\programas\\", 0},
      {"C:\\a\\...\\..\\b", "C:\\A\\B", 0},
      {"C:\\a..\\", "C:\\a.", 1},  // the folder "a." is not "a"
  };
  auto sign = [](int n) { return (n > 0) - (n < 0); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " vs " + c.b);
    const WindowsPath a(c.a), b(c.b);
    EXPECT_EQ(sign(platform::Compare(a, b)), c.order);
    EXPECT_EQ(sign(platform::Compare(b, a)), -c.order);
    EXPECT_EQ(a == b, c.order == 0);
    EXPECT_EQ(a < b, c.order < 0);
  }
}

TEST(NormalizeWindowsPath, AppliesDotsAndSeparators) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"c:\\a\\..\\b\\", "C:\\b\\"}, {"C:/a//b/./c", "C:\\a\\b\\c"}, {"c:\\..\\..", "C:\\"},
      {"C:\\", "C:\\"},              {"\\a\\..\\b", "\\b"},
      // ".." stops at a network path's share; a relative path keeps the ones it cannot apply.
      {"\\\\srv\\sh\\a\\..\\..\\x", "\\\\srv\\sh\\x"}, {"\\\\srv\\sh\\", "\\\\srv\\sh\\"},
      {"a\\..\\..\\b", "..\\b"}, {"c:x\\..\\..\\y", "C:y"},
      // Periods and blanks as Windows reads them, spelt so that they read back the same.
      {"C:\\a\\...\\..\\b. ", "C:\\a\\b"}, {"C:\\a.\\b", "C:\\a\\b"}, {"C:\\a..\\b", "C:\\a..\\b"},
      {"C:\\a\\b . .", "C:\\a\\b"}, {"C:\\a\\b.. \\", "C:\\a\\b.. \\"}, {"C:\\a\\b\\. ", "C:\\a\\b"},
      {"C:\\a \\b\\..", "C:\\a"}, {"C:\\a \\.\\b", "C:\\a \\b"}, {"C:\\.....\\x", "C:\\.....\\x"},
      {"a\\...\\..\\..\\b", "b"}, {"a\\...\\..\\..\\..\\b", "..\\b"}, {"\\\\srv\\sh\\...", "\\\\srv\\sh"},
      // "..." before a separator reads as "..": the path is refused, and keeps its spelling.
      {"C:\\a\\...\\x", "C:\\a\\...\\x"}, {"...\\x", "...\\x"},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(platform::NormalizeWindowsPath(k.in), k.out) << k.in;
    EXPECT_EQ(platform::NormalizeWindowsPath(k.out), k.out) << k.in;
  }
}

}  // namespace
