// The maker's package tool, driven as the maker drives it: the real program on real folders and
// archives.
#include <gtest/gtest.h>

#include <regex>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "deploy/extraction.h"
#include "kit/archive_builder.h"
#include "kit/host.h"
#include "kit/scripted_front_end.h"
#include "kit/test_machine.h"
#include "scripts/manifest.h"
#include "tools/paquete/package_tool.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes. A file that cannot be opened gives an empty string.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The names stored in an archive.
std::set<std::string> EntryNames(const std::string& archive) {
  std::set<std::string> names;
  int code = 0;
  // A file that is not a readable archive makes zip_open return null, and the set comes back
  // empty.
  zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &code);
  if (!zip) return names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) names.insert(zip_get_name(zip, i, 0));
  // zip_discard closes the archive without writing anything back.
  zip_discard(zip);
  return names;
}

// Whether the installer places every entry of the package from the archive (a host path), as
// its scripts extract them.
bool InstallerTakesEveryEntry(const std::string& package, const std::string& archive) {
  // Each call uses a fresh machine, so files extracted by an earlier call cannot make an entry
  // look present.
  testkit::TestMachine machine;
  testkit::TestUi t;
  machine.WriteFile("C:\\Paquete\\paquete.zip", ReadAll(archive));
  bool all = true;
  const auto manifest = scripts::PackageManifest(package);
  for (const scripts::ManifestEntry& item : *manifest) {
    const int code = deploy::ExtractEntryCode(t.ui, "C:\\Prog", "C:\\Paquete\\paquete.zip", item.entry, true);
    // Because of the short-circuit, once one entry fails the later entries are not extracted at
    // all. The result is still false.
    all = all && code == deploy::kZipOk;
  }
  return all;
}

// The tool's text with its lines ending in "\n" (on Windows a console program ends them in
// "\r\n").
std::string Lines(std::string text) {
  // Drops a '\r' only when a '\n' follows it; a lone '\r' stays. For example "a\r\nb\r" becomes
  // "a\nb\r".
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

// The tool's exit status and its two output streams, with line ends already normalized by Lines.
struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

class PaqueteTool : public ::testing::Test {
 protected:
  // Each test gets its own temporary folder, removed in TearDown, with the sources under
  // "fuentes".
  void SetUp() override {
    dir_ = testkit::MakeTempFolder("paquete");
    fs::create_directories(dir_ / "fuentes");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the built tool itself, with stdout and stderr sent to the files "out" and "err" in the
  // test's folder, then reads both back.
  ToolRun Tool(const std::vector<std::string>& args) {
    const int status = testkit::RunProgram(PAQUETE_PROGRAM, args, (dir_ / "out").string(), (dir_ / "err").string());
    return {status, Lines(ReadAll(dir_ / "out")), Lines(ReadAll(dir_ / "err"))};
  }

  // The maker's folder: every source file of the package, each with content of its own.
  std::vector<scripts::ManifestEntry> WriteSources(const std::string& package) {
    const auto manifest = scripts::PackageManifest(package);
    EXPECT_TRUE(manifest.has_value());
    for (const scripts::ManifestEntry& item : *manifest) {
      // The text names the source file, so each file's content differs. The swapped-executable
      // check compares against this exact text.
      std::ofstream(Sources() / item.source, std::ios::binary) << "fichero " << item.source << " del paquete\n";
    }
    return *manifest;
  }

  fs::path Sources() const { return dir_ / "fuentes"; }
  // The archive is written beside the sources folder, not inside it.
  std::string Archive() const { return (dir_ / "paquete.zip").string(); }

  fs::path dir_;
};

TEST_F(PaqueteTool, BuildsAnArchiveThatChecksOutWithSwappedExecutablesUnderTheirArchiveName) {
  const auto manifest = WriteSources(" VIMO v252");
  // The leading blank of the package name may be left out on the command line.
  const ToolRun created = Tool({"crea", "VIMO v252", Sources().string(), Archive()});
  EXPECT_EQ(created.status, 0) << created.err;
  EXPECT_NE(created.out.find("Creado el archivo"), std::string::npos);

  const ToolRun checked = Tool({"comprueba", " VIMO v252", Archive()});
  EXPECT_EQ(checked.status, 0) << checked.err;
  EXPECT_NE(checked.out.find("Correcto"), std::string::npos);

  int code = 0;
  zip_t* zip = zip_open(Archive().c_str(), ZIP_RDONLY, &code);
  ASSERT_NE(zip, nullptr);
  // One entry for each manifest item, and none of them under the executable's own name.
  EXPECT_EQ(zip_get_num_entries(zip, 0), static_cast<zip_int64_t>(manifest.size()));
  EXPECT_LT(zip_name_locate(zip, "TELMIRA.exe", 0), 0);
  zip_file_t* swapped = zip_fopen(zip, "TELMIRA.ex_", 0);
  ASSERT_NE(swapped, nullptr);
  char buffer[256] = {};
  const zip_int64_t n = zip_fread(swapped, buffer, sizeof buffer);
  // A read error makes n negative; it is clamped to zero so the string constructor gets a valid
  // length.
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), "fichero TELMIRA.exe del paquete\n");
  zip_fclose(swapped);
  zip_discard(zip);
}

