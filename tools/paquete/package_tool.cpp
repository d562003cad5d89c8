#include "tools/paquete/package_tool.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <ostream>
#include <system_error>

#include "shell/catalogue.h"
#include "tools/paquete/host_files.h"

namespace paquete {
namespace {

namespace fs = std::filesystem;

// The reason of a libzip failure, in the maker's language where the reason is a common one.
std::string ZipErrorText(int code) {
  switch (code) {
    case ZIP_ER_CRC:
      return "CRC incorrecto";
    case ZIP_ER_ZLIB:
      return "datos comprimidos dañados";
    case ZIP_ER_NOENT:
      return "no existe";
    case ZIP_ER_NOZIP:
      return "no es un archivo ZIP";
    case ZIP_ER_INCONS:
      return "archivo ZIP incoherente";
    case ZIP_ER_OPEN:
      return "no se puede abrir";
    case ZIP_ER_READ:
      return "error de lectura";
    case ZIP_ER_WRITE:
      return "error de escritura";
    case ZIP_ER_EXISTS:
      return "ya existe";
    case ZIP_ER_MEMORY:
      return "memoria insuficiente";
    case ZIP_ER_COMPNOTSUPP:
      return "método de compresión no admitido";
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
      return "entrada cifrada";
    default:
      break;
  }
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

bool SameNameNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

// The maker's file for a source name: the exact name, or else the one file whose name differs
// only in letter case (the names are Windows names). Empty when there is none or more than one.
fs::path FindSource(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  const fs::path exact = folder / name;
  if (fs::is_regular_file(exact, ec)) return exact;
  fs::path found;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    if (!entry.is_regular_file(ec) || !SameNameNoCase(entry.path().filename().string(), name)) continue;
    if (!found.empty()) return {};
    found = entry.path();
  }
  return found;
}

struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Reads an entry to its end; libzip checks the CRC when the last byte has been read.
std::string ReadBackError(zip_t* archive, zip_int64_t index) {
  std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0));
  if (!file) return ZipErrorText(zip_error_code_zip(zip_get_error(archive)));
  char buffer[64 * 1024];
  zip_int64_t n = 0;
  while ((n = zip_fread(file.get(), buffer, sizeof buffer)) > 0) {
  }
  if (n < 0) return ZipErrorText(zip_error_code_zip(zip_file_get_error(file.get())));
  return {};
}

const std::string kUsage =
    "Uso:\n"
    "  paquete lista PAQUETE\n"
    "  paquete archivo PAQUETE\n"
    "  paquete comprueba PAQUETE ARCHIVO\n"
    "  paquete crea PAQUETE CARPETA ARCHIVO [--sobrescribir]\n"
    "PAQUETE es el nombre del paquete (con su espacio inicial, o sin él).\n";

// The manifest of a package named on the command line; the leading blank of every package name
// may be left out there.
const std::optional<std::vector<scripts::ManifestEntry>> LookUp(const std::string& name, std::string& package) {
  for (const std::string& candidate : {name, " " + name}) {
    if (auto manifest = scripts::PackageManifest(candidate)) {
      package = candidate;
      return manifest;
    }
  }
  return std::nullopt;
}

}  // namespace

CheckResult CheckArchive(const std::vector<scripts::ManifestEntry>& manifest, const std::string& archive) {
  CheckResult result;
  int code = 0;
  ZipPtr zip(OpenArchive(HostPath(archive), ZIP_RDONLY | ZIP_CHECKCONS, &code));
  if (!zip) {
    result.open_error = ZipErrorText(code);
    return result;
  }
  for (const scripts::ManifestEntry& item : manifest) {
    const zip_int64_t index = zip_name_locate(zip.get(), item.entry.c_str(), 0);
    if (index < 0 || item.entry.back() == '/') {
      result.missing.push_back(item.entry);
      continue;
    }
    if (std::string error = ReadBackError(zip.get(), index); !error.empty()) {
      result.damaged.push_back(item.entry + ": " + error);
    }
  }
  return result;
}

