// The optics suite: the optics-store program VIMO (and its small font package), the
// optics-factory program TRESKA and the reporting program ZANTO.
#include "scripts/script_model.h"

namespace scripts {

// The orders here are 24, 25, 29 and 33, and they must not collide with any other family's orders.
std::vector<InstallScript> OpticsScripts() {
  std::vector<InstallScript> scripts;

  {
    // These destinations are used only by the VIMO script in this block.
    const Dest here = InstallFolder();
    const Dest ayuda = InstallFolder("\\Ayuda");
    const Dest qr = InstallFolder("\\Bin\\QR");
    const Dest mtr = InstallFolder("\\MtrBDD");
    const Dest temp = InstallFolder("\\Temp");
    const Dest documentos = InstallFolder("\\Documentos");
    // TELMIRA.exe is swapped, so its archive entry is "TELMIRA.ex_". The contable master goes to a
    // folder spelled "\\MTRBDD", and that text is appended exactly as written.
    Steps steps{SetTotal(70),
                Swap(here, "TELMIRA.exe"),
                Place("Configurar.Exe", here, kReplace),
                Place("CopSeg.exe", here, kReplace),
                // The updater cannot be replaced while it runs.
                PlaceUnlessWindow("Corvena_Update.exe", here, kReplace, "Corvena Update"),
                Place("Licencia_Corvena.txt", here, kReplace),
                Place("Licencia_Corvena.htm", here, kReplace),
                Place("Manual Usuario - BRIOLUX.pdf", ayuda, kReplace),
                Place("FORMATO_TICKET_EJEMPLO.pdf", ayuda, kReplace),
                Place("Campos Mailing BRIOLUX - WORD.pdf", ayuda, kReplace),
                EnsureFolder(qr),
                Place("qrcode.exe", qr, kReplace),
                Place("MTR_xMCxxxaa_v{v}.mdb", mtr, kReplace),
                Place("MTR_xNTxxxaa_v{v}.mdb", mtr, kReplace),
                Place("MTR_CONTABLE_v{v}.mdb", InstallFolder("\\MTRBDD"), kReplace)};
    // Names without "{v}", such as the three DDMMAA inventory files and "MTR_BDDSMS_v1101.MDB",
    // are placed under their literal names. The others expand with "252".
    for (const char* master :
         {"MTR_xxxGRADUA_v{v}.mdb", "MTR_CATALOGO_v{v}.mdb", "MTR_PS_LENTES_v{v}.mdb", "MTR_PS_LENTILLAS_v{v}.mdb",
          "MTR_VIMO_GENERAL_v{v}.MDB", "MTR_VIMO_CENTRAL_v{v}.MDB", "MTR_BELDO_GENERAL_v{v}.MDB",
          "MTR_LISTADOS_v{v}.MDB", "MTR_REGISTRO_v{v}.MDB", "MTR_ESTxxxaa_v{v}.MDB", "MTR_AGENDA_v{v}.MDB",
          "MTR_DICCIONARIO_v{v}.MDB", "MTR_TEMP_v{v}.MDB", "MTR_TEST_v{v}.MDB", "MTR_BDDSMS_v1101.MDB",
          "MTR_MAILING_v{v}.MDB", "MTR_GESTION_v{v}.MDB", "MTR_xxxCLIE_v{v}.MDB", "MTR_REGISTRO_LAF_v{v}.MDB",
          "MTR_GAMA_GAFAS_v{v}.MDB", "MTR_VIDSIGNER_v{v}.MDB", "MTR_INVxxxaa_v{v}.mdb",
          "MTR_INVE0100_DDMMAA_01A04.MDB", "MTR_INVE0100_DDMMAA_01A19.MDB", "MTR_INVE0100_DDMMAA_20A99.MDB",
          "MTR_INVLNxxxaa_v{v}.MDB", "MTR_INVLNE0100_DDMMAA_01A04.MDB", "MTR_INVLNE0100_DDMMAA_01A19.MDB",
          "MTR_INVLNE0100_DDMMAA_20A99.MDB"}) {
      steps.push_back(Place(master, mtr, kReplace));
    }
    // Temp.mdb refreshes "Temp_T1.mdb" to "Temp_T99.mdb" in "\\Temp". The two versions of the temp
    // masters, with and without "_SIN_PWD", are both placed.
    steps = Join({steps,
                  {Place("Temp.mdb", temp, kReplace, Then::RefreshCopies),
                   Place("MTR_TEMP_v{v}_SIN_PWD.mdb", temp, kReplace),
                   Place("MTR_TEMP40_v{v}.mdb", temp, kReplace),
                   Place("MTR_TEMP40_v{v}_SIN_PWD.mdb", temp, kReplace),
                   Place("Local.mdb", temp, kReplace),
                   Place("Diccionario.mdb", InstallFolder("\\Idioma"), kReplace),
                   Place("AUXILIAR.mdb", InstallFolder("\\BDD"), kReplace),
                   Place("Datos.mdb", documentos, kReplace),
                   Place("Datos_Word.mdb", documentos, kReplace),
                   Place("mod_Factura1.doc", documentos, kReplace)},
                  StandardControlSet(),
                  {Place("filevw70.ocx", SystemFolder(), kKeep),
                   Place("shcmb70.ocx", SystemFolder(), kKeep)},
                  Mscomct2Group(),
                  {Place("MSFLXGRD.OCX", SystemFolder(), kKeep),
                   Place("pdf.ocx", SystemFolder(), kKeep)},
                  ChainComponentInstallers()});
    // Order 29, version "252", so each "{v}" above becomes "252".
    scripts.push_back({29, " VIMO v252", "252", steps});
  }

  // The program file is placed directly; the dictionary goes to \BDD in this package.
  scripts.push_back({33, " VIMO_FONT v228 16-10-01", "",
                     {SetTotal(5),
                      Place("TELMIRA.EXE", InstallFolder(), kReplace),
                      Place("DICCIONARIO.mdb", InstallFolder("\\BDD"), kReplace),
                      Place("PS_TicketVenta.rpt", InstallFolder("\\Listados"), kReplace),
                      Place("PS_TicketVenta_PE.rpt", InstallFolder("\\Listados"), kReplace),
                      Place("Temp.mdb", InstallFolder("\\Temp"), kReplace)}});

  // Order 24. VISORA.EXE is placed directly with no swap, so its manifest entry is the file
  // itself.
  scripts.push_back({24, " TRESKA v216", "",
                     {SetTotal(2),
                      Place("VISORA.EXE", InstallFolder(), kReplace),
                      Place("MTR_xMCxxxaa_v216.MDB", InstallFolder("\\MtrBDD"), kReplace)}});

  // Both files go beside the program.
  scripts.push_back({25, " ZANTO v204", "",
                     {SetTotal(2),
                      Place("ZANTO.EXE", InstallFolder(), kReplace),
                      Place("MTR_BDDZANTO_V204.MDB", InstallFolder(), kReplace)}});

  // The caller sorts this list by order, so the push order here does not matter.
  return scripts;
}

}  // namespace scripts
