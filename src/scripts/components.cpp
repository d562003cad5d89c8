// The component packages: database utilities, the optics suite's shared controls, the
// Verifactu components and the three XML-signing packages.
#include "scripts/script_model.h"

namespace scripts {

// Builds the six component scripts in order, numbered 1 to 6; each name matches a catalogue row,
// leading blank included.
std::vector<InstallScript> ComponentScripts() {
  std::vector<InstallScript> scripts;

  {
    const Dest u = Fixed("C:\\Programas\\Utilidades");
    // SetTotal(12) matches the twelve files placed below, and the six removals are listed before
    // them.
    Steps steps{SetTotal(12), EnsureFolder(u)};
    // Older bundles and programs that the utilities no longer ship.
    for (const char* old : {"Utilidades_Corvena_06-11-17.zip", "Utilidades_Corvena_08-09-20.zip",
                            "Utilidades_Corvena_30-01-23.zip", "conversor.exe", "Util_AbreEjercicio.exe",
                            "UtilidadesBDD_SQLSERVER.exe"}) {
      // There is one removal step for each listed name, in list order.
      steps.push_back(RemoveIfPresent(u, old));
    }
    for (const char* file : {"AbreCajon.exe", "BDD_ACCESS97_VACIO.mdb", "BDD_ACCESS2000_VACIO.mdb",
                             "BDD_ACCESS2003_VACIO.mdb", "BDDBuscaTexto.exe", "BDDCampoTexto.exe",
                             "BDDConversor.exe", "BDDReemplazaSimbolos.exe", "ConsultaSQL.exe", "ReparaBDD.exe",
                             "UtilBDD.exe", "UtilidadesBDD.exe"}) {
      // Every file goes into the same fixed folder u with kReplace.
      steps.push_back(Place(file, u, kReplace));
    }
    scripts.push_back({1, " Corvena_Utilidades", "", steps});
  }

  {
    const Dest d = OwnFolder("C:\\Programas\\Instalar", "\\Corvena_Dlls");
    const std::string filevw = "filevw70.ocx";
    // Each control is placed in the system folder and in d with kKeep before the batch that names
    // it is placed in d with Then::RunShell, so both copies are in place first.
    const std::string mscomct2 = "MSCOMCT2.OCX";
    // Both registering batches run on every system.
    scripts.push_back({2, " Corvena_DllsBriolux", "",
                       {EnsureFolder(d), SetTotal(6),
                        Place(filevw, SystemFolder(), kKeep),
                        Place(filevw, d, kKeep),
                        Place("x64_REGISTRA_FILEVW70_OCX.bat", d, kKeep, Then::RunShell),
                        Place(mscomct2, SystemFolder(), kKeep),
                        Place(mscomct2, d, kKeep),
                        Place("x64_REGISTRA_MSCOMCT2_OCX.bat", d, kKeep, Then::RunShell)}});
  }

  {
    // Each of the two libraries is placed in v with kReplace and in the system folder with kKeep,
    // followed by its RegistrationVariants list; Join gathers the four lists into one.
    const Dest v = InstallFolder("\\Bin\\AEAT\\Instalar\\Corvena_DLLVerifactuVB\\v100");
    const std::string capicom = "capicom.dll";
    const std::string chilkat = "ChilkatAx-win32.dll";
    scripts.push_back({3, " Corvena_DLLVerifactuVB", "",
                       Join({{SetTotal(12), EnsureFolder(v),
                              Place(capicom, v, kReplace),
                              Place(capicom, SystemFolder(), kKeep)},
                             RegistrationVariants("CAPICOM", v, kReplace),
                             {Place(chilkat, v, kReplace),
                              Place(chilkat, SystemFolder(), kKeep)},
                             RegistrationVariants("CHILKAT", v, kReplace)})});
  }

  {
    // The three DLLs go to the install folder's root, while the two batches go to a, which
    // EnsureFolder(a) creates just before them; only the registering batch carries Then::RunShell.
    const Dest a = InstallFolder("\\Bin\\AEAT\\Instalar");
    scripts.push_back({4, " Corvena_XMLFirmarNetDll", "",
                       {SetTotal(5),
                        Place("Microsoft.Xades.dll", InstallFolder(), kReplace),
                        Place("FirmaXadesNet.dll", InstallFolder(), kReplace),
                        Place("XMLFirmar.dll", InstallFolder(), kReplace),
                        EnsureFolder(a),
                        Place("XMLFirmar_Registra.bat", a, kReplace, Then::RunShell),
                        Place("XMLFirmar_Desregistra.bat", a, kReplace)}});
  }

  {
    // The script names its folder in two letter cases; both are the same folder.
    const Dest vb = InstallFolder("\\Bin\\AEAT\\Prg_Corvena_XMLFirmarNetVB");
    // SetTotal(3) matches the three files placed in vb.
    scripts.push_back({5, " Corvena_XMLFirmarNetVB", "",
                       {SetTotal(3), EnsureFolder(InstallFolder("\\Bin\\AEAT\\Prg_Corvena_XMLFirmarNETVB")),
                        Place("Microsoft.Xades.dll", vb, kReplace),
                        Place("FirmaXadesNet.dll", vb, kReplace),
                        Place("Corvena_XMLFirmarNetVB.exe", vb, kReplace)}});
  }

  {
    const Dest c = InstallFolder("\\Bin\\AEAT\\Prg_Corvena_XMLFirmarNetC");
    // SetTotal(4) matches the four files placed in c after EnsureFolder(c).
    scripts.push_back({6, " Corvena_XMLFirmarNetC", "",
                       {SetTotal(4), EnsureFolder(c),
                        Place("Microsoft.Xades.dll", c, kReplace),
                        Place("FirmaXadesNet.dll", c, kReplace),
                        Place("Security.Cryptography.dll", c, kReplace),
                        Place("Corvena_XMLFirmarNETC.exe", c, kReplace)}});
  }

  // The scripts come back in the order they were built, 1 to 6.
  return scripts;
}

}  // namespace scripts