BuildResult CreateArchive(const std::vector<scripts::ManifestEntry>& manifest, const std::string& folder,
                          const std::string& archive, bool overwrite) {
  BuildResult result;
  std::vector<fs::path> sources;
  for (const scripts::ManifestEntry& item : manifest) {
    sources.push_back(FindSource(HostPath(folder), item.source));
    if (sources.back().empty()) result.missing.push_back(item.source);
  }
  if (!result.missing.empty()) {
    result.status = BuildResult::Status::MissingFiles;
    return result;
  }
  std::error_code ec;
  if (!overwrite && fs::exists(fs::symlink_status(HostPath(archive), ec))) {
    result.status = BuildResult::Status::ArchiveExists;
    return result;
  }

  // libzip writes a temporary file and moves it over the archive only when closing succeeds.
  int code = 0;
  ZipPtr zip(OpenArchive(HostPath(archive), ZIP_CREATE | (overwrite ? ZIP_TRUNCATE : ZIP_EXCL), &code));
  if (!zip) {
    result.status = code == ZIP_ER_EXISTS ? BuildResult::Status::ArchiveExists : BuildResult::Status::WriteError;
    result.error = ZipErrorText(code);
    return result;
  }
  for (std::size_t i = 0; i < manifest.size(); ++i) {
    zip_source_t* source = FileSource(zip.get(), sources[i]);
    if (source == nullptr || zip_file_add(zip.get(), manifest[i].entry.c_str(), source, ZIP_FL_ENC_GUESS) < 0) {
      if (source != nullptr) zip_source_free(source);
      result.status = BuildResult::Status::WriteError;
      result.error = manifest[i].entry + ": " + ZipErrorText(zip_error_code_zip(zip_get_error(zip.get())));
      return result;
    }
  }
  zip_t* raw = zip.release();
  if (zip_close(raw) != 0) {
    result.status = BuildResult::Status::WriteError;
    result.error = ZipErrorText(zip_error_code_zip(zip_get_error(raw)));
    zip_discard(raw);
  }
  return result;
}

int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << kUsage;
    return 2;
  }
  const std::string& command = args[0];
  const std::size_t expected = command == "lista" || command == "archivo" ? 2
                               : command == "comprueba"                ? 3
                               : command == "crea"                     ? 4
                                                                       : 0;
  if (expected == 0) {
    err << "Orden desconocida: " << command << "\n" << kUsage;
    return 2;
  }
  bool overwrite = false;
  std::vector<std::string> operands;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (command == "crea" && args[i] == "--sobrescribir") {
      overwrite = true;
    } else {
      operands.push_back(args[i]);
    }
  }
  if (operands.size() + 1 != expected) {
    err << "Número de argumentos incorrecto para «" << command << "».\n" << kUsage;
    return 2;
  }

  std::string package;
  const auto manifest = LookUp(operands[0], package);
  if (!manifest) {
    err << "Paquete desconocido: «" << operands[0] << "». Paquetes conocidos:\n";
    for (const std::string& name : scripts::PackageNames()) err << "  «" << name << "»\n";
    return 1;
  }

  if (command == "archivo") {
    // The name the installer looks for beside itself: only packages with a catalogue row have one.
    const shell::PackageRow* row = shell::LookUpPackage(package);
    if (!row) {
      err << "El paquete «" << package << "» no está en el catálogo del instalador.\n";
      return 1;
    }
    out << row->archive << "\n";
    return 0;
  }

  if (command == "lista") {
    for (const scripts::ManifestEntry& item : *manifest) {
      out << item.entry;
      if (item.source != item.entry) out << "\t(de " << item.source << ")";
      out << "\n";
    }
    return 0;
  }

  if (command == "comprueba") {
    const std::string& archive = operands[1];
    const CheckResult check = CheckArchive(*manifest, archive);
    if (!check.open_error.empty()) {
      err << "No se puede leer el archivo " << archive << ": " << check.open_error << "\n";
      return 1;
    }
    for (const std::string& name : check.missing) err << "Falta la entrada: " << name << "\n";
    for (const std::string& what : check.damaged) err << "Entrada dañada: " << what << "\n";
    if (!check.ok()) {
      err << "El archivo " << archive << " no sirve para el paquete «" << package
          << "»: entradas que faltan o están dañadas: " << check.missing.size() + check.damaged.size() << ".\n";
      return 1;
    }
    out << "Correcto: el archivo " << archive << " contiene las " << manifest->size()
        << " entradas del paquete «" << package << "».\n";
    return 0;
  }

  const std::string& folder = operands[1];
  const std::string& archive = operands[2];
  const BuildResult build = CreateArchive(*manifest, folder, archive, overwrite);
  switch (build.status) {
    case BuildResult::Status::Created:
      out << "Creado el archivo " << archive << " con " << manifest->size() << " entradas del paquete «" << package
          << "».\n";
      return 0;
    case BuildResult::Status::MissingFiles:
      for (const std::string& name : build.missing) err << "Falta el fichero: " << name << "\n";
      err << "No se ha creado el archivo: faltan " << build.missing.size() << " ficheros en " << folder << ".\n";
      return 1;
    case BuildResult::Status::ArchiveExists:
      err << "El archivo ya existe: " << archive << ". Use --sobrescribir para reemplazarlo.\n";
      return 1;
    case BuildResult::Status::WriteError:
      err << "No se ha podido escribir el archivo " << archive << ": " << build.error << "\n";
      return 1;
  }
  return 1;
}

}  // namespace paquete
