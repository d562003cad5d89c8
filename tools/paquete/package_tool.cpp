/*
 * Implements the paquete commands. Main matches the first argument against kCommands, gathers the
 * operands (and crea's --sobrescribir) into an Order, and hands it to a Run function. Each Run
 * function resolves its package through Name, which asks the script catalogue for the package's
 * own manifest (LookUp) and for the archive target, which may span several packages (TargetOf).
 * CheckArchive tests every entry of an existing archive with the installer's deploy functions.
 * CreateArchive finds each entry's source file in the maker's folder and writes a new archive
 * through libzip. The results come back as CheckResult or BuildResult and are worded on the
 * order's streams.
 */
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

// The reasons of libzip's failures that the maker reads in his own language; the others keep
// libzip's words.
struct ZipReason {
  int code;
  const char* text;
};
// ZipErrorText searches this table; a code missing from it falls through to libzip's own text.
// Both encryption codes share one wording.
constexpr ZipReason kZipReasons[] = {
    {ZIP_ER_CRC, "CRC incorrecto"},
    {ZIP_ER_ZLIB, "datos comprimidos dañados"},
    {ZIP_ER_NOENT, "no existe"},
    {ZIP_ER_NOZIP, "no es un archivo ZIP"},
    {ZIP_ER_INCONS, "archivo ZIP incoherente"},
    {ZIP_ER_OPEN, "no se puede abrir"},
    {ZIP_ER_READ, "error de lectura"},
    {ZIP_ER_WRITE, "error de escritura"},
    {ZIP_ER_EXISTS, "ya existe"},
    {ZIP_ER_MEMORY, "memoria insuficiente"},
    {ZIP_ER_COMPNOTSUPP, "método de compresión no admitido"},
    {ZIP_ER_ENCRNOTSUPP, "entrada cifrada"},
    {ZIP_ER_NOPASSWD, "entrada cifrada"},
};

// The reason of a libzip failure, in the maker's language where the reason is a common one.
std::string ZipErrorText(int code) {
  for (const ZipReason& reason : kZipReasons)
    if (reason.code == code) return reason.text;
  // For any other code, a zip_error_t is set up only to borrow libzip's message, and it is
  // released once the text has been copied into the std::string.
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// Outcome of FindSource. path is meaningful only when the result is Found. candidates is filled
// only by the case-insensitive search, so it stays empty on an exact match.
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
  // An exact match wins without any check for ambiguity: with both Setup.lst and SETUP.LST
  // present, the name Setup.lst is Found at once.
  if (fs::is_regular_file(exact, ec)) {
    source.result = Source::Result::Found;
    source.path = exact;
    return source;
  }
  // A folder that cannot be listed sets ec and gives an empty range, so the source ends as
  // Missing. An entry whose type cannot be read is skipped.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    const std::string candidate = entry.path().filename().string();
    if (!entry.is_regular_file(ec) || !platform::EqualNoCase(candidate, name)) continue;
    source.candidates.push_back(candidate);
    // path keeps the last match; callers use it only when there is exactly one.
    source.path = entry.path();
  }
  // Sorting keeps the names in the ambiguity message in a stable order, whatever order the
  // directory lists them in.
  std::sort(source.candidates.begin(), source.candidates.end());
  if (source.candidates.size() == 1) source.result = Source::Result::Found;
  if (source.candidates.size() > 1) source.result = Source::Result::Ambiguous;
  return source;
}

// Adds the entries not yet there; names compare without regard to letter case, as the installer
// finds them.
void AddEntries(std::vector<scripts::ManifestEntry>& entries, const std::vector<scripts::ManifestEntry>& more) {
  // The first item with a given name keeps its source. A later item spelled with different case is
  // dropped, and its source goes with it.
  for (const scripts::ManifestEntry& item : more) {
    const bool known = std::any_of(entries.begin(), entries.end(), [&](const scripts::ManifestEntry& e) {
      return platform::EqualNoCase(e.entry, item.entry);
    });
    if (!known) entries.push_back(item);
  }
}

// zip_discard rather than zip_close: an archive still owned by a ZipPtr at an early return is
// abandoned without writing any of its changes.
struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

