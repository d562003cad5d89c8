// The point-of-sale family: the hospitality product MELTAR and the shop programs CAJORA and
// PRELMO.
#include "scripts/script_model.h"

namespace scripts {
namespace {

// CAJORA and its terminal program PRELMO differ only in the program file.
InstallScript ShopScript(int order, const char* package, const char* program) {
  const Dest here = InstallFolder();
  const Dest mtr = InstallFolder("\\MTRBDD");
  // The total of 22 is the count of file steps in the table: the Swap, the four licence and tool
  // placements, the nine masters, the three later placements and the five controls of
  // StandardControlSet.
  Steps steps{SetTotal(22),
              Swap(here, program),
              Place("Licencia_Corvena.txt", here, kReplace),
              Place("Licencia_Corvena.htm", here, kReplace),
              Place("CopSeg.EXE", here, kReplace),
              Place("Configurar.EXE", here, kReplace)};
  // All nine company and general masters go into the "\MTRBDD" spelling of the database folder,
  // while the auxiliary master below uses "\MtrBDD"; each Dest keeps the text exactly as written
  // here.
  for (const char* master : {"MTR_xMCxxxaa_v118.MDB", "MTR_xNTxxxaa_v118.MDB", "MTR_BELDO_GENERAL_v118.MDB",
                             "MTR_CONTABLE_v118.mdb", "MTR_LISTADOS_v118.MDB", "MTR_CAJAxxx_v118.mdb",
                             "MTR_AGENDA_v118.mdb", "MTR_BDDSMS_v1101.mdb", "MTR_INVxxxaa_v118.mdb"}) {
    steps.push_back(Place(master, mtr, kReplace));
  }
  // The empty version means the script has no ScriptVersion, so no "{v}" in these texts would be
  // replaced.
  return {order, package, "",
          Join({steps,
                {Place("MTR_BDDAUX_v118.MDB", InstallFolder("\\MtrBDD"), kReplace),
                 Place("DICCIONARIO.MDB", InstallFolder("\\Idioma"), kReplace),
                 // No refresh of the numbered copies here.
                 Place("BDDAux.mdb", InstallFolder("\\TEMP"), kReplace)},
                StandardControlSet()})};
}

}  // namespace

// The three scripts are returned with orders 15, 16 and 17, in the order the dispatcher compares
// them.
std::vector<InstallScript> PointOfSaleScripts() {
  std::vector<InstallScript> scripts;

  {
    const Dest here = InstallFolder();
    const Dest mtr_upper = InstallFolder("\\MTRBDD");
    const Dest mtr = InstallFolder("\\MtrBDD");
    const Dest ayuda = InstallFolder("\\Ayuda");
    // The master's name is held once so that the file placed below and the source that
    // AgendaFromMaster copies from carry the same name.
    const std::string agenda_master = "MTR_AGENDA_v110.MDB";
    // The total of 29 covers three Swaps, four placements, seven masters, four database
    // placements, six help documents and five controls; AgendaFromMaster adds only an If and a
    // Copy, which are not counted.
    Steps steps{SetTotal(29),
                Swap(here, "MELTAR.exe"),
                Swap(here, "DOVRIS.exe"),
                // The communications companion lives in its own subfolder.
                Swap(InstallFolder("\\Triven"), "Triven.exe"),
                Place("Licencia_Corvena.txt", here, kReplace),
                Place("Licencia_Corvena.htm", here, kReplace),
                Place("CopSeg.EXE", here, kReplace),
                Place("Configurar.EXE", here, kReplace)};
    for (const char* master : {"MTR_xMCxxxaa_v110.MDB", "MTR_xNTxxxaa_v110.MDB", "MTR_CMC_GENERAL_v110.MDB",
                               "MTR_CONTABLE_v110.mdb", "MTR_LISTADOS_v110.MDB", "MTR_DATOSTRIVEN_v110.MDB",
                               "MTR_MELTAR_CENTRAL_v110.MDB"}) {
      steps.push_back(Place(master, mtr_upper, kReplace));
    }
    // The package name keeps its leading blank because FindScript compares names exactly.
    scripts.push_back(
        {15, " MELTAR v110", "",
         Join({steps,
               {Place("MTR_BDDAUX_v110.MDB", mtr, kReplace),
                Place(agenda_master, mtr, kReplace),
                Place("MTR_BDDSMS_v1101.MDB", mtr, kReplace),
                Place("DICCIONARIO.MDB", InstallFolder("\\Idioma"), kReplace)},
               // The customer's agenda starts from the new master when there is none.
               AgendaFromMaster(mtr_upper, agenda_master),
               {Place("BDDAux.mdb", InstallFolder("\\Temp"), kReplace, Then::RefreshCopies),
                Place("Manual Usuario MELTAR - Servidor.pdf", ayuda, kReplace),
                Place("Manual Usuario MELTAR - Punto de Venta.pdf", ayuda, kReplace),
                Place("Manual Usuario MELTAR - Triven.pdf", ayuda, kReplace),
                Place("ErroresSolucionados_MELTAR.pdf", ayuda, kReplace),
                Place("Formatos Tickets.pdf", ayuda, kReplace)},
               StandardControlSet()})});
  }

  // CAJORA and PRELMO share ShopScript and differ only in order, package name and the swapped
  // executable.
  scripts.push_back(ShopScript(16, " CAJORA v118", "CAJORA.EXE"));
  scripts.push_back(ShopScript(17, " PRELMO v118", "PRELMO.EXE"));
  return scripts;
}

}  // namespace scripts
