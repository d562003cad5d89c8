#include "platform/windows_path.h"

#include <algorithm>
#include <cctype>

#include "platform/text.h"

namespace platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The one reading of a path's root: a network share, a drive (rooted or not), the current
// drive's root, or nothing.
std::size_t RootLength(std::string_view text) {
  if (text.size() >= 2 && IsSeparator(text[0]) && IsSeparator(text[1])) {
    auto next = [&](std::size_t from) {
      for (std::size_t i = from; i < text.size(); ++i)
        if (IsSeparator(text[i])) return i;
      return text.size();
    };
    const std::size_t server_end = next(2);
    return server_end == text.size() ? server_end : next(server_end + 1);
  }
  if (text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':')
    return text.size() >= 3 && IsSeparator(text[2]) ? 3 : 2;
  if (!text.empty() && IsSeparator(text[0])) return 1;
  return 0;
}

// The text without the separators that end it below the root.
std::string_view WithoutTrailingSeparators(std::string_view text) {
  const std::size_t root = RootLength(text);
  while (text.size() > root && IsSeparator(text.back())) text.remove_suffix(1);
  return text;
}

// A name that Windows would change at the end of a path without a separator after it.
bool NeedsSeparator(std::string_view name) { return !name.empty() && (name.back() == '.' || name.back() == ' '); }

}  // namespace

std::string_view WindowsPath::root() const& { return std::string_view(text_).substr(0, RootLength(text_)); }

char WindowsPath::drive() const {
  const std::string_view r = root();
  if (r.size() >= 2 && r[1] == ':') return static_cast<char>(std::toupper(static_cast<unsigned char>(r[0])));
  return 0;
}

bool WindowsPath::IsNetwork() const {
  const std::string_view r = root();
  return r.size() >= 2 && IsSeparator(r[0]) && IsSeparator(r[1]);
}

std::vector<std::string> WindowsPath::levels() const {
  std::vector<std::string> names;
  std::string name;
  for (std::size_t i = RootLength(text_); i <= text_.size(); ++i) {
    if (i == text_.size() || IsSeparator(text_[i])) {
      if (!name.empty()) names.push_back(std::move(name));
      name.clear();
    } else {
      name += text_[i];
    }
  }
  return names;
}

std::string WindowsPath::name() const {
  const std::vector<std::string> names = levels();
  return names.empty() ? std::string(root()) : names.back();
}

WindowsPath WindowsPath::parent() const {
  std::vector<WindowsPath> levels_down = chain();
  if (levels_down.size() < 2) return levels().empty() ? *this : WindowsPath();
  return levels_down[levels_down.size() - 2];
}

std::vector<WindowsPath> WindowsPath::chain() const {
  std::vector<WindowsPath> out;
  const std::string_view top = root();
  if (!top.empty()) out.emplace_back(std::string(top));
  const std::vector<std::string> names = levels();
  const bool trailing = WithoutTrailingSeparators(text_).size() < text_.size();
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string level = out.empty() ? names[i] : out.back().Join(names[i]).text();
    // A folder above the last level, whose name ends in a period or a blank, keeps the separator
    // that followed it: without it Windows would read another name.
    if ((i + 1 < names.size() || trailing) && NeedsSeparator(names[i])) level += '\\';
    out.emplace_back(std::move(level));
  }
  return out;
}

WindowsPath WindowsPath::Join(std::string_view name) const {
  std::string out = text_;
  const bool bare_drive = out.size() == 2 && out[1] == ':' && RootLength(out) == 2;
  if (!bare_drive && (out.empty() || !IsSeparator(out.back()))) out += '\\';
  out += name;
  return WindowsPath(std::move(out));
}

PathReading ReadPathNames(std::string_view below_root, bool relative) {
  PathReading reading;
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    std::size_t end = start;
    while (end < below_root.size() && !IsSeparator(below_root[end])) ++end;
    parts.push_back(below_root.substr(start, end - start));
    if (end == below_root.size()) break;
    start = end + 1;
  }
  // The end of the path loses its trailing periods and blanks; a name left empty is no name.
  auto trim_end = [&](std::string& name) {
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  };
  auto trim_last_name = [&] {
    if (reading.names.empty()) return;
    trim_end(reading.names.back());
    if (reading.names.back().empty()) reading.names.pop_back();
  };
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string_view part = parts[i];
    const bool at_end = i + 1 == parts.size();  // no separator follows it
    if (part.empty()) continue;
    if (part == "." || part == "..") {
      if (part == "..") {
        if (!reading.names.empty()) reading.names.pop_back();
        else if (relative) ++reading.climbs;
      }
      // A step at the end leaves the path ending with the name before it.
      if (at_end) trim_last_name();
      continue;
    }
    std::string name(part);
    if (at_end) trim_end(name);
    else if (name.back() == '.') name.pop_back();
    if (!name.empty()) reading.names.push_back(std::move(name));
  }
  reading.refused = std::find(reading.names.begin(), reading.names.end(), "..") != reading.names.end();
  return reading;
}

std::string SpellPath(std::string_view root, const std::vector<std::string>& names, bool trailing_separator) {
  std::string out(root);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!out.empty() && !IsSeparator(out.back()) && !(out.size() == 2 && out[1] == ':')) out += '\\';
    out += names[i];
    const bool last = i + 1 == names.size();
    if (!last || trailing_separator || NeedsSeparator(names[i])) {
      if (names[i].back() == '.') out += '.';
      if (last) out += '\\';
    }
  }
  if (names.empty() && trailing_separator && !out.empty() && !IsSeparator(out.back())) out += '\\';
  return out;
}

std::string NormalizeWindowsPath(const std::string& windows_path) {
  std::string path = windows_path;
  std::replace(path.begin(), path.end(), '/', '\\');
  const std::size_t root_length = RootLength(path);
  std::string root = path.substr(0, root_length);
  if (root.size() >= 2 && root[1] == ':') root[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(root[0])));
  const std::string_view rest = std::string_view(path).substr(root_length);
  const PathReading reading = ReadPathNames(rest, root.empty());
  // ".." stops at the root; only a relative path keeps the ones it cannot apply.
  for (std::size_t i = 0; i < reading.climbs; ++i) root += i == 0 ? ".." : "\\..";
  // A trailing separator is kept below the root (a network root keeps it too).
  const bool trailing = !rest.empty() && rest.back() == '\\' &&
                        (!reading.names.empty() || reading.climbs > 0 || WindowsPath(path).IsNetwork());
  return SpellPath(root, reading.names, trailing);
}

int Compare(const WindowsPath& a, const WindowsPath& b) {
  const std::string first = NormalizeWindowsPath(a.text()), second = NormalizeWindowsPath(b.text());
  return UpperCase(WithoutTrailingSeparators(first)).compare(UpperCase(WithoutTrailingSeparators(second)));
}

}  // namespace platform
