// The invoicing product ALBIRA (four releases) and its older edition ALBIRA_PS with two customer
// editions. Master databases are always replaced; the company template follows the layout of
// the customer's article table; the customer's own accounting link and agenda are only created
// when missing.
#include "scripts/script_model.h"

namespace scripts {
namespace {

// The background logos keep the name of the release that introduced them.
Steps Logos() {
  // The parent level "\\bin" is ensured before "\\bin\\Imagenes".
  const Dest imagenes = InstallFolder("\\bin\\Imagenes");
  // Both logo names keep "v201" in every release that uses them.
  return {EnsureFolderLevel(InstallFolder("\\bin")), EnsureFolderLevel(imagenes),
          Place("LogoFondo_ALBIRA_v201_800x600.jpg", imagenes, kReplace),
          Place("LogoFondo_ALBIRA_v201_1024x768.jpg", imagenes, kReplace)};
}

// The dictionary's folder is ensured before the file is placed in it.
Steps Dictionary() {
  const Dest idioma = InstallFolder("\\Idioma");
  return {EnsureFolderLevel(idioma), Place("DICCIONARIO.MDB", idioma, kReplace)};
}

// Every name goes to the install folder's "\\MtrBDD" with kReplace. A "{v}" in a name expands with
// the script's version when the step runs.
Steps Masters(std::initializer_list<const char*> names) {
  Steps steps;
  for (const char* name : names) steps.push_back(Place(name, InstallFolder("\\MtrBDD"), kReplace));
  return steps;
}

// Report files and the listings database go to "\\LISTADOS" with kReplace.
Steps IntoListados(std::initializer_list<const char*> names) {
  Steps steps;
  for (const char* name : names) steps.push_back(Place(name, InstallFolder("\\LISTADOS"), kReplace));
  return steps;
}

}  // namespace

// The orders here (19 to 22 and 30 to 32) must differ from the orders of every other family, or
// AllScripts throws.
std::vector<InstallScript> InvoicingScripts() {
  // These destinations are shared by several scripts below.
  const Dest here = InstallFolder();
  const Dest ayuda = InstallFolder("\\Ayuda");
  const Dest temp = InstallFolder("\\Temp");
  const Dest envios = InstallFolder("\\Envios");
  std::vector<InstallScript> scripts;

  // Order 19. Every name in this script spells out "v120", so no "{v}" mark is needed. The agenda
  // in "\\BDD" is placed with PlaceUnlessPresent and kKeep, unlike the masters.
  scripts.push_back(
      {19, " ALBIRA v120", "",
       Join({{SetTotal(16),
              Swap(here, "ALBIRA.exe"),
              Place("Licencia_Corvena.txt", here, kReplace),
              Place("Licencia_Corvena.htm", here, kReplace),
              Place("Configurar.EXE", here, kReplace),
              Place("Manual Usuario - ALBIRA.pdf", ayuda, kReplace)},
             CompanyTemplateFormA("120"),
             Masters({"MTR_AGENDA_v120.mdb", "MTR_BELDO_GENERAL_v120.mdb", "MTR_xNTxxxaa_v120.MDB",
                      "MTR_LISTADOS_v120.MDB", "MTR_ALBIRA_GENERAL_v120.MDB"}),
             {PlaceUnlessPresent("Agenda.mdb", InstallFolder("\\BDD"), kKeep)},
             Dictionary(),
             // This release does not refresh the numbered copies.
             {Place("BDDAux.mdb", temp, kReplace)},
             AccountingLink(),
             {Place("MTR_DATOSCONTA.mdb", envios, kReplace)}})});

  // Order 20, version "201". "MTR_AGENDA_v{v}.mdb" becomes "MTR_AGENDA_v201.mdb". This script adds
  // the logos and the standard control set to what v120 placed, and drops the agenda.
  scripts.push_back(
      {20, " ALBIRA v201", "201",
       Join({{SetTotal(22),
              Swap(here, "ALBIRA.exe"),
              Place("Licencia_Corvena.txt", here, kReplace),
              Place("Licencia_Corvena.htm", here, kReplace),
              Place("Configurar.EXE", here, kReplace),
              Place("Manual Usuario - ALBIRA.pdf", ayuda, kReplace)},
             CompanyTemplateFormA("{v}"),
             Masters({"MTR_AGENDA_v{v}.mdb", "MTR_BELDO_GENERAL_v{v}.mdb", "MTR_xNTxxxaa_v{v}.MDB",
                      "MTR_LISTADOS_v{v}.MDB", "MTR_ALBIRA_GENERAL_v{v}.MDB"}),
             Dictionary(),
             {Place("BDDAux.mdb", temp, kReplace)},
             Logos(),
             AccountingLink(),
             {Place("MTR_DATOSCONTA.mdb", envios, kReplace)},
             StandardControlSet()})});

  // Order 21, version "202". It adds CopSeg.exe, switches to company template form B, and adds two
  // masters. "MTR_BDDSMS_v1101.MDB" carries a fixed number instead of "{v}". BDDAux.mdb now
  // refreshes its numbered copies in "\\Temp".
  scripts.push_back(
      {21, " ALBIRA v202", "202",
       Join({{SetTotal(27),
              Swap(here, "ALBIRA.exe"),
              Place("Licencia_Corvena.txt", here, kReplace),
              Place("Licencia_Corvena.htm", here, kReplace),
              Place("Configurar.EXE", here, kReplace),
              Place("CopSeg.exe", here, kReplace),
              Place("Manual Usuario - ALBIRA.pdf", ayuda, kReplace)},
             CompanyTemplateFormB("{v}"),
             Masters({"MTR_AGENDA_v{v}.mdb", "MTR_BELDO_GENERAL_v{v}.mdb", "MTR_xNTxxxaa_v{v}.MDB",
                      "MTR_LISTADOS_v{v}.MDB", "MTR_ALBIRA_GENERAL_v{v}.MDB", "MTR_BDDSMS_v1101.MDB",
                      "MTR_BDDAUX_v{v}.MDB"}),
             Dictionary(),
             {Place("BDDAux.mdb", temp, kReplace, Then::RefreshCopies)},
             Logos(),
             AccountingLink(),
             {Place("MTR_DATOSCONTA.mdb", envios, kReplace)},
             StandardControlSet()})});

  {
    // The QR folder is ensured before qrcode.exe is placed in it.
    const Dest qr = InstallFolder("\\Bin\\QR");
    // Order 22, version "212". This is the largest ALBIRA script: the updater is placed only under
    // the window condition, more masters and an auxiliary database in "\\BDD" are added, and four
    // controls go to the system folder with kKeep. The component installers are chained last.
    scripts.push_back(
        {22, " ALBIRA v212", "212",
         Join({{SetTotal(46),
                Swap(here, "ALBIRA.exe"),
                Place("Licencia_Corvena.txt", here, kReplace),
                Place("Licencia_Corvena.htm", here, kReplace),
                Place("Configurar.EXE", here, kReplace),
                Place("CopSeg.exe", here, kReplace),
                // The updater cannot be replaced while it runs.
                PlaceUnlessWindow("Corvena_Update.exe", here, kReplace, "Corvena Update"),
                Place("Manual Usuario - ALBIRA.pdf", ayuda, kReplace),
                Place("FORMATO_TICKET_EJEMPLO.pdf", ayuda, kReplace),
                Place("FORMATO_LISTADOS_EJEMPLO.pdf", ayuda, kReplace),
                EnsureFolder(qr),
                Place("qrcode.exe", qr, kReplace)},
               CompanyTemplateFormB("{v}"),
               Masters({"MTR_PROYxxxaa_v{v}.MDB", "MTR_ALBIRA_CENTRAL_v{v}.MDB", "MTR_AGENDA_v{v}.mdb",
                        "MTR_BELDO_GENERAL_v{v}.mdb", "MTR_xNTxxxaa_v{v}.MDB", "MTR_CONTABLE_v{v}.MDB",
                        "MTR_LISTADOS_v{v}.MDB", "MTR_ALBIRA_GENERAL_v{v}.MDB", "MTR_BDDSMS_v1101.MDB",
                        "MTR_BDDAUX_v{v}.MDB", "MTR_REGISTRO_LAF_v{v}.MDB"}),
               Dictionary(),
               {Place("BDDAux.mdb", temp, kReplace, Then::RefreshCopies),
                Place("AUXILIAR.mdb", InstallFolder("\\BDD"), kReplace)},
               Logos(),
               AccountingLink(),
               {Place("MTR_DATOSCONTA.mdb", envios, kReplace)},
               StandardControlSet(),
               {Place("filevw70.ocx", SystemFolder(), kKeep),
                Place("shcmb70.ocx", SystemFolder(), kKeep),
                Place("MSFLXGRD.OCX", SystemFolder(), kKeep),
                Place("pdf.ocx", SystemFolder(), kKeep)},
               ChainComponentInstallers()})});
  }

  // The older edition places its program file directly.
  scripts.push_back(
      {30, " ALBIRA_PS v103", "",
       Join({{SetTotal(16),
              Place("ALBIRA_PS.EXE", here, kReplace),
              Place("CopSeg.EXE", here, kReplace)},
             Masters({"MTR_CMCxxxaa_v103.mdb", "MTR_CMC_General_v103.mdb"}),
             IntoListados({"Art001.rpt", "FacCl001.rpt", "FacCl002.rpt", "FacCl003.rpt", "FacCl004.rpt",
                           "FacCl005.rpt", "FacPr001.rpt", "FacPr002.rpt", "FacPr003.rpt", "FacPr004.rpt",
                           "ps_TicketVenta.rpt"}),
             {Place("Albira_ps.hlp", ayuda, kReplace)}})});

  // The communications control goes to a fixed folder, not to the system folder.
  scripts.push_back({31, " ALBIRA_PS_Brevil v104", "",
                     Join({{SetTotal(3), Place("ALBIRA_PS.EXE", here, kReplace)},
                           Masters({"MTR_CMCxxxaa_v104.mdb"}),
                           {Place("Mscomm32.ocx", Fixed("C:\\Windows\\System"), kReplace)}})});

  {
    // This edition replaces the customer's working databases and places two programs into fixed
    // folders of the invoicing product.
    Steps working;
    // These are the customer's working databases in "\\BDD", and each one is replaced with
    // kReplace.
    for (const char* name : {"CMC_GENERAL.mdb", "CMC5KR01.mdb", "CMC6KR01.mdb", "CNT5KR01.mdb", "CNT6KR01.mdb",
                             "CNT5KR02.mdb", "CNT6KR02.mdb"}) {
      working.push_back(Place(name, InstallFolder("\\BDD"), kReplace));
    }
    // Fixed folders are named to the journal before the run, so an undo can act inside them.
    const Dest utilidades = Fixed("C:\\Programas\\Albira\\Utilidades");
    scripts.push_back(
        {32, " ALBIRA_PS_Tormal v104", "",
         Join({{SetTotal(34), Place("ALBIRA_PS.EXE", here, kReplace)},
               Masters({"MTR_xMCxxxaa_v104.mdb"}),
               working,
               IntoListados({"Clie001.rpt", "FacCl001.rpt", "FacCl002.rpt", "FacCl003.rpt", "FacCl004.rpt",
                             "FacCl005.rpt", "FacPr001.rpt", "FacPr002.rpt", "FacPr003.rpt", "FacPr004.rpt",
                             "HTerceros.rpt", "Listados.mdb", "PrevCobros.rpt", "PrevPagos.rpt", "Prov001.rpt",
                             "ps_HEmitidas.rpt", "ps_HGastos.rpt", "ps_HIngresos.rpt", "ps_HRecibidas.rpt",
                             "Recibo.rpt", "Telefono001.rpt"}),
               {Place("BDDAux.mdb", temp, kReplace),
                Place("Comunicacion_Tormal.exe", Fixed("C:\\Programas\\Albira\\Comunicacion"), kReplace),
                Place("ReparaBDD.exe", utilidades, kReplace),
                Place("UtilidadesBDD.exe", utilidades, kReplace)}})});
  }

  // The order of this vector does not matter, because AllScripts sorts by dispatch order.
  return scripts;
}

}  // namespace scripts
