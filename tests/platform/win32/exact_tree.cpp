/*
 * Collects every folder beneath a host folder as slash-joined UTF-8 paths relative to it, read
 * through the extended-length prefix so each name keeps its stored spelling. ExactFolderTree
 * prefixes the converted folder and hands it to Walk, which recurses depth first and inserts each
 * folder's path into one shared set. Files are skipped, and a folder that cannot be listed adds
 * nothing.
 */
#include "../exact_tree.h"

#include <windows.h>

#include <string>

namespace testkit {
namespace {

std::wstring Wide(const std::string& utf8) {
  std::wstring wide(utf8.size(), L'\0');
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                                    static_cast<int>(wide.size()));
  wide.resize(static_cast<std::size_t>(n > 0 ? n : 0));
  return wide;
}

std::string Narrow(const std::wstring& wide) {
  // Three bytes per UTF-16 unit covers the worst case: a BMP character needs at most three bytes,
  // and a surrogate pair needs four for its two units.
  std::string utf8(wide.size() * 3, '\0');
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(),
                                    static_cast<int>(utf8.size()), nullptr, nullptr);
  utf8.resize(static_cast<std::size_t>(n > 0 ? n : 0));
  return utf8;
}

// A path under "\\?\" reaches each name as it is: no period or blank at a name's end is dropped.
void Walk(const std::wstring& folder, const std::string& relative, std::set<std::string>& tree) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L".." || !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    const std::string path = relative.empty() ? Narrow(name) : relative + "/" + Narrow(name);
    tree.insert(path);
    Walk(folder + L"\\" + name, path, tree);
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

}  // namespace

std::set<std::string> ExactFolderTree(const std::string& host_folder) {
  std::set<std::string> tree;
  Walk(L"\\\\?\\" + Wide(host_folder), "", tree);
  return tree;
}

}  // namespace testkit
