#include "tools/paquete/package_tool.h"

#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <system_error>

#include "deploy/archive_entries.h"
#include "platform/digest.h"
#include "platform/text.h"
#include "scripts/catalogue.h"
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

struct Source {
  enum class Result { Found, Missing, Ambiguous };
  Result result = Result::Missing;
  fs::path path;
  std::vector<std::string> candidates;  // the names that differ only in letter case
};

// The maker's file for a source name: the exact name, or else the one file whose name differs
// only in letter case (the names are Windows names). Two or more such files are ambiguous.
Source FindSource(const fs::path& folder, const std::string& name) {
  Source source;
  std::error_code ec;
  const fs::path exact = folder / name;
  if (fs::is_regular_file(exact, ec)) {
    source.result = Source::Result::Found;
    source.path = exact;
    return source;
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    const std::string candidate = entry.path().filename().string();
    if (!entry.is_regular_file(ec) || !platform::EqualNoCase(candidate, name)) continue;
    source.candidates.push_back(candidate);
    source.path = entry.path();
  }
  std::sort(source.candidates.begin(), source.candidates.end());
  if (source.candidates.size() == 1) source.result = Source::Result::Found;
  if (source.candidates.size() > 1) source.result = Source::Result::Ambiguous;
  return source;
}

// Adds the entries not yet there; names compare without regard to letter case, as the installer
// finds them.
void AddEntries(std::vector<scripts::ManifestEntry>& entries, const std::vector<scripts::ManifestEntry>& more) {
  for (const scripts::ManifestEntry& item : more) {
    const bool known = std::any_of(entries.begin(), entries.end(), [&](const scripts::ManifestEntry& e) {
      return platform::EqualNoCase(e.entry, item.entry);
    });
    if (!known) entries.push_back(item);
  }
}

struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

const std::string kUsage =
    "Uso:\n"
    "  paquete lista [PAQUETE]\n"
    "  paquete archivo PAQUETE\n"
    "  paquete comprueba PAQUETE ARCHIVO\n"
    "  paquete huellas PAQUETE ARCHIVO SETUP.LST\n"
    "  paquete crea PAQUETE CARPETA ARCHIVO [--sobrescribir]\n"
    "PAQUETE es el nombre del paquete (con su espacio inicial, o sin él) o el nombre de su archivo\n"
    "en el catálogo. Un archivo que varios paquetes comparten se comprueba y se crea con las\n"
    "entradas de todos ellos. «huellas» comprueba el archivo y escribe los SHA-256 del archivo y de\n"
    "Setup.lst como los toma la compilación del instalador (-DINSTALAR_SHA256_...).\n";

// The SHA-256 of a host file; empty when it cannot be read.
std::string HostSha256(const std::string& path) {
  std::ifstream in(HostPath(path), std::ios::binary);
  if (!in) return {};
  platform::Sha256 digest;
  std::vector<char> buffer(1 << 20);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    if (in.gcount() > 0) digest.Update(buffer.data(), static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) return {};
  return digest.HexDigest();
}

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

// «A», «B» y «C».
std::string QuotedNames(const std::vector<std::string>& packages) {
  std::string text;
  for (std::size_t i = 0; i < packages.size(); ++i) {
    if (i > 0) text += i + 1 == packages.size() ? " y " : ", ";
    text += "«" + packages[i] + "»";
  }
  return text;
}

}  // namespace

std::optional<ArchiveTarget> TargetOf(const std::string& name) {
  std::string package;
  std::string_view archive;
  if (const auto manifest = LookUp(name, package)) {
    const scripts::PackageRow* row = scripts::LookUpPackage(package);
    if (!row) {
      ArchiveTarget target{{package}, {}};
      AddEntries(target.entries, *manifest);
      return target;
    }
    archive = row->archive;
  } else {
    for (const scripts::PackageRow& row : scripts::PackageCatalogue()) {
      if (platform::EqualNoCase(row.archive, name)) archive = row.archive;
    }
    if (archive.empty()) return std::nullopt;
  }
  ArchiveTarget target;
  for (const scripts::PackageRow& row : scripts::PackageCatalogue()) {
    if (!platform::EqualNoCase(row.archive, archive)) continue;
    const auto manifest = scripts::PackageManifest(std::string(row.name));
    if (!manifest) continue;
    target.packages.emplace_back(row.name);
    AddEntries(target.entries, *manifest);
  }
  if (target.packages.empty()) return std::nullopt;
  return target;
}

