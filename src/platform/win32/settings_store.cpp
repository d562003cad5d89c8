// The current user's hive through the registry API, read only.
#include "platform/settings_store.h"

#include <vector>

#include "platform/win32/native.h"

namespace platform {
namespace {

std::string ReadHiveValue(const std::string& key_path, const std::string& value_name) {
  auto key_ansi = win32::ToAnsi(key_path);
  auto name_ansi = win32::ToAnsi(value_name);
  if (!key_ansi || !name_ansi) return {};  // no such name can be stored
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, key_ansi->c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return {};
  std::string value;
  std::vector<char> buffer(256);
  for (int attempt = 0; attempt < 8; ++attempt) {
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(buffer.size());
    LONG rc = RegQueryValueExA(key, name_ansi->c_str(), nullptr, &type,
                               reinterpret_cast<BYTE*>(buffer.data()), &size);
    if (rc == ERROR_MORE_DATA) {
      buffer.resize(size + 1);
      continue;
    }
    if (rc == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
      std::string_view text(buffer.data(), std::min<std::size_t>(size, buffer.size()));
      // A program sees a string up to its first null character.
      if (auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
      value = win32::FromAnsi(text);
    }
    break;
  }
  RegCloseKey(key);
  return value;
}

}  // namespace

std::string ReadUserValue(const std::string& key_path, const std::string& value_name) {
  return ReadHiveValue(key_path, value_name);
}

}  // namespace platform
