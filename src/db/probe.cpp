/*
 * Finds the commercial data folder, opens its general database, takes the first company other than
 * DEM, and opens that company's database to read the shape of its ARTICULOS table. A missing
 * folder, file or company ends the program through EndWith with a message.
 */
#include "db/probe.h"

#include <memory>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/recordset.h"
#include "deploy/fs_helpers.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/settings_store.h"
#include "platform/text.h"
#include "platform/windows_path.h"

namespace db {
namespace {

const char kProgram[] = "C:\\PROGRAMAS\\ALBIRA\\ALBIRA.EXE";
const char kRouteFile[] = "C:\\PROGRAMAS\\ALBIRA\\ALBIRA_RUTA.txt";
const char kMarker[] = "[BDD COMERCIAL]=";

// Splits at CR, LF or a CR LF pair and keeps empty lines between breaks: a, CR LF, LF, b gives a,
// an empty line, then b.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  // A last line with no break after it is kept, and a final break adds no empty line.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The commercial data folder: from the route file when the product and its route file are
// there (the last marker line wins), otherwise from the product's setting.
std::string CommercialFolder() {
  if (deploy::FileExists(kProgram) && deploy::FileExists(kRouteFile)) {
    std::string folder;
    const std::string marker = kMarker;
    // The route file is read as Windows-1252 and converted to UTF-8, and the marker is compared
    // only at the start of each line.
    for (const auto& line : Lines(platform::Cp1252ToUtf8(platform::ReadFileBytes(kRouteFile))))
      if (line.compare(0, marker.size(), marker) == 0) folder = line.substr(marker.size());
    // With no marker line this is empty, which ProbeArticleLayout reports as a missing path; the
    // setting is not tried.
    return folder;
  }
  return platform::GetSetting("ALBIRA", "BDD", "RUTABDDCOMERCIAL");
}

// The company identifier comes from the customer's database and names a file: one that could
// lead out of the commercial data folder is taken as a company whose database is missing.
bool StaysInFolder(const std::string& id) {
  return id.find_first_of("\\/:") == std::string::npos && id.find("..") == std::string::npos;
}

// Callers rely on this never returning, so code after each call assumes its condition did not
// hold.
[[noreturn]] void EndWith(ui::Ui& ui, const std::string& message, ui::MsgIcon icon = ui::MsgIcon::None) {
  ui.MsgBox(message, icon);
  ui.End(ui::kExitAfterMessage);
}

}  // namespace

int ProbeArticleLayout(ui::Ui& ui) {
  const std::string folder = CommercialFolder();
  if (folder.empty())
    EndWith(ui, "Error: No se ha encontrado la ruta a la base de datos de ALBIRA", ui::MsgIcon::Critical);

  std::string general = platform::JoinPath(folder, "GENERAL.MDB");
  if (!deploy::FileExists(general)) {
    general = platform::JoinPath(folder, "CMC_GENERAL.MDB");
    if (!deploy::FileExists(general)) EndWith(ui, "Falta el fichero: " + general);
  }

  DbConnection general_db;
  OpenConnection(ui, general_db, general);
  std::unique_ptr<Recordset> companies;
  // Only the first record returned is used below.
  OpenDynaset(general_db, companies, "select * from EMPRESAS where ID_EMPRESA <> 'DEM'");
  if (companies->RecordCount() == 0) EndWith(ui, "No hay ninguna empresa creada.");
  std::optional<std::string> id = companies->FieldValue("id_Empresa");
  // A null company identifier raises instead of ending with a message.
  if (!id) platform::Raise(platform::kErrInvalidUseOfNull);

  // Identifier 01 gives CMC0100.MDB in the folder.
  const std::string company = platform::JoinPath(folder, "CMC" + *id + "00" + ".MDB");
  if (!StaysInFolder(*id) || !deploy::FileExists(company)) EndWith(ui, "Falta el fichero: " + company);

  DbConnection company_db;
  OpenConnection(ui, company_db, company);
  std::unique_ptr<Recordset> articles;
  OpenDynaset(company_db, articles, "SELECT * FROM ARTICULOS WHERE CODIGO = ''");
  int layout = 0;
  // Checked in this order so that ID_TIPOARTICULO gives 2 whatever DESCRIPCION is.
  if (articles->FieldType("DESCRIPCION") == kTypeMemo) layout = 1;
  if (FieldExists(company_db, "ARTICULOS", "ID_TIPOARTICULO")) layout = 2;
  CloseConnection(ui, company_db);
  return layout;
}

}  // namespace db