// The SHA-256 of a host file; empty when it cannot be read.
std::string HostSha256(const std::string& path) {
  // The path goes through HostPath, so a name typed in the host's narrow text opens the same file
  // that the libzip calls open.
  std::ifstream in(HostPath(path), std::ios::binary);
  if (!in) return {};
  platform::Sha256 digest;
  std::vector<char> buffer(1 << 20);
  // The file is read in 1 MiB blocks. The last short read sets failbit and ends the loop, but
  // gcount still reports its bytes, so they are hashed. Only badbit discards the digest.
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
  // The name is tried as typed, then with a leading blank: for "Datos" the lookups ask for "Datos"
  // and then " Datos".
  for (const std::string& candidate : {name, " " + name}) {
    if (auto manifest = scripts::PackageManifest(candidate)) {
      package = candidate;
      return manifest;
    }
  }
  // Names are written as the maker pleases: one that differs only in letter case is the same.
  for (const std::string& known : scripts::PackageNames()) {
    for (const std::string& candidate : {name, " " + name}) {
      if (!platform::EqualNoCase(known, candidate)) continue;
      package = known;
      return scripts::PackageManifest(known);
    }
  }
  return std::nullopt;
}

// "1 fichero", "2 ficheros": the noun agrees with the number.
std::string Counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// «A», «B» y «C».
std::string QuotedNames(const std::vector<std::string>& packages) {
  // A single name gets no separator, and an empty list yields an empty string.
  std::string text;
  for (std::size_t i = 0; i < packages.size(); ++i) {
    if (i > 0) text += i + 1 == packages.size() ? " y " : ", ";
    text += "«" + packages[i] + "»";
  }
  return text;
}

}  // namespace

// A package name found by LookUp leads to its catalogue row's archive. A package with a manifest
// but no row becomes a target of that package alone. Any other name is taken as an archive name
// and matched without regard to case.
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
      // There is no break: if several rows match, the last row's spelling is kept. All of them
      // compare equal in the loop below anyway.
      if (platform::EqualNoCase(row.archive, name)) archive = row.archive;
    }
    if (archive.empty()) return std::nullopt;
  }
  ArchiveTarget target;
  // Each row with the same archive adds its package and its entries, and a row whose package has
  // no manifest is skipped. AddEntries keeps a shared entry name once, with the first package's
  // source.
  for (const scripts::PackageRow& row : scripts::PackageCatalogue()) {
    if (!platform::EqualNoCase(row.archive, archive)) continue;
    const auto manifest = scripts::PackageManifest(std::string(row.name));
    if (!manifest) continue;
    target.packages.emplace_back(row.name);
    AddEntries(target.entries, *manifest);
  }
  // When no row sharing the archive has a manifest, the name is treated as unknown.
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
  // Each entry lands in at most one of missing, not_files or damaged. The loop goes on after a
  // failure, so every problem is reported in one run.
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
    // A fresh raw source on the archive file is opened for each entry and freed by the unique_ptr
    // at the end of that iteration. If it cannot be opened, the entry is counted as damaged.
    std::unique_ptr<zip_source_t, decltype(&zip_source_free)> file(RawSource(HostPath(archive)), zip_source_free);
    if (!file || !deploy::LocalHeaderAgrees(zip.get(), file.get(), found.index)) {
      result.damaged.push_back(item.entry + ": su cabecera local no coincide con el directorio central");
      continue;
    }
    // The callback accepts every block and keeps nothing, so the entry is read to its end only for
    // the code. A non-zero code is either the size mismatch or a libzip code, given its text.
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
  // A missing folder, or one whose status cannot be read, stops the build before any source is
  // looked up.
  if (!fs::is_directory(source_folder, ec)) {
    result.status = BuildResult::Status::FolderMissing;
    return result;
  }
  // Duplicate names, compared without regard to case, are dropped first, so the positions of
  // entries and sources line up.
  std::vector<scripts::ManifestEntry> entries;
  AddEntries(entries, manifest);
  std::vector<fs::path> sources;
  for (const scripts::ManifestEntry& item : entries) {
    const Source source = FindSource(source_folder, item.source);
    // path is pushed even when it is empty, keeping sources[i] paired with entries[i]. Every entry
    // is searched, so all missing and ambiguous names are reported together.
    sources.push_back(source.path);
    if (source.result == Source::Result::Missing) result.missing.push_back(item.source);
    if (source.result == Source::Result::Ambiguous) {
      std::string names;
      // Example: source a.txt, with only A.TXT and a.TXT in the folder, is reported as "a.txt:
      // A.TXT, a.TXT" in sorted order.
      for (const std::string& candidate : source.candidates) names += (names.empty() ? "" : ", ") + candidate;
      result.ambiguous.push_back(item.source + ": " + names);
    }
  }
  if (!result.missing.empty() || !result.ambiguous.empty()) {
    result.status = BuildResult::Status::MissingFiles;
    return result;
  }
  // symlink_status makes a dangling link at the archive path count as existing. With overwrite
  // set, this check is skipped and ZIP_TRUNCATE replaces the file.
  if (!overwrite && fs::exists(fs::symlink_status(HostPath(archive), ec))) {
    result.status = BuildResult::Status::ArchiveExists;
    return result;
  }

  // libzip writes a temporary file and moves it over the archive only when closing succeeds.
  int code = 0;
  // ZIP_EXCL repeats the existence check when the file is opened, so a file that appears after the
  // check above still yields ArchiveExists rather than WriteError.
  ZipPtr zip(OpenArchive(HostPath(archive), ZIP_CREATE | (overwrite ? ZIP_TRUNCATE : ZIP_EXCL), &code));
  if (!zip) {
    result.status = code == ZIP_ER_EXISTS ? BuildResult::Status::ArchiveExists : BuildResult::Status::WriteError;
    result.error = ZipErrorText(code);
    return result;
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    zip_source_t* source = FileSource(zip.get(), sources[i]);
    // zip_file_add takes ownership of the source only when it succeeds, so on failure the source
    // is freed here. ZIP_FL_ENC_GUESS lets libzip judge the encoding of the entry name.
    if (source == nullptr || zip_file_add(zip.get(), entries[i].entry.c_str(), source, ZIP_FL_ENC_GUESS) < 0) {
      if (source != nullptr) zip_source_free(source);
      result.status = BuildResult::Status::WriteError;
      result.error = entries[i].entry + ": " + ZipErrorText(zip_error_code_zip(zip_get_error(zip.get())));
      return result;
    }
  }
  // The handle is released before zip_close because a successful close frees the archive. After a
  // failed close the handle is still valid: its error is read, then zip_discard frees it.
  zip_t* raw = zip.release();
  if (zip_close(raw) != 0) {
    result.status = BuildResult::Status::WriteError;
    result.error = ZipErrorText(zip_error_code_zip(zip_get_error(raw)));
    zip_discard(raw);
  }
  return result;
}