TEST_F(PaqueteTool, CheckNamesEveryMissingOrDamagedEntry) {
  const std::string package = " ALBIRA v212";
  const auto manifest = WriteSources(package);
  const std::string missing = "MTR_TP_xMCxxxaa_v212.mdb";
  const std::string damaged = "Licencia_Corvena.htm";

  std::vector<scripts::ManifestEntry> without;
  for (const auto& item : manifest) {
    if (item.entry != missing) without.push_back(item);
  }
  // The library is called directly so the archive can lack one entry. The command would refuse to
  // build it, because every manifest file is present in the sources.
  ASSERT_EQ(paquete::CreateArchive(without, Sources().string(), Archive(), false).status,
            paquete::BuildResult::Status::Created);

  testkit::DamageEntryData(Archive(), damaged);

  const ToolRun checked = Tool({"comprueba", package, Archive()});
  EXPECT_EQ(checked.status, 1);
  EXPECT_NE(checked.err.find("Falta la entrada: " + missing + "\n"), std::string::npos) << checked.err;
  EXPECT_NE(checked.err.find("Entrada dañada: " + damaged + ":"), std::string::npos) << checked.err;
  // Only the damaged entry is reported. Licencia_Corvena.txt, which shares its base name, must not
  // appear.
  EXPECT_EQ(checked.err.find("Licencia_Corvena.txt"), std::string::npos) << checked.err;
  // Only the archive's digest, never a verdict of success.
  EXPECT_EQ(checked.out.rfind("SHA-256 ", 0), 0u) << checked.out;
  EXPECT_EQ(checked.out.find("Correcto"), std::string::npos) << checked.out;

  // The library's own result: exactly the one missing entry, and one damaged entry reported as its
  // name, ": " and a reason.
  const paquete::CheckResult result = paquete::CheckArchive(manifest, Archive());
  EXPECT_EQ(result.missing, std::vector<std::string>{missing});
  ASSERT_EQ(result.damaged.size(), 1u);
  EXPECT_EQ(result.damaged[0].rfind(damaged + ": ", 0), 0u);
}

TEST_F(PaqueteTool, BuildRefusesMissingFilesAndNamesThem) {
  WriteSources(" MELTAR v110");
  fs::remove(Sources() / "DOVRIS.exe");
  fs::remove(Sources() / "Formatos Tickets.pdf");
  // Two source files are removed, so the build must name both and write no archive.
  const ToolRun created = Tool({"crea", " MELTAR v110", Sources().string(), Archive()});
  EXPECT_EQ(created.status, 1);
  EXPECT_NE(created.err.find("Falta el fichero: DOVRIS.exe\n"), std::string::npos) << created.err;
  EXPECT_NE(created.err.find("Falta el fichero: Formatos Tickets.pdf\n"), std::string::npos) << created.err;
  // With two files missing the summary uses the plural form and the count.
  EXPECT_NE(created.err.find("No se ha creado el archivo: faltan 2 ficheros en "), std::string::npos) << created.err;
  EXPECT_FALSE(fs::exists(Archive()));

  // One missing file: the message agrees in number.
  std::ofstream(Sources() / "DOVRIS.exe") << "de nuevo";
  // With one file missing the message uses the singular form and ends with the folder and a full
  // stop.
  const ToolRun one = Tool({"crea", " MELTAR v110", Sources().string(), Archive()});
  EXPECT_EQ(one.status, 1);
  EXPECT_NE(one.err.find("No se ha creado el archivo: falta 1 fichero en " + Sources().string() + ".\n"), std::string::npos)
      << one.err;
  EXPECT_FALSE(fs::exists(Archive()));
}