CheckResult CheckArchive(const std::vector<scripts::ManifestEntry>& manifest, const std::string& archive) {
  CheckResult result;
  int code = 0;
  // Not libzip's whole-archive check: it refuses an archive that holds a name twice, which the
  // installer reads (taking the first). Each entry is checked by the installer's own rule below.
  ZipPtr zip(OpenArchive(HostPath(archive), ZIP_RDONLY, &code));
  if (!zip) {
    result.open_error = ZipErrorText(code);
    return result;
  }
  for (const scripts::ManifestEntry& item : manifest) {
    // Found, and read, exactly as the installer finds and reads it.
    const deploy::EntryLookup found = deploy::FindEntry(zip.get(), item.entry);
    if (found.result == deploy::EntryLookup::Result::Missing) {
      result.missing.push_back(item.entry);
      continue;
    }
    if (found.result == deploy::EntryLookup::Result::NotAFile) {
      result.not_files.push_back(found.name);
      continue;
    }
    std::unique_ptr<zip_source_t, decltype(&zip_source_free)> file(RawSource(HostPath(archive)), zip_source_free);
    if (!file || !deploy::LocalHeaderAgrees(zip.get(), file.get(), found.index)) {
      result.damaged.push_back(item.entry + ": su cabecera local no coincide con el directorio central");
      continue;
    }
    const int code = deploy::ReadEntry(zip.get(), found.index, [](const char*, std::size_t) { return true; });
    if (code == deploy::kEntryWrongSize) {
      result.damaged.push_back(item.entry + ": su tamaño no es el que declaran sus cabeceras");
    } else if (code != 0) {
      result.damaged.push_back(item.entry + ": " + ZipErrorText(code));
    }
  }
  return result;
}

