// A Windows path text as a value: its root, the levels below the root, and the operations the
// installer does on paths (join, parent, compare). It reads the text only; nothing here touches
// the machine (HostPath in paths.h does that).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

class WindowsPath {
 public:
  WindowsPath() = default;
  explicit WindowsPath(std::string text) : text_(std::move(text)) {}

  // The text as given.
  const std::string& text() const { return text_; }

  // The root, as it stands in the text: "C:\" for "C:\x", "C:" for the drive-relative "C:x",
  // "\\server\share" for a network path, "\" for a path from the current drive's root, and
  // nothing for a relative path. Both slashes separate, as Windows reads them.
  std::string_view root() const&;
  // The root is a view into the text: a temporary path's would outlive it.
  std::string_view root() const&& = delete;

  // The drive letter in upper case, or 0 for a network or relative path.
  char drive() const;
  bool IsNetwork() const;

  // The names below the root, without the empty ones that doubled or trailing separators leave
  // ("C:\a\\b\" has a and b).
  std::vector<std::string> levels() const;

  // The last level's name; the root itself when there is no level.
  std::string name() const;

  // The folder that holds the last level ("C:\a\b" and "C:\a\b\" give "C:\a", "C:\a" gives
  // "C:\"); a root is its own parent, and a relative single name has the empty path.
  WindowsPath parent() const;

  // The root and then the path of each level below it, top down: "C:\a\b" gives "C:\", "C:\a"
  // and "C:\a\b"; a relative path starts at its first level.
  std::vector<WindowsPath> chain() const;

  // The name below this path, separated by one backslash, none added when the path already ends
  // with a separator or is a bare drive ("C:\" and "x" give "C:\x", "C:" and "x" give "C:x").
  // The empty path gives "\x", as the product's own joins do.
  WindowsPath Join(std::string_view name) const;

 private:
  std::string text_;
};

// Windows compares paths as it reads them (NormalizeWindowsPath) without regard to letter case; a
// trailing separator below the root does not count ("c:\programas\" and "C:\x\..\Programas. " are
// "C:\Programas"). Negative, zero or positive, as the upper-case normal forms order.
int Compare(const WindowsPath& a, const WindowsPath& b);
inline bool operator==(const WindowsPath& a, const WindowsPath& b) { return Compare(a, b) == 0; }
inline bool operator!=(const WindowsPath& a, const WindowsPath& b) { return Compare(a, b) != 0; }
inline bool operator<(const WindowsPath& a, const WindowsPath& b) { return Compare(a, b) < 0; }

// How Windows reads the part of a path below its root, as Wine does: "." and ".." are steps (".."
// stops at the root); any other name is a name, three or more periods included; a name followed
// by a separator loses one trailing period ("a..\" is "a."); the path's end, when no separator
// follows it, loses all its trailing periods and blanks ("a. " is "a", "x\..." is "x").
struct PathReading {
  std::size_t climbs = 0;          // the ".." a relative path keeps above its first name
  std::vector<std::string> names;  // the names as Windows reads them
  // "..." before a separator reads as "..", a name no file may have: Windows refuses the path.
  bool refused = false;
};
PathReading ReadPathNames(std::string_view below_root, bool relative);

// The text of a root and names that Windows reads back as exactly those names: a name ending in a
// period gets one more where a separator follows it, and a last name ending in a period or a
// blank is followed by a separator. `trailing_separator` ends the text with one anyway.
std::string SpellPath(std::string_view root, const std::vector<std::string>& names, bool trailing_separator);

// The Windows path as Windows reads it (ReadPathNames), the drive upper-cased and separators made
// single backslashes, spelt so that it reads back the same (SpellPath): "c:\a\..\b\" gives
// "C:\b\", "C:\a\...\..\b. " gives "C:\a\b". A trailing backslash is kept; a refused
// path keeps its "..." ("C:\a\...\x").
std::string NormalizeWindowsPath(const std::string& windows_path);

// The text of `folder` joined with `name` (see WindowsPath::Join).
inline std::string JoinPath(const std::string& folder, std::string_view name) {
  return WindowsPath(folder).Join(name).text();
}

}  // namespace platform