// Command-line habits: help and version on the asking, package names in any letter case.
TEST_F(PaqueteTool, AnswersHelpAndVersionAndNamesInAnyCase) {
  // Each of the three ways of asking for help prints the usage on stdout, exits 0 and writes
  // nothing to stderr.
  for (const std::string help : {"--help", "-h", "/?"}) {
    const ToolRun run = Tool({help});
    EXPECT_EQ(run.status, 0) << help;
    EXPECT_EQ(run.out.rfind("Uso:\n  paquete lista [PAQUETE]\n", 0), 0u) << help << run.out;
    EXPECT_TRUE(run.err.empty()) << help << run.err;
  }
  const ToolRun version = Tool({"--version"});
  EXPECT_EQ(version.status, 0);
  // The version line is the program name and three dot-separated numbers, with nothing else.
  EXPECT_TRUE(std::regex_match(version.out, std::regex("paquete \\d+\\.\\d+\\.\\d+\n"))) << version.out;

  const ToolRun exact = Tool({"lista", " MERIDO v103"});
  ASSERT_EQ(exact.status, 0);
  // Two of the spellings lack the leading blank and all differ in case, so matching ignores both
  // and gives exactly the same listing.
  for (const std::string name : {"merido V103", " Merido v103", "MERIDO V103"}) {
    const ToolRun run = Tool({"lista", name});
    EXPECT_EQ(run.status, 0) << name << run.err;
    EXPECT_EQ(run.out, exact.out) << name;
  }
  EXPECT_EQ(Tool({"archivo", "corvena_dllsbriolux"}).out, Tool({"archivo", "Corvena_DllsBriolux"}).out);
}

TEST_F(PaqueteTool, ExistingArchiveIsReplacedOnlyWhenAsked) {
  WriteSources(" ZANTO v204");
  std::ofstream(Archive()) << "archivo anterior";

  // Without --sobrescribir an existing file at the archive path is refused and left byte for byte
  // as it was.
  const ToolRun refused = Tool({"crea", " ZANTO v204", Sources().string(), Archive()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("El archivo ya existe"), std::string::npos) << refused.err;
  EXPECT_EQ(ReadAll(Archive()), "archivo anterior");

  const ToolRun replaced = Tool({"crea", " ZANTO v204", Sources().string(), Archive(), "--sobrescribir"});
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_EQ(Tool({"comprueba", " ZANTO v204", Archive()}).status, 0);
}

TEST_F(PaqueteTool, ListsTheManifestAndRefusesWhatItDoesNotKnow) {
  const ToolRun listed = Tool({"lista", " MERIDO v103"});
  EXPECT_EQ(listed.status, 0);
  // One line per entry. When the source file has another name, a tab and "(de SOURCE)" follow.
  EXPECT_EQ(listed.out,
            "MERIDO.ex_\t(de MERIDO.exe)\nMTR_xMCxxxaa_v103.MDB\nDICCIONARIO.MDB\nBDDAUX.MDB\n");

  // An unknown package version and an archive that does not exist both fail with status 1 and a
  // message on stderr.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"lista", " MERIDO v999"}, {"comprueba", " MERIDO v103", Archive()}}) {
    const ToolRun refused = Tool(args);
    EXPECT_EQ(refused.status, 1) << args[0];
    EXPECT_FALSE(refused.err.empty()) << args[0];
  }
  // No arguments, an unknown command, and crea without its folder and archive all end with status
  // 2, apart from the ordinary failures.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"borra", " MERIDO v103"}, {"crea", " MERIDO v103"}}) {
    EXPECT_EQ(Tool(args).status, 2);
  }
}

