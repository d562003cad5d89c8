// The remaining products: the full scripts of FERNIX, BELDO, Gravo v106 and SULVAN, and the small
// scripts of Gravo v104, RODELA, TORQUEL, FORTEZ and MERIDO.
#include "scripts/script_model.h"

namespace scripts {
namespace {

// The program swap and the support files every full script renews.
Steps ProgramAndSupport(const char* program) {
  // The program is swapped first, then four support files are replaced beside it.
  const Dest here = InstallFolder();
  // The swap's archive entry is the name with its last character changed to "_", for example
  // "FERNIX.ex_".
  return {Swap(here, program),
          Place("Configurar.Exe", here, kReplace),
          Place("CopSeg.exe", here, kReplace),
          Place("Licencia_Corvena.txt", here, kReplace),
          Place("Licencia_Corvena.htm", here, kReplace)};
}

// This has the same body as the invoicing helper, but each one lives in its own unnamed namespace,
// so the two do not clash.
Steps Masters(std::initializer_list<const char*> names) {
  Steps steps;
  for (const char* name : names) steps.push_back(Place(name, InstallFolder("\\MtrBDD"), kReplace));
  return steps;
}

// The dictionary, then the auxiliary database with a fresh start for every numbered copy.
Steps DictionaryAndRefreshedAux() {
  // Placing BDDAux.mdb refreshes every existing "BDDAux_T1.mdb" to "BDDAux_T99.mdb" in "\\Temp".
  return {Place("DICCIONARIO.MDB", InstallFolder("\\Idioma"), kReplace),
          Place("BDDAux.mdb", InstallFolder("\\Temp"), kReplace, Then::RefreshCopies)};
}

}  // namespace

// The orders here (11 to 14, 18, 23, 26 to 28) must be unique across all families, or AllScripts
// throws.
std::vector<InstallScript> OtherProductScripts() {
  const Dest here = InstallFolder();
  std::vector<InstallScript> scripts;

  {
    const Dest documentos = InstallFolder("\\Documentos");
    // Order 23. Every name spells out "v124", and the script's version is left empty.
    scripts.push_back(
        {23, " FERNIX v124", "",
         Join({{SetTotal(25)},
               ProgramAndSupport("FERNIX.exe"),
               {Place("Manual Usuario - FERNIX.pdf", InstallFolder("\\Ayuda"), kReplace)},
               Masters({"MTR_xMCxxxaa_v124.MDB", "MTR_xNTxxxaa_v124.MDB", "MTR_BELDO_GENERAL_v124.MDB",
                        "MTR_CONTABLE_v124.MDB", "MTR_LISTADOS_v124.MDB", "MTR_AGENDA_v124.mdb",
                        "MTR_BDDAUX_v124.MDB", "MTR_BDDSMS_v1101.MDB", "MTR_FERNIX_CENTRAL_v124.MDB"}),
               DictionaryAndRefreshedAux(),
               // Replaced whether or not the customer changed them.
               {Place("Datos.mdb", documentos, kReplace),
                Place("Carta_1.doc", documentos, kReplace),
                Place("Plantilla_Sobres.doc", documentos, kReplace)},
               StandardControlSet()})});
  }

  // Order 26. This is the same shape as FERNIX, with fewer masters and no manual or documents.
  scripts.push_back({26, " BELDO v116", "",
                     Join({{SetTotal(17)},
                           ProgramAndSupport("BELDO.exe"),
                           Masters({"MTR_xNTxxxaa_v116.mdb", "MTR_CONTABLE_v116.mdb", "MTR_BELDO_GENERAL_v116.mdb",
                                    "MTR_LISTADOS_v116.MDB", "MTR_BDDAUX_v116.MDB"}),
                           DictionaryAndRefreshedAux(),
                           StandardControlSet()})});

  // Order 28. This has the same steps as BELDO, except for the program and the masters.
  scripts.push_back({28, " Gravo v106", "",
                     Join({{SetTotal(17)},
                           ProgramAndSupport("Gravo.exe"),
                           Masters({"MTR_xNTxxxaa_v106.mdb", "MTR_xMCxxxaa_v106.mdb", "MTR_BELDO_GENERAL_v106.mdb",
                                    "MTR_LISTADOS_v106.MDB", "MTR_BDDAUX_v106.MDB"}),
                           DictionaryAndRefreshedAux(),
                           StandardControlSet()})});

  // Order 18. The swap and support files are written out instead of using ProgramAndSupport, in a
  // different order.
  scripts.push_back(
      {18, " SULVAN v216", "",
       Join({{SetTotal(22),
              Swap(here, "SULVAN.exe"),
              Place("Licencia_Corvena.txt", here, kReplace),
              Place("Licencia_Corvena.htm", here, kReplace),
              Place("CopSeg.EXE", here, kReplace),
              Place("Configurar.EXE", here, kReplace)},
             Masters({"MTR_AGENDA_v216.mdb", "MTR_BELDO_GENERAL_v216.mdb", "MTR_xNTxxxaa_v216.MDB",
                      "MTR_LISTADOS_v216.MDB", "MTR_xMCxxxaa_v216.MDB", "MTR_REGISTRO_v216.MDB",
                      "MTR_BDDSMS_v1101.MDB", "MTR_BDDAUX_v216.MDB", "MTR_INVxxxaa_v216.MDB",
                      "MTR_CONTABLE_v216.MDB"}),
             // No refresh of the numbered copies in this script.
             {Place("DICCIONARIO.MDB", InstallFolder("\\Idioma"), kReplace),
              Place("BDDAux.mdb", InstallFolder("\\Temp"), kReplace)},
             StandardControlSet()})});

  // Order 27. Gravo.EXE is placed directly, not swapped, so no "_" archive name is involved.
  scripts.push_back({27, " Gravo v104_11-02-02", "",
                     {SetTotal(3),
                      Place("Gravo.EXE", here, kReplace),
                      Place("Listados.mdb", InstallFolder("\\LISTADOS"), kReplace),
                      Place("FacPr006.rpt", InstallFolder("\\LISTADOS"), kReplace)}});

  // RODELA keeps its databases in \BDD.
  scripts.push_back({14, " RODELA v104", "",
                     {SetTotal(4),
                      Place("RODELA.EXE", here, kReplace),
                      Place("MTR_RDLXXXAA_v104.MDB", InstallFolder("\\BDD"), kReplace),
                      Place("MTR_RODELA_v104.MDB", InstallFolder("\\BDD"), kReplace),
                      Place("COMDLG32.OCX", SystemFolder(), kKeep)}});

  // Order 13. The package is named TORQUEL but places BANDOLA.EXE. Its master goes to "\\MTRBDD".
  scripts.push_back({13, " TORQUEL v105", "",
                     {SetTotal(2),
                      Place("BANDOLA.EXE", here, kReplace),
                      Place("MTR_BDDPEDIDOS_v105.MDB", InstallFolder("\\MTRBDD"), kReplace)}});

  // Order 12. FORTEZ.EXE is swapped, so its archive entry is "FORTEZ.EX_".
  scripts.push_back({12, " FORTEZ v101", "",
                     {SetTotal(6),
                      Swap(here, "FORTEZ.EXE"),
                      Place("Licencia_Corvena.txt", here, kReplace),
                      Place("Licencia_Corvena.htm", here, kReplace),
                      Place("Configurar.Exe", here, kReplace),
                      Place("CopSeg.exe", here, kReplace),
                      Place("MTR_xMCxxxaa_v101.MDB", InstallFolder("\\MTRBDD"), kReplace)}});

  // Order 11, the earliest script in this family. The folders are spelled in capitals and appended
  // as written.
  scripts.push_back({11, " MERIDO v103", "",
                     {SetTotal(4),
                      Swap(here, "MERIDO.exe"),
                      Place("MTR_xMCxxxaa_v103.MDB", InstallFolder("\\MTRBDD"), kReplace),
                      Place("DICCIONARIO.MDB", InstallFolder("\\IDIOMA"), kReplace),
                      Place("BDDAUX.MDB", InstallFolder("\\TEMP"), kReplace)}});

  // AllScripts merges this list with the other families and sorts the result by order.
  return scripts;
}

}  // namespace scripts
