// The pre-installation packages: runtime controls that products need before an update, the
// report viewer runtime, a chart control and the device-driver kit. They write only into the
// system folder, the common-files folder, a fixed folder and the installer's own folder.
#include "scripts/script_model.h"

namespace scripts {

std::vector<InstallScript> PreinstallationScripts() {
  std::vector<InstallScript> scripts;

  {
    // Nothing existing is replaced; a registering batch runs only when its marker file was
    // missing before the first placement.
    const Dest ole_db = Fixed("C:\\Archivos de programa\\Archivos comunes\\System\\Ole DB");
    const std::string msbind = "MSBIND.DLL";
    const std::string msjtor = "MSJTOR35.DLL";
    Steps steps{SetTotal(18), TakeMarker(Marker::MissingBind, SystemFolder(), msbind),
                TakeMarker(Marker::MissingJtor, ole_db, msjtor)};
    for (const std::string file : {"ADODC.SRG", "ADODCES.DLL", "comcat.dll", "MSADODC.DEP", "MSADODC.oca", "MSADODC.OCX",
                                   "msadox.dll", "MSBIND.DEP", msbind.c_str(), "msdart.dll", "tdbg6.ocx", "tdbgpp.dll",
                                   "todg6.ocx", "todgub6.dll"}) {
      steps.push_back(Place(file, SystemFolder(), kKeep));
    }
    // No step creates the Ole DB folder.
    steps.push_back(Place(msjtor, ole_db, kKeep));
    steps.push_back(Place("MSJT4JLT.DLL", SystemFolder(), kKeep));
    steps.push_back(PlaceAndRunIfMarked("Registrar_MSBIND.bat", InstallerFolder(), kKeep, Marker::MissingBind));
    steps.push_back(PlaceAndRunIfMarked("Registrar_MSJTOR35.bat", InstallerFolder(), kKeep, Marker::MissingJtor));
    scripts.push_back({7, " PREINSTALACION ADO", "", steps});
  }

  {
    const Dest k = CommonFiles("\\Crystal Decisions\\2.5\\bin");
    const std::string viewer = "crviewer.dll";
    const std::string factory = "objectfactory.dll";
    Steps steps{SetTotal(49), EnsureFolder(k), TakeMarker(Marker::MissingViewer, k, viewer)};
    for (const std::string file :
         {"craxdrt.dll", "crdb_ado.dll", "crdb_dao.dll", "crdb_odbc.dll", "crqe.dll", "crtowords_en.dll", "crtslv.dll",
          viewer.c_str(), "crviewer.oca", "crxf_pdf.dll", "crxf_rtf.dll", "crxf_wordw.dll", "crxf_xls.dll",
          "ExportModeller.dll", "Implode.dll", "keycode.dll", "querybuilder.dll", "sscsdk80.dll", "u2ddisk.dll",
          "u2ftext.dll", "u2l2000.dll", "u2lcom.dll", "u2ldts.dll", "u2lexch.dll", "u2lfinra.dll", "u25dts.dll",
          "u25samp1.dll", "u252000.dll", "ufmanager.dll"}) {
      steps.push_back(Place(file, k, kKeep));
    }
    steps.push_back(TakeMarker(Marker::MissingFactory, SystemFolder(), factory));
    for (const std::string file :
         {"crdb_ado_res_en.dll", "crdb_query.dll", "crdb_query_res_en.dll", "crqe_res_en.dll", "cxlib-1-6.dll",
          "cxlibw7-1-6.dll", "cxlibw-1-6.dll", factory.c_str(), "querybuilder_res_en.dll",
          "RepositoryExplorer.dll", "u3l20en.dll", "u3ldten.dll", "u3lfren.dll", "u3lxcen.dll", "u35dten.dll",
          "u35s1en.dll", "u3520en.dll"}) {
      steps.push_back(Place(file, SystemFolder(), kKeep));
    }
    // The registry file is only carried: the batch after it is the one that applies it.
    steps.push_back(Place("REGISTRO_CRW10_CarpetaComunes.REG", InstallerFolder(), kKeep));
    steps.push_back(PlaceAndRunIfMarked("Ejecuta_REGISTRO_CRW10_CarpetaComunes.bat", InstallerFolder(), kKeep,
                                        Marker::MissingViewer));
    steps.push_back(PlaceAndRunIfMarked("REGISTRO_CRW10.bat", InstallerFolder(), kKeep, Marker::MissingFactory));
    scripts.push_back({8, " PREINSTALACION CRW10", "", steps});
  }

  scripts.push_back({9, " PREINSTALACION DLL", "", {SetTotal(1), Place("TeeChart.ocx", SystemFolder(), kKeep)}});

  {
    // The descriptor's version picks the driver's file set: the short set for the versions
    // named, the full set otherwise.
    struct DriverFile {
      const char* name;
      bool in_short_set;
    };
    const DriverFile driver[] = {{"oman.dll", true}, {"oman.hlp", false}, {"oman.lib", false}, {"oman.lic", true},
                                 {"oman.oca", true}, {"oman.ocx", true},  {"oman.tlb", false}};
    Steps short_set{SetTotal(6)};
    Steps full_set{SetTotal(9)};
    for (const DriverFile& file : driver) {
      if (file.in_short_set) short_set.push_back(Place(file.name, SystemFolder(), kReplace));
      full_set.push_back(Place(file.name, SystemFolder(), kReplace));
    }
    scripts.push_back({10, " DRIVER OMAN", "",
                       {If(VersionIn({"399", "420", "4250"}), short_set, full_set),
                        Place("DESREG_OMAN.bat", InstallerFolder(), kReplace, Then::RunShell),
                        Place("REG_OMAN.bat", InstallerFolder(), kReplace, Then::RunShell)}});
  }

  return scripts;
}

}  // namespace scripts