TEST_F(PaqueteTool, NamesTheArchiveTheInstallerLooksForOnlyForCataloguedPackages) {
  const ToolRun named = Tool({"archivo", "Corvena_DllsBriolux"});
  EXPECT_EQ(named.status, 0);
  EXPECT_EQ(named.out, "Fic_Corvena_DllsBriolux.ZIP\n");
  // Two package names can map to the same archive name.
  EXPECT_EQ(Tool({"archivo", " DRIVER OMAN"}).out, "FIC_PREINSTALACIONDLL.ZIP\n");

  // A script without a catalogue row has no archive name.
  const ToolRun refused = Tool({"archivo", " VIMO_FONT v228 16-10-01"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(refused.out.empty());
  EXPECT_NE(refused.err.find("no está en el catálogo"), std::string::npos);
}

}  // namespace

namespace {

// " PREINSTALACION DLL" and " DRIVER OMAN" share FIC_PREINSTALACIONDLL.ZIP: whichever of them, or
// the archive's own name, `crea` is given, the archive serves both.
TEST_F(PaqueteTool, SharedArchiveServesEveryPackageThatNamesIt) {
  // Both packages' sources go into the one folder, so either package can be built from it.
  WriteSources(" PREINSTALACION DLL");
  WriteSources(" DRIVER OMAN");
  // The expected entries are the union of both manifests; an entry they share appears once.
  std::set<std::string> expected;
  for (const char* package : {" PREINSTALACION DLL", " DRIVER OMAN"}) {
    const auto manifest = scripts::PackageManifest(package);
    for (const auto& item : *manifest) expected.insert(item.entry);
  }
  const std::string first = (dir_ / "dll.zip").string();
  const std::string second = (dir_ / "oman.zip").string();
  const std::string by_name = (dir_ / "archivo.zip").string();
  // The first name has no leading blank, the second has one, and the third is the archive's own
  // name in lower case. Every one must produce the same union of entries.
  for (const auto& [name, archive] : std::vector<std::pair<std::string, std::string>>{
           {"PREINSTALACION DLL", first}, {" DRIVER OMAN", second}, {"fic_preinstalaciondll.zip", by_name}}) {
    SCOPED_TRACE(name);
    const ToolRun created = Tool({"crea", name, Sources().string(), archive});
    EXPECT_EQ(created.status, 0) << created.err;
    EXPECT_NE(created.out.find("de los paquetes « PREINSTALACION DLL» y « DRIVER OMAN»"), std::string::npos)
        << created.out;
    EXPECT_EQ(EntryNames(archive), expected);
    for (const char* package : {" PREINSTALACION DLL", " DRIVER OMAN"}) {
      const ToolRun checked = Tool({"comprueba", package, archive});
      EXPECT_EQ(checked.status, 0) << package << ": " << checked.err;
      // The tool's check and the installer's extraction must agree on every archive.
      EXPECT_TRUE(InstallerTakesEveryEntry(package, archive)) << package;
    }
  }
  // Rebuilding for the second package over the first keeps what the first needs.
  const ToolRun replaced = Tool({"crea", " DRIVER OMAN", Sources().string(), first, "--sobrescribir"});
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_EQ(EntryNames(first), expected);
}

// An archive `comprueba` passes is one the installer installs, and one it refuses is one the
// installer would not install whole: the same entry rules on both sides.
TEST_F(PaqueteTool, CheckAppliesTheInstallersEntryRules) {
  // Each case rebuilds the archive from nothing, with every other manifest entry intact and
  // DICCIONARIO.MDB stored in one variant. The tool's check and the installer must then agree on
  // whether the archive passes.
  const std::string package = " MERIDO v103";
  const std::string entry = "DICCIONARIO.MDB";
  enum class Variant { AsIs, OtherCase, Link, ExactLinkBesideFile, FolderAttribute, FolderName, LyingSize };
  struct Case {
    const char* label;
    Variant variant;
    bool passes;
    std::string says;  // what the check says about the entry
  } cases[] = {
      {"as built", Variant::AsIs, true, "Correcto"},
      {"stored in other letter case", Variant::OtherCase, true, "Correcto"},
      {"a link", Variant::Link, false, "La entrada DICCIONARIO.MDB no es un fichero"},
      {"the exact spelling is a link", Variant::ExactLinkBesideFile, false, "La entrada DICCIONARIO.MDB no es un fichero"},
      {"marked as a folder", Variant::FolderAttribute, false, "La entrada DICCIONARIO.MDB no es un fichero"},
      {"a folder of that name", Variant::FolderName, false, "Falta la entrada: DICCIONARIO.MDB"},
      {"more data than declared", Variant::LyingSize, false,
       "Entrada dañada: DICCIONARIO.MDB: su tamaño no es el que declaran sus cabeceras"},
  };
  // 20000 bytes, so that LyingSize's declared 100 bytes is far smaller than what the data inflates
  // to.
  const std::string content(20000, 'd');
  const auto manifest = scripts::PackageManifest(package);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    int code = 0;
    zip_t* zip = zip_open(Archive().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(zip, nullptr);
    // A deque keeps each earlier string at its address when another is pushed. zip_source_buffer
    // with 0 does not free or own the bytes, and libzip reads them only at zip_close.
    std::deque<std::string> kept;  // the data stays until the archive is written
    auto add = [&](const std::string& name, const std::string& bytes) {
      kept.push_back(bytes);
      zip_source_t* source = zip_source_buffer(zip, kept.back().data(), kept.back().size(), 0);
      // A failed add gives a negative index, which the cast turns into a huge unsigned one; the
      // EXPECT reports it first.
      const zip_int64_t index = zip_file_add(zip, name.c_str(), source, 0);
      EXPECT_GE(index, 0);
      return static_cast<zip_uint64_t>(index);
    };
    auto make_link = [&](zip_uint64_t index) {
      // Puts the Unix symbolic-link file type with all permission bits into the high 16 bits of
      // the external attributes. The entry's data then serves as the link target.
      zip_file_set_external_attributes(zip, index, 0, ZIP_OPSYS_UNIX, 0120777u << 16);
    };
    for (const auto& item : *manifest) {
      // Every other entry gets content of its own, so only the case's variant can make the check
      // fail.
      if (item.entry != entry) add(item.entry, "fichero " + item.entry);
    }
    const std::string target = "/etc/passwd";
    switch (c.variant) {
      case Variant::AsIs: add(entry, content); break;
      // The stored name differs only in case, and it passes: both sides match names without regard
      // to case.
      case Variant::OtherCase: add("Diccionario.mdb", content); break;
      case Variant::Link: make_link(add(entry, target)); break;
      case Variant::ExactLinkBesideFile:
        // A regular file in other case sits beside a link under the exact name. The exact spelling
        // is the one judged, so the case fails even though a file exists.
        add("diccionario.mdb", content);
        make_link(add(entry, target));
        break;
      case Variant::FolderAttribute:
        // An empty entry carrying the DOS directory attribute bit is refused as not a file.
        zip_file_set_external_attributes(zip, add(entry, ""), 0, ZIP_OPSYS_DOS, 0x10);
        break;
      // A folder entry does not count as the entry, so it is reported as missing rather than as
      // not a file.
      case Variant::FolderName: zip_dir_add(zip, entry.c_str(), 0); break;
      case Variant::LyingSize: add(entry, content); break;
    }
    // The archive is written here, reading the buffers held in kept.
    ASSERT_EQ(zip_close(zip), 0);
    // Both headers claim 100 bytes; the data inflates to 20000 with a matching CRC.
    if (c.variant == Variant::LyingSize) testkit::SetDeclaredSize(Archive(), entry, 100);

    const ToolRun checked = Tool({"comprueba", package, Archive()});
    EXPECT_EQ(checked.status, c.passes ? 0 : 1) << checked.err;
    // The expected text may come on either stream, so both are searched together.
    EXPECT_NE((checked.out + checked.err).find(c.says), std::string::npos) << checked.out << checked.err;
    EXPECT_EQ(InstallerTakesEveryEntry(package, Archive()), c.passes);
  }
}

TEST_F(PaqueteTool, BuildSaysWhatIsWrongWithTheFolder) {
  // No folder at all.
  const ToolRun no_folder = Tool({"crea", " PREINSTALACION ADO", (dir_ / "no-existe").string(), Archive()});
  EXPECT_EQ(no_folder.status, 1);
  EXPECT_EQ(no_folder.err, "No existe la carpeta " + (dir_ / "no-existe").string() + ": no se ha creado el archivo.\n");

  // Two files that differ only in letter case, where the exact name is missing: neither is taken.
  WriteSources(" MERIDO v103");
  // After the rename and the next write, only other-case spellings of BDDAUX.MDB are present, and
  // none matches exactly.
  fs::rename(Sources() / "BDDAUX.MDB", Sources() / "bddaux.mdb");
  std::ofstream(Sources() / "BddAux.Mdb") << "otra copia";
  // One file in other letter case is the file.
  fs::rename(Sources() / "DICCIONARIO.MDB", Sources() / "Diccionario.mdb");
  // A folder of Windows keeps one file for both names.
  int spellings = 0;
  // Counts the spellings of BDDAUX.MDB by comparing upper-cased names. On a folder that ignores
  // case the second write went into the same file, so the count is 1 and the ambiguous step is
  // skipped.
  for (const auto& file : fs::directory_iterator(Sources())) {
    std::string name = file.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    spellings += name == "BDDAUX.MDB";
  }
  if (spellings == 2) {
    const ToolRun ambiguous = Tool({"crea", " MERIDO v103", Sources().string(), Archive()});
    EXPECT_EQ(ambiguous.status, 1);
    // The ambiguous name is not counted as missing, so the summary reads "faltan 0 ficheros" and
    // names one ambiguous file.
    EXPECT_EQ(ambiguous.err,
              "Hay varios ficheros que solo se distinguen por mayúsculas y minúsculas: BDDAUX.MDB: BddAux.Mdb, bddaux.mdb\n"
              "No se ha creado el archivo: faltan 0 ficheros en " + Sources().string() + " y 1 es ambiguo.\n");
    EXPECT_FALSE(fs::exists(Archive()));

    // One other-case spelling remains, and a single such spelling is taken as the file.
    fs::remove(Sources() / "BddAux.Mdb");
  }
  const ToolRun created = Tool({"crea", " MERIDO v103", Sources().string(), Archive()});
  EXPECT_EQ(created.status, 0) << created.err;
  // The entries are stored under the manifest's names, whatever the spelling of the source files.
  EXPECT_EQ(EntryNames(Archive()), (std::set<std::string>{"MERIDO.ex_", "MTR_xMCxxxaa_v103.MDB", "DICCIONARIO.MDB", "BDDAUX.MDB"}));
}

TEST_F(PaqueteTool, ListWithoutAPackageListsThePackages) {
  const ToolRun listed = Tool({"lista"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  std::vector<std::string> lines;
  std::istringstream in(listed.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // One line for each package the scripts know.
  EXPECT_EQ(lines.size(), scripts::PackageNames().size());
  // Names are shown in « » with their leading blank. A catalogued package is followed by a tab and
  // its archive; a package without a catalogue row has nothing after its name.
  for (const std::string expected : {"« DRIVER OMAN»\tFIC_PREINSTALACIONDLL.ZIP", "« VIMO v252»\tFIC_VIMO_V252.ZIP",
                                     "« VIMO_FONT v228 16-10-01»"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
  }
}

}  // namespace

namespace {

// `comprueba` names the archive's SHA-256 beside its verdict; `huellas` gives the two digests a
// build of the installer takes, and only for an archive that passes.
TEST_F(PaqueteTool, GivesTheDigestsOfWhatItChecks) {
  const std::string package = " PREINSTALACION ADO";
  WriteSources(package);
  ASSERT_EQ(Tool({"crea", package, Sources().string(), Archive()}).status, 0);
  const std::string descriptor = (dir_ / "Setup.lst").string();
  // Written in binary so the CRLF line ends stay as given; the expected digest below is of exactly
  // these bytes.
  std::ofstream(descriptor, std::ios::binary)
      << "[PROGRAMA]\r\nVIMO\r\n[VERSION]\r\n252\r\n[REVISION]\r\n3\r\n[FECHA VERSION]\r\n19/01/2025\r\n";

  const ToolRun checked = Tool({"comprueba", package, Archive()});
  EXPECT_EQ(checked.status, 0) << checked.err;
  ASSERT_EQ(checked.out.rfind("SHA-256 ", 0), 0u) << checked.out;
  // The line is "SHA-256 " (8 characters), 64 hex digits, two spaces, the archive path and a
  // newline. The path starts at 72, which is 8 plus 64, and the length is the path plus the two
  // spaces and the newline.
  const std::string archive_sha = checked.out.substr(8, 64);
  EXPECT_EQ(checked.out.substr(72, Archive().size() + 3), "  " + Archive() + "\n");

  // Takes the package, the archive and the descriptor, and prints one definition per digest for a
  // build of the installer.
  const ToolRun digests = Tool({"huellas", package, Archive(), descriptor});
  EXPECT_EQ(digests.status, 0) << digests.err;
  // The descriptor's digest as sha256sum gives it.
  EXPECT_EQ(digests.out, "-DINSTALAR_SHA256_ARCHIVO=" + archive_sha +
                             "\n-DINSTALAR_SHA256_SETUP=7864a33058f8b43fddd4373e6ac0e3e039f42876638aab056dfed0b31e0641bf\n");

  // A truncated copy has another digest; an archive that does not pass gets none.
  const std::string bytes = ReadAll(Archive());
  // Cuts the last 10 bytes, which breaks the archive and changes its digest.
  std::ofstream(Archive(), std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() - 10);
  const ToolRun changed = Tool({"comprueba", package, Archive()});
  EXPECT_NE(changed.out.substr(8, 64), archive_sha);
  const ToolRun refused = Tool({"huellas", package, Archive(), descriptor});
  // The archive no longer passes, so huellas fails and prints no definition.
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out.find("-DINSTALAR"), std::string::npos);
}

// The installer's header rule, in the tool: libzip's archives whose local header contradicts
// the central directory are refused; a name stored twice is not.
TEST(PaqueteCheck, EntriesWhoseHeadersDisagreeAreDamaged) {
  // LIBZIP_REGRESS_FOLDER is given at build time and holds libzip's regression archives.
  const std::string folder = LIBZIP_REGRESS_FOLDER;
  for (const char* name : {"incons-local-compression-method.zip", "incons-local-compsize-larger.zip",
                           "incons-local-crc.zip", "incons-local-filename-long.zip", "incons-local-filename-missing.zip",
                           "incons-local-filename-short.zip", "incons-local-filename.zip", "incons-local-magic-bad.zip",
                           "incons-local-size-larger.zip", "incons-ef-local-size.zip", "incons-ef-local-id-size.zip"}) {
    // A one-entry manifest is checked against each archive whose local header disagrees with the
    // central directory; exactly one damaged entry must be reported.
    const paquete::CheckResult check = paquete::CheckArchive({{"a", "a"}}, folder + "/" + name);
    EXPECT_EQ(check.damaged.size(), 1u) << name;
  }
  const paquete::CheckResult smaller =
      paquete::CheckArchive({{"aaaaaaaaa", "aaaaaaaaa"}}, folder + "/incons-local-compsize-smaller.zip");
  EXPECT_EQ(smaller.damaged.size(), 1u);
  const paquete::CheckResult twice = paquete::CheckArchive({{"test1", "test1"}}, folder + "/filename_duplicate.zip");
  // A name stored twice is not damage; open_error is printed only to explain a failure.
  EXPECT_TRUE(twice.ok()) << twice.open_error;
}

}  // namespace
