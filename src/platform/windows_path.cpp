#include "platform/windows_path.h"

#include <algorithm>
#include <cctype>

#include "platform/host.h"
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
  const std::vector<std::string> names = levels();
  if (names.empty()) return *this;
  std::string out(root());
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    out = out.empty() ? names[i] : WindowsPath(std::move(out)).Join(names[i]).text();
  }
  return WindowsPath(std::move(out));
}

std::vector<WindowsPath> WindowsPath::chain() const {
  std::vector<WindowsPath> out;
  const std::string_view top = root();
  if (!top.empty()) out.emplace_back(std::string(top));
  for (std::string& name : levels()) {
    if (out.empty()) out.emplace_back(std::move(name));
    else out.push_back(out.back().Join(name));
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

std::string NormalizeWindowsPath(const std::string& windows_path) {
  std::string path = windows_path;
  std::replace(path.begin(), path.end(), '/', '\\');
  const std::size_t root_length = RootLength(path);
  std::string out = path.substr(0, root_length);
  if (out.size() >= 2 && out[1] == ':') out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
  const std::string_view rest = std::string_view(path).substr(root_length);
  std::vector<std::string> names;
  for (std::string& name : PathNames(rest)) {
    if (name == "..") {
      // ".." stops at the root; only a relative path keeps the ones it cannot apply.
      if (!names.empty() && names.back() != "..") names.pop_back();
      else if (out.empty()) names.push_back(name);
      continue;
    }
    names.push_back(std::move(name));
  }
  WindowsPath normalized(std::move(out));
  for (const std::string& name : names)
    normalized = normalized.text().empty() ? WindowsPath(name) : normalized.Join(name);
  std::string text = normalized.text();
  // A trailing separator is kept below the root (a network root keeps it too).
  const bool network = WindowsPath(path).IsNetwork();
  if (!rest.empty() && rest.back() == '\\' && (!names.empty() || network) && !text.empty() && text.back() != '\\')
    text += '\\';
  return text;
}

int Compare(const WindowsPath& a, const WindowsPath& b) {
  return UpperCase(WithoutTrailingSeparators(a.text())).compare(UpperCase(WithoutTrailingSeparators(b.text())));
}

}  // namespace platform