BuildResult CreateArchive(const std::vector<scripts::ManifestEntry>& manifest, const std::string& folder,
                          const std::string& archive, bool overwrite) {
  BuildResult result;
  std::error_code ec;
  const fs::path source_folder = HostPath(folder);
  if (!fs::is_directory(source_folder, ec)) {
    result.status = BuildResult::Status::FolderMissing;
    return result;
  }
  std::vector<scripts::ManifestEntry> entries;
  AddEntries(entries, manifest);
  std::vector<fs::path> sources;
  for (const scripts::ManifestEntry& item : entries) {
    const Source source = FindSource(source_folder, item.source);
    sources.push_back(source.path);
    if (source.result == Source::Result::Missing) result.missing.push_back(item.source);
    if (source.result == Source::Result::Ambiguous) {
      std::string names;
      for (const std::string& candidate : source.candidates) names += (names.empty() ? "" : ", ") + candidate;
      result.ambiguous.push_back(item.source + ": " + names);
    }
  }
  if (!result.missing.empty() || !result.ambiguous.empty()) {
    result.status = BuildResult::Status::MissingFiles;
    return result;
  }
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
  for (std::size_t i = 0; i < entries.size(); ++i) {
    zip_source_t* source = FileSource(zip.get(), sources[i]);
    if (source == nullptr || zip_file_add(zip.get(), entries[i].entry.c_str(), source, ZIP_FL_ENC_GUESS) < 0) {
      if (source != nullptr) zip_source_free(source);
      result.status = BuildResult::Status::WriteError;
      result.error = entries[i].entry + ": " + ZipErrorText(zip_error_code_zip(zip_get_error(zip.get())));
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
  // Operands after the order; `lista` may go without its package.
  const std::size_t expected = command == "lista" || command == "archivo" ? 1
                               : command == "comprueba"                ? 2
                               : command == "crea" || command == "huellas" ? 3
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
  if (command == "lista" && operands.empty()) {
    // Every package the installer carries a script for, with the archive it looks for.
    for (const std::string& name : scripts::PackageNames()) {
      out << "«" << name << "»";
      if (const scripts::PackageRow* row = scripts::LookUpPackage(name)) out << "\t" << row->archive;
      out << "\n";
    }
    return 0;
  }
  if (operands.size() != expected) {
    err << "Número de argumentos incorrecto para «" << command << "».\n" << kUsage;
    return 2;
  }

  std::string package;
  const auto manifest = LookUp(operands[0], package);
  const auto target = TargetOf(operands[0]);
  const bool known = command == "archivo" ? manifest.has_value() : target.has_value();
  if (!known) {
    err << "Paquete desconocido: «" << operands[0] << "». Paquetes conocidos:\n";
    for (const std::string& name : scripts::PackageNames()) err << "  «" << name << "»\n";
    return 1;
  }

  if (command == "archivo") {
    // The name the installer looks for beside itself: only packages with a catalogue row have one.
    const scripts::PackageRow* row = scripts::LookUpPackage(package);
    if (!row) {
      err << "El paquete «" << package << "» no está en el catálogo del instalador.\n";
      return 1;
    }
    out << row->archive << "\n";
    return 0;
  }

  if (command == "lista") {
    for (const scripts::ManifestEntry& item : manifest ? *manifest : target->entries) {
      out << item.entry;
      if (item.source != item.entry) out << "\t(de " << item.source << ")";
      out << "\n";
    }
    return 0;
  }

  const bool several = target->packages.size() > 1;
  const std::string names = QuotedNames(target->packages);
  const std::string whom = (several ? "de los paquetes " : "del paquete ") + names;
  if (command == "comprueba" || command == "huellas") {
    const std::string& archive = operands[1];
    const CheckResult check = CheckArchive(target->entries, archive);
    const std::string archive_sha = HostSha256(archive);
    // The digest goes with the verdict, so that the file checked is the file named.
    if (command == "comprueba" && !archive_sha.empty()) out << "SHA-256 " << archive_sha << "  " << archive << "\n";
    if (!check.open_error.empty()) {
      err << "No se puede leer el archivo " << archive << ": " << check.open_error << "\n";
      return 1;
    }
    for (const std::string& name : check.missing) err << "Falta la entrada: " << name << "\n";
    for (const std::string& name : check.not_files)
      err << "La entrada " << name << " no es un fichero (es una carpeta o un enlace): el instalador no la extrae\n";
    for (const std::string& what : check.damaged) err << "Entrada dañada: " << what << "\n";
    if (!check.ok()) {
      err << "El archivo " << archive << " no sirve " << (several ? "a los paquetes " : "al paquete ") << names
          << ": entradas que faltan o no se pueden instalar: "
          << check.missing.size() + check.not_files.size() + check.damaged.size() << ".\n";
      return 1;
    }
    if (command == "huellas") {
      const std::string& descriptor = operands[2];
      const std::string descriptor_sha = HostSha256(descriptor);
      if (archive_sha.empty() || descriptor_sha.empty()) {
        err << "No se puede leer " << (archive_sha.empty() ? archive : descriptor) << ".\n";
        return 1;
      }
      out << "-DINSTALAR_SHA256_ARCHIVO=" << archive_sha << "\n-DINSTALAR_SHA256_SETUP=" << descriptor_sha << "\n";
      return 0;
    }
    out << "Correcto: el archivo " << archive << " contiene las " << target->entries.size() << " entradas " << whom
        << ".\n";
    return 0;
  }

  const std::string& folder = operands[1];
  const std::string& archive = operands[2];
  const BuildResult build = CreateArchive(target->entries, folder, archive, overwrite);
  switch (build.status) {
    case BuildResult::Status::Created:
      out << "Creado el archivo " << archive << " con " << target->entries.size() << " entradas " << whom << ".\n";
      return 0;
    case BuildResult::Status::FolderMissing:
      err << "No existe la carpeta " << folder << ": no se ha creado el archivo.\n";
      return 1;
    case BuildResult::Status::MissingFiles:
      for (const std::string& name : build.missing) err << "Falta el fichero: " << name << "\n";
      for (const std::string& what : build.ambiguous)
        err << "Hay varios ficheros que solo se distinguen por mayúsculas y minúsculas: " << what << "\n";
      err << "No se ha creado el archivo: faltan " << build.missing.size() << " ficheros en " << folder;
      if (!build.ambiguous.empty()) err << " y " << build.ambiguous.size() << " son ambiguos";
      err << ".\n";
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
