// How a path's periods and blanks read, on the machine: the path value's normal form, the host's
// resolution and Windows' own calls (under Wine) name the same folder for every path of a table.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "exact_tree.h"
#include "kit/raised.h"
#include "kit/test_machine.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/windows_path.h"

namespace fs = std::filesystem;
using platform::kErrBadFileName;
using platform::kErrPathFileAccess;

namespace {

struct Row {
  std::string path;    // made with the platform's MakeFolder, in table order
  std::string normal;  // NormalizeWindowsPath of it
  std::string folder;  // the folder it names, below the table's base, exactly as the disk holds it
  int error;           // what MakeFolder raises
};

// Makes each row's folder and checks its normal form, then the whole tree below `base_host`:
// every folder of the table and no other.
void CheckTable(const std::vector<Row>& rows, const std::string& base_host) {
  std::set<std::string> expected;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(platform::NormalizeWindowsPath(row.path), row.normal);
    EXPECT_EQ(testkit::ErrorOf([&] { platform::MakeFolder(row.path); }), row.error);
    if (row.error == 0) expected.insert(row.folder);
  }
  EXPECT_EQ(testkit::ExactFolderTree(base_host), expected);
}

TEST(PathReading, PeriodsAndBlanksNameTheSameFolderEverywhere) {
  testkit::TestMachine machine;
  machine.MakeFolders("C:\\Puntos");
  // Relative paths start at the current folder, which the Linux host takes as C:\.
  const fs::path previous = fs::current_path();
  fs::current_path(fs::path(machine.HostPath("C:\\")));
  const std::vector<Row> rows = {
      {"C:\\Puntos\\a", "C:\\Puntos\\a", "a", 0},
      // Three periods are a name, which the ".." after it takes back.
      {"C:\\Puntos\\a\\...\\..\\b", "C:\\Puntos\\a\\b", "a/b", 0},
      {"C:\\Puntos\\...\\..\\p", "C:\\Puntos\\p", "p", 0},
      // Before a separator "..." loses one period: "..", a name no folder may have.
      {"C:\\Puntos\\a\\...\\x", "C:\\Puntos\\a\\...\\x", "", kErrBadFileName},
      {"C:\\Puntos\\a\\...\\", "C:\\Puntos\\a\\...\\", "", kErrBadFileName},
      // Four periods before a separator are the name "...".
      {"C:\\Puntos\\a\\....\\", "C:\\Puntos\\a\\....\\", "a/...", 0},
      {"C:\\Puntos\\a\\....\\j", "C:\\Puntos\\a\\....\\j", "a/.../j", 0},
      // At the end all periods and blanks go; with a separator after it, one period only.
      {"C:\\Puntos\\d..", "C:\\Puntos\\d", "d", 0},
      {"C:\\Puntos\\d..\\", "C:\\Puntos\\d..\\", "d.", 0},
      {"C:\\Puntos\\d..\\x", "C:\\Puntos\\d..\\x", "d./x", 0},
      {"C:\\Puntos\\d.\\y", "C:\\Puntos\\d\\y", "d/y", 0},
      {"C:\\Puntos\\e. .", "C:\\Puntos\\e", "e", 0},
      {"C:\\Puntos\\o ..\\", "C:\\Puntos\\o ..\\", "o .", 0},
      // Blanks stay where a separator follows.
      {"C:\\Puntos\\f \\", "C:\\Puntos\\f \\", "f ", 0},
      {"C:\\Puntos\\f \\g. \\", "C:\\Puntos\\f \\g. \\", "f /g. ", 0},
      {"C:\\Puntos\\m.. \\", "C:\\Puntos\\m.. \\", "m.. ", 0},
      {"C:\\Puntos\\k", "C:\\Puntos\\k", "k", 0},
      {"C:\\Puntos\\k\\ .\\", "C:\\Puntos\\k\\ \\", "k/ ", 0},
      {"C:\\Puntos\\k\\ .\\l", "C:\\Puntos\\k\\ \\l", "k/ /l", 0},
      // A step at the end leaves the name before it at the end.
      {"C:\\Puntos\\f \\g. \\h\\..", "C:\\Puntos\\f \\g", "f /g", 0},
      {"C:\\Puntos\\f \\.", "C:\\Puntos\\f", "f", 0},  // not "f "
      // Names that read as nothing leave the folder above.
      {"C:\\Puntos\\a\\...", "C:\\Puntos\\a", "", kErrPathFileAccess},
      {"C:\\Puntos\\a\\...\\.", "C:\\Puntos\\a", "", kErrPathFileAccess},
      {"C:\\Puntos\\a\\ . ", "C:\\Puntos\\a", "", kErrPathFileAccess},
      {"C:\\Puntos\\..\\Puntos\\q.", "C:\\Puntos\\q", "q", 0},
      // Relative paths and paths from the current drive's root.
      {"Puntos\\r", "Puntos\\r", "r", 0},
      {"Puntos\\r\\...\\..\\s", "Puntos\\r\\s", "r/s", 0},
      {"Puntos\\r\\t..\\", "Puntos\\r\\t..\\", "r/t.", 0},
      {"..\\Puntos\\u. ", "..\\Puntos\\u", "u", 0},
      {"\\Puntos\\v. ", "\\Puntos\\v", "v", 0},
  };
  CheckTable(rows, machine.HostPath("C:\\Puntos"));
  fs::current_path(previous);
}

TEST(PathReading, PeriodsAndBlanksOnANetworkShare) {
  testkit::TestMachine machine;
  const std::string share = machine.AddNetworkShare("servidor", "puntos");
  const std::vector<Row> rows = {
      {"\\\\servidor\\puntos\\a", "\\\\servidor\\puntos\\a", "a", 0},
      {"\\\\servidor\\puntos\\a\\...\\..\\b", "\\\\servidor\\puntos\\a\\b", "a/b", 0},
      // The share is the root: ".." stops there.
      {"\\\\servidor\\puntos\\..\\..\\c. ", "\\\\servidor\\puntos\\c", "c", 0},
      {"\\\\servidor\\puntos\\d..\\", "\\\\servidor\\puntos\\d..\\", "d.", 0},
      {"\\\\servidor\\puntos\\a\\....\\", "\\\\servidor\\puntos\\a\\....\\", "a/...", 0},
      {"\\\\servidor\\puntos\\...\\x", "\\\\servidor\\puntos\\...\\x", "", kErrBadFileName},
  };
  CheckTable(rows, share);
}

}  // namespace