namespace {

// One order as given: its operands (the package first) and where its output goes.
struct Order {
  std::vector<std::string> operands;
  bool overwrite = false;  // crea --sobrescribir
  // out and err are references, so an Order must not outlive the streams passed to Main.
  std::ostream& out;
  std::ostream& err;
};

// The package an order names, as the catalogue knows it.
struct NamedPackage {
  // Set only when LookUp finds the package; for a name known only as an archive, it stays empty.
  std::string package;  // with its leading blank
  std::optional<std::vector<scripts::ManifestEntry>> manifest;
  // manifest holds the package's own entries, while target merges the entries of every package
  // sharing its archive. A name known only as an archive has a target but no manifest.
  std::optional<ArchiveTarget> target;
};

NamedPackage Name(const std::string& name) {
  NamedPackage named;
  named.manifest = LookUp(name, named.package);
  named.target = TargetOf(name);
  return named;
}

// Every known name is listed on err, and the function returns 1 so that callers can return its
// result directly.
int UnknownPackage(const Order& order) {
  order.err << "Paquete desconocido: «" << order.operands[0] << "». Paquetes conocidos:\n";
  for (const std::string& name : scripts::PackageNames()) order.err << "  «" << name << "»\n";
  return 1;
}

// Example: for packages A and B it yields de los paquetes «A» y «B»; for A alone it yields del
// paquete «A».
std::string Whom(const ArchiveTarget& target) {
  return (target.packages.size() > 1 ? "de los paquetes " : "del paquete ") + QuotedNames(target.packages);
}

int RunList(const Order& order) {
  if (order.operands.empty()) {
    // Every package the installer carries a script for, with the archive it looks for.
    for (const std::string& name : scripts::PackageNames()) {
      order.out << "«" << name << "»";
      if (const scripts::PackageRow* row = scripts::LookUpPackage(name)) order.out << "\t" << row->archive;
      order.out << "\n";
    }
    return 0;
  }
  const NamedPackage named = Name(order.operands[0]);
  if (!named.target) return UnknownPackage(order);
  // A package name lists only its own manifest. A name known only as an archive lists the merged
  // entries of every package sharing it.
  for (const scripts::ManifestEntry& item : named.manifest ? *named.manifest : named.target->entries) {
    order.out << item.entry;
    // The source is shown only when it differs from the entry name, compared exactly, case
    // included.
    if (item.source != item.entry) order.out << "\t(de " << item.source << ")";
    order.out << "\n";
  }
  return 0;
}

int RunArchiveName(const Order& order) {
  const NamedPackage named = Name(order.operands[0]);
  // Unlike the other commands, this one requires a manifest, so a name that is only an archive
  // name is reported as unknown.
  if (!named.manifest) return UnknownPackage(order);
  // The name the installer looks for beside itself: only packages with a catalogue row have one.
  const scripts::PackageRow* row = scripts::LookUpPackage(named.package);
  if (!row) {
    order.err << "El paquete «" << named.package << "» no está en el catálogo del instalador.\n";
    return 1;
  }
  order.out << row->archive << "\n";
  return 0;
}

// The archive's verdict on stderr; true when it serves the package.
bool ArchiveServes(const Order& order, const ArchiveTarget& target, const std::string& archive) {
  const CheckResult check = CheckArchive(target.entries, archive);
  if (!check.open_error.empty()) {
    order.err << "No se puede leer el archivo " << archive << ": " << check.open_error << "\n";
    return false;
  }
  for (const std::string& name : check.missing) order.err << "Falta la entrada: " << name << "\n";
  for (const std::string& name : check.not_files)
    order.err << "La entrada " << name << " no es un fichero (es una carpeta o un enlace): el instalador no la extrae\n";
  for (const std::string& what : check.damaged) order.err << "Entrada dañada: " << what << "\n";
  // Every problem is printed before the verdict, and the final count adds up the missing,
  // not-a-file and damaged lists.
  if (check.ok()) return true;
  order.err << "El archivo " << archive << " no sirve " << (target.packages.size() > 1 ? "a los paquetes " : "al paquete ")
            << QuotedNames(target.packages) << ": entradas que faltan o no se pueden instalar: "
            << check.missing.size() + check.not_files.size() + check.damaged.size() << ".\n";
  return false;
}

int RunCheck(const Order& order) {
  const NamedPackage named = Name(order.operands[0]);
  if (!named.target) return UnknownPackage(order);
  // Main has already required exactly two operands for comprueba, so operands[1] exists.
  const std::string& archive = order.operands[1];
  // The digest goes with the verdict, so that the file checked is the file named.
  const std::string archive_sha = HostSha256(archive);
  // A file that cannot be hashed prints no digest line but is still checked, so the reason it
  // cannot be read comes from CheckArchive.
  if (!archive_sha.empty()) order.out << "SHA-256 " << archive_sha << "  " << archive << "\n";
  if (!ArchiveServes(order, *named.target, archive)) return 1;
  const std::size_t entries = named.target->entries.size();
  order.out << "Correcto: el archivo " << archive << " contiene " << (entries == 1 ? "la " : "las ")
            << Counted(entries, "entrada", "entradas") << " "
            << Whom(*named.target) << ".\n";
  return 0;
}

int RunDigests(const Order& order) {
  const NamedPackage named = Name(order.operands[0]);
  if (!named.target) return UnknownPackage(order);
  const std::string& archive = order.operands[1];
  const std::string& descriptor = order.operands[2];
  // The archive is hashed before the check, but the descriptor only after the archive serves. An
  // empty digest fails only after the check's output has been written.
  const std::string archive_sha = HostSha256(archive);
  if (!ArchiveServes(order, *named.target, archive)) return 1;
  const std::string descriptor_sha = HostSha256(descriptor);
  if (archive_sha.empty() || descriptor_sha.empty()) {
    order.err << "No se puede leer " << (archive_sha.empty() ? archive : descriptor) << ".\n";
    return 1;
  }
  // The two lines are -D definitions in the form the installer's build takes, as Usage describes.
  order.out << "-DINSTALAR_SHA256_ARCHIVO=" << archive_sha << "\n-DINSTALAR_SHA256_SETUP=" << descriptor_sha << "\n";
  return 0;
}

int RunCreate(const Order& order) {
  const NamedPackage named = Name(order.operands[0]);
  if (!named.target) return UnknownPackage(order);
  const std::string& folder = order.operands[1];
  const std::string& archive = order.operands[2];
  // The build always uses the target's merged entries, so an archive shared by several packages
  // gets the files of all of them.
  const BuildResult build = CreateArchive(named.target->entries, folder, archive, order.overwrite);
  switch (build.status) {
    case BuildResult::Status::Created:
      order.out << "Creado el archivo " << archive << " con "
                << Counted(named.target->entries.size(), "entrada", "entradas") << " "
                << Whom(*named.target) << ".\n";
      return 0;
    case BuildResult::Status::FolderMissing:
      order.err << "No existe la carpeta " << folder << ": no se ha creado el archivo.\n";
      return 1;
    case BuildResult::Status::MissingFiles:
      for (const std::string& name : build.missing) order.err << "Falta el fichero: " << name << "\n";
      for (const std::string& what : build.ambiguous)
        order.err << "Hay varios ficheros que solo se distinguen por mayúsculas y minúsculas: " << what << "\n";
      // Example: with no missing file and one ambiguous one, the message reads "faltan 0 ficheros
      // en CARPETA y 1 es ambiguo."
      order.err << "No se ha creado el archivo: " << (build.missing.size() == 1 ? "falta " : "faltan ")
                << Counted(build.missing.size(), "fichero", "ficheros") << " en " << folder;
      if (!build.ambiguous.empty())
        order.err << " y " << build.ambiguous.size() << (build.ambiguous.size() == 1 ? " es ambiguo" : " son ambiguos");
      order.err << ".\n";
      return 1;
    case BuildResult::Status::ArchiveExists:
      order.err << "El archivo ya existe: " << archive << ". Use --sobrescribir para reemplazarlo.\n";
      return 1;
    case BuildResult::Status::WriteError:
      order.err << "No se ha podido escribir el archivo " << archive << ": " << build.error << "\n";
      return 1;
  }
  // Reached only for a status outside the enumerators handled above.
  return 1;
}

// least and most bound the operand count that Main accepts; crea's --sobrescribir is not counted
// as an operand.
struct Command {
  std::string_view name;
  std::string_view operands;  // as the usage text shows them
  std::size_t least;          // operands it needs
  std::size_t most;           // operands it takes
  int (*run)(const Order&);
};

// Usage lists the commands in this order. Main matches names exactly, letter case included.
constexpr Command kCommands[] = {
    {"lista", "[PAQUETE]", 0, 1, RunList},
    {"archivo", "PAQUETE", 1, 1, RunArchiveName},
    {"comprueba", "PAQUETE ARCHIVO", 2, 2, RunCheck},
    {"huellas", "PAQUETE ARCHIVO SETUP.LST", 3, 3, RunDigests},
    {"crea", "PAQUETE CARPETA ARCHIVO [--sobrescribir]", 3, 3, RunCreate},
};

std::string Usage() {
  std::string text = "Uso:\n";
  for (const Command& command : kCommands) {
    text += "  paquete " + std::string(command.name) + " " + std::string(command.operands) + "\n";
  }
  text +=
      "PAQUETE es el nombre del paquete (con su espacio inicial, o sin él) o el nombre de su archivo\n"
      "en el catálogo. Un archivo que varios paquetes comparten se comprueba y se crea con las\n"
      "entradas de todos ellos. «huellas» comprueba el archivo y escribe los SHA-256 del archivo y de\n"
      "Setup.lst como los toma la compilación del instalador (-DINSTALAR_SHA256_...).\n"
      "  paquete --help | -h | /?   esta ayuda\n"
      "  paquete --version          la versión de la herramienta\n";
  return text;
}

}  // namespace

