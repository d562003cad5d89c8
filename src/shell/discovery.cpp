/*
 * Works out where a product is installed and which version of it is installed, using the settings
 * store. FindInstalledFolder looks up the product code in a fixed table that names the settings
 * application, the key under section "BDD", and a rule for turning that key into a folder; it then
 * moves any folder on another drive to drive C:. ReadCurrentVersion reads three values from the
 * VERSION section and composes the version text into the state.
 */
#include "shell/discovery.h"

#include <array>
#include <string_view>

#include "platform/settings_store.h"
#include "platform/text.h"

namespace shell {
namespace {

// Fixed takes the folder from the table, Derived takes the setting minus its last four characters,
// and Value takes the setting unchanged.
enum class Rule { Fixed, Derived, Value };

struct DiscoveryRow {
  std::string_view app_code;
  std::string_view settings_app;
  std::string_view key;
  Rule rule;
  std::string_view folder;  // the fixed folder
};

constexpr std::array<DiscoveryRow, 16> kDiscovery{{
    {"DOVRIS", "DOVRIS", "RUTABDDEMPRESA", Rule::Fixed, "C:\\Programas\\Meltar"},
    {"CAJORA", "CAJORA", "RUTABDDCOMERCIAL", Rule::Fixed, "C:\\Programas\\Cajora"},
    {"PRELMO", "PRELMO", "RUTABDDCOMERCIAL", Rule::Fixed, "C:\\Programas\\Prelmo"},
    {"FORTEZ", "FORTEZ", "RUTABDDCOMERCIAL", Rule::Fixed, "C:\\Programas\\Fortez"},
    {"MERIDO", "MERIDO", "RUTABDDCOMERCIAL", Rule::Fixed, "C:\\Programas\\Merido"},
    {"ALBIRA", "ALBIRA", "RUTABDDCOMERCIAL", Rule::Fixed, "C:\\Programas\\Albira"},
    {"ALBIRA_PS", "ALBIRA_PS", "RUTABDDCOMERCIAL", Rule::Derived, {}},
    {"FERNIX", "FERNIX", "RUTABDDCOMERCIAL", Rule::Fixed, "C:\\Programas\\Fernix"},
    {"TRESKA", "MORVEK", "RUTABDDEMPRESA", Rule::Fixed, "C:\\PROGRAMAS\\TRESKA"},
    {"TORQUEL", "TORQUEL", "RUTABDDEMPRESA", Rule::Derived, {}},
    {"ZANTO", "VESKO", "RUTAEXE", Rule::Value, {}},
    {"BELDO", "BELDO", "RUTABDDEMPRESA", Rule::Fixed, "C:\\Programas\\Beldo"},
    {"GRAVO", "GRAVO", "RUTABDDEMPRESA", Rule::Derived, {}},
    {"VIMO", "LUNDRA", "RUTABDDEMPRESA", Rule::Fixed, "C:\\Programas\\Vimo"},
    {"SULVAN", "SULVAN2", "RUTABDDCOMERCIAL", Rule::Fixed, "C:\\Programas\\Sulvan"},
    {"RODELA", "RODELA", "RUTABDDGENERAL", Rule::Fixed, "C:\\Programas\\Rodela"},
}};

// The database folder settings end in "\BDD"; the product folder is the one above it.
constexpr std::size_t kDatabaseSuffixChars = 4;

}  // namespace

InstalledProduct FindInstalledFolder(const std::string& app_code) {
  const DiscoveryRow* row = nullptr;
  for (const auto& r : kDiscovery) {
    // The loop does not stop at a match, so the last row with the code wins; the codes in the
    // table are all distinct.
    if (r.app_code == app_code) row = &r;
  }
  // A code that is not in the table gives a default InstalledProduct, and no setting is read.
  if (!row) return {};

  const std::string value =
      platform::GetSetting(std::string(row->settings_app), "BDD", std::string(row->key));
  std::string folder;
  switch (row->rule) {
    case Rule::Fixed:
      folder = row->folder;
      break;
    case Rule::Derived: {
      // A value too short to hold the suffix names no folder at all.
      const std::size_t chars = platform::CharCount(value);
      // The suffix is assumed rather than checked. "D:\Apps\Torquel\BDD" has 19 characters,
      // keeping 15 gives "D:\Apps\Torquel", and the drive rewrite below then makes it
      // "C:\Apps\Torquel".
      if (chars >= kDatabaseSuffixChars) folder = platform::LeftChars(value, chars - kDatabaseSuffixChars);
      break;
    }
    case Rule::Value:
      folder = value;
      break;
  }
  // A folder recorded on another drive is proposed at the same path on drive C:.
  if (!folder.empty() && platform::LeftChars(folder, 2) != "C:") {
    // Characters from index 2 onward keep everything after the drive letter and colon.
    folder = "C:" + platform::MidChars(folder, 2, std::string::npos);
  }
  // The found flag depends only on whether the setting is non-empty, so a Fixed row still returns
  // its folder when the key is absent.
  return {!value.empty(), folder};
}

void ReadCurrentVersion(InstallState& state) {
  // The optics-store product keeps its settings under its former name.
  const std::string app = state.AppCode == "VIMO" ? "LUNDRA" : state.AppCode;
  const std::string version = platform::GetSetting(app, "VERSION", "VERSION");
  const std::string revision = platform::GetSetting(app, "VERSION", "NUM_REVISION");
  const std::string date = platform::GetSetting(app, "VERSION", "FECHA_VERSION");
  // With version "118" and revision "3", the text is "v118 (3) del " followed by the stored date.
  state.CurrentVersionText = "v" + version + " (" + revision + ")" + " del " + date;
}

}  // namespace shell
