// The dispatch table and the package manifest, both read from the script tables.
#include <algorithm>
#include <stdexcept>

#include "platform/text.h"
#include "scripts/manifest.h"
#include "scripts/script_model.h"

namespace scripts {

// Replaces each "{v}" with the version and resumes the search just after the inserted text, so a
// version that itself contains "{v}" is not expanded again. For example, "MTR_AGENDA_v{v}.mdb"
// with "201" gives "MTR_AGENDA_v201.mdb".
std::string WithVersion(const std::string& text, const std::string& version) {
  static const std::string kMark = "{v}";
  std::string result = text;
  for (std::size_t at = result.find(kMark); at != std::string::npos; at = result.find(kMark, at + version.size())) {
    result.replace(at, kMark.size(), version);
  }
  return result;
}

// The table is built on the first call and kept for the program's lifetime. A duplicate order
// throws out of the static initialiser, so the next call tries the build again.
const std::vector<InstallScript>& AllScripts() {
  static const std::vector<InstallScript> all = [] {
    std::vector<InstallScript> scripts;
    for (auto family : {ComponentScripts, PreinstallationScripts, OpticsScripts, InvoicingScripts,
                        PointOfSaleScripts, OtherProductScripts}) {
      // Each family returns its vector by value, so its scripts can be moved out.
      for (InstallScript& script : family()) scripts.push_back(std::move(script));
    }
    // std::sort is not stable, but the check below rejects equal orders, so the resulting sequence
    // is fully determined.
    std::sort(scripts.begin(), scripts.end(),
              [](const InstallScript& a, const InstallScript& b) { return a.order < b.order; });
    for (std::size_t i = 1; i < scripts.size(); ++i) {
      if (scripts[i].order == scripts[i - 1].order) throw std::logic_error("two scripts share a dispatch place");
    }
    return scripts;
  }();
  return all;
}

// A linear scan in dispatch order with an exact comparison, including the leading blank. The
// pointer stays valid because the table is never rebuilt after it succeeds.
const InstallScript* FindScript(const std::string& package_name) {
  for (const InstallScript& script : AllScripts()) {
    if (script.package == package_name) return &script;
  }
  return nullptr;
}

std::vector<std::string> PackageNames() {
  std::vector<std::string> names;
  for (const InstallScript& script : AllScripts()) names.push_back(script.package);
  return names;
}

// Bytes of the form 10xxxxxx continue a UTF-8 character. The loop steps back over them to the byte
// that starts the last character, and cuts there. For "TELMIRA.exe", the index stops at 10, which
// gives "TELMIRA.ex" + "_".
std::string ArchivedExecutableName(const std::string& executable) {
  // The last character of a UTF-8 text may take several bytes.
  std::size_t last = executable.size();
  while (last > 0) {
    --last;
    if ((static_cast<unsigned char>(executable[last]) & 0xC0) != 0x80) break;
  }
  return std::string(platform::Trim(executable.substr(0, last) + "_"));
}

namespace {

// Both branches of every If are walked whatever their condition, because the manifest lists
// anything the script could extract. Duplicates are dropped by entry name, and the first source
// seen is kept.
void Collect(const Steps& steps, const std::string& version, std::vector<ManifestEntry>& entries) {
  auto add = [&](std::string entry, std::string source) {
    for (const ManifestEntry& known : entries) {
      if (known.entry == entry) return;
    }
    entries.push_back({std::move(entry), std::move(source)});
  };
  for (const Step& step : steps) {
    switch (step.kind) {
      case Kind::Place: {
        const std::string file = WithVersion(step.file, version);
        add(file, file);
        break;
      }
      // A swapped executable is listed under its archive name, with the executable as its source.
      case Kind::Swap: {
        const std::string executable = WithVersion(step.file, version);
        add(ArchivedExecutableName(executable), executable);
        break;
      }
      case Kind::If:
        Collect(step.steps, version, entries);
        Collect(step.otherwise, version, entries);
        break;
      // The other step kinds extract nothing from the archive.
      default:
        break;
    }
  }
}

}  // namespace

// Returns nullopt only when no script has this name. A script with no Place or Swap step gives an
// empty list.
std::optional<std::vector<ManifestEntry>> PackageManifest(const std::string& package_name) {
  const InstallScript* script = FindScript(package_name);
  if (script == nullptr) return std::nullopt;
  std::vector<ManifestEntry> entries;
  Collect(script->steps, script->version, entries);
  return entries;
}

}  // namespace scripts