int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Status 2 marks a usage error, distinct from the 1 that a failed command returns.
  if (args.empty()) {
    err << Usage();
    return 2;
  }
  // The habits of command-line programs on both hosts.
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "/?") {
    out << Usage();
    return 0;
  }
  if (args[0] == "--version") {
    out << "paquete " << INSTALAR_VERSION << "\n";
    return 0;
  }
  const Command* command = nullptr;
  // There is no break; the names in kCommands are distinct, so at most one of them matches.
  for (const Command& candidate : kCommands) {
    if (candidate.name == args[0]) command = &candidate;
  }
  if (command == nullptr) {
    err << "Orden desconocida: " << args[0] << "\n" << Usage();
    return 2;
  }
  Order order{{}, false, out, err};
  for (std::size_t i = 1; i < args.size(); ++i) {
    // Only crea treats --sobrescribir as a flag, wherever it appears. For any other command it is
    // an ordinary operand and counts toward the limits.
    if (command->run == RunCreate && args[i] == "--sobrescribir") {
      order.overwrite = true;
    } else {
      order.operands.push_back(args[i]);
    }
  }
  // Example: "comprueba X" has one operand against a least of 2, so it prints the usage and
  // returns 2.
  if (order.operands.size() < command->least || order.operands.size() > command->most) {
    err << "Número de argumentos incorrecto para «" << args[0] << "».\n" << Usage();
    return 2;
  }
  return command->run(order);
}

}  // namespace paquete
