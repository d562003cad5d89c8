// The packages this installer knows: package name to application code and archive name.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace scripts {

struct PackageRow {
  std::string_view name;  // with its leading blank
  std::string_view app_code;
  std::string_view archive;
};

std::span<const PackageRow> PackageCatalogue();

// Exact, case-sensitive search; null when the package has no row.
const PackageRow* LookUpPackage(std::string_view package_name);

// How the folder proposed on the folder screen is found.
enum class FolderRule {
  Utilities,   // fixed folder, field read-only, no browsing
  PreInstall,  // fixed folder "C:\Programas"
  Product,     // the installed product's folder
};

FolderRule FolderRuleOf(std::string_view package_name, std::string_view app_code);

constexpr std::string_view kUtilitiesFolder = "C:\\Programas\\Utilidades";
constexpr std::string_view kPreInstallFolder = "C:\\Programas";

}  // namespace scripts
