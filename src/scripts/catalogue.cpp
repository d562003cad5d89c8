/*
 * Holds the fixed table of packages the installer knows and answers questions about it.
 * LookUpPackage searches the table by exact name, and FolderRuleOf picks how the target folder is
 * chosen from a package name and its application code. The table lives for the whole run, so the
 * span and any row pointer handed out stay valid.
 */
#include "scripts/catalogue.h"

#include <algorithm>
#include <array>

namespace scripts {
namespace {

// Every name starts with a blank, which any lookup must include. Seven rows share the code VIMO,
// so the code alone does not single out a row.
constexpr std::array<PackageRow, 25> kCatalogue{{
    {" Corvena_DllsBriolux", "VIMO", "Fic_Corvena_DllsBriolux.ZIP"},
    {" Corvena_XMLFirmarNetVB", "VIMO", "Fic_Corvena_XMLFirmarNetVB.ZIP"},
    {" Corvena_XMLFirmarNetC", "VIMO", "Fic_Corvena_XMLFirmarNetC.ZIP"},
    {" Corvena_XMLFirmarNetDll", "VIMO", "Fic_Corvena_XMLFirmarNetDll.ZIP"},
    {" Corvena_DLLVerifactuVB", "VIMO", "Fic_Corvena_DLLVerifactuVB.ZIP"},
    {" Corvena_Utilidades", "VIMO", "Fic_Corvena_Utilidades.ZIP"},
    {" PREINSTALACION ADO", "ADO", "FIC_PREINSTALACIONADO.ZIP"},
    {" PREINSTALACION CRW10", "CRW10", "FIC_PREINSTALACIONCRW10.ZIP"},
    {" PREINSTALACION DLL", "DLL", "FIC_PREINSTALACIONDLL.ZIP"},
    {" DRIVER OMAN", "OMAN", "FIC_PREINSTALACIONDLL.ZIP"},  // shares the DLL pre-install archive
    {" MERIDO v103", "MERIDO", "FIC_MERIDO_V103.ZIP"},
    {" FORTEZ v101", "FORTEZ", "FIC_FORTEZ_V101.ZIP"},
    {" TORQUEL v105", "TORQUEL", "FIC_TORQUEL_V105.ZIP"},
    {" RODELA v104", "RODELA", "FIC_RODELA_V104.ZIP"},
    {" CAJORA v118", "CAJORA", "FIC_CAJORA_V118.ZIP"},
    {" PRELMO v118", "PRELMO", "FIC_PRELMO_V118.ZIP"},
    {" ALBIRA v212", "ALBIRA", "FIC_ALBIRA_V212.ZIP"},
    {" FERNIX v124", "FERNIX", "FIC_FERNIX_V124.ZIP"},
    {" TRESKA v216", "TRESKA", "FIC_TRESKA_V216.ZIP"},
    {" ZANTO v204", "ZANTO", "FIC_ZANTO_V204.ZIP"},
    {" BELDO v116", "BELDO", "FIC_BELDO_V116.ZIP"},
    {" Gravo v106", "GRAVO", "FIC_Gravo_V106.ZIP"},
    {" VIMO v252", "VIMO", "FIC_VIMO_V252.ZIP"},
    {" SULVAN v216", "SULVAN", "FIC_SULVAN_V216.ZIP"},
    {" MELTAR v110", "DOVRIS", "FIC_MELTAR_V110.ZIP"},  // the product's code differs from its name
}};

}  // namespace

std::span<const PackageRow> PackageCatalogue() { return kCatalogue; }

const PackageRow* LookUpPackage(std::string_view package_name) {
  auto row = std::find_if(kCatalogue.begin(), kCatalogue.end(),
                          [&](const PackageRow& r) { return r.name == package_name; });
  // This is a pointer into the static table, or null when no name matches; the names are all
  // different, so at most one row can match.
  return row == kCatalogue.end() ? nullptr : &*row;
}

FolderRule FolderRuleOf(std::string_view package_name, std::string_view app_code) {
  // The name is checked first because this package's code is VIMO, which would otherwise give
  // Product.
  if (package_name == " Corvena_Utilidades") return FolderRule::Utilities;
  // " DRIVER OMAN" with "OMAN" gives PreInstall, and so does any package whose code is one of
  // these four.
  if (app_code == "ADO" || app_code == "CRW10" || app_code == "DLL" || app_code == "OMAN") {
    return FolderRule::PreInstall;
  }
  return FolderRule::Product;
}

}  // namespace scripts
