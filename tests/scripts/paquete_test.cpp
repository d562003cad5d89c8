// The maker's package tool, driven as the maker drives it: the real program on real folders and
// archives.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kit/host.h"
#include "scripts/manifest.h"
#include "tools/paquete/package_tool.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode, so captured output and archive bytes compare exactly, with
// no newline translation.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// What one run of the tool gave: its exit status and everything it wrote to standard output and
// standard error.
struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

class PaqueteTool : public ::testing::Test {
 protected:
  // Each test gets a fresh temporary folder: the sources go to its fuentes subfolder, and the
  // archive and captured output sit beside it.
  void SetUp() override {
    dir_ = testkit::MakeTempFolder("paquete");
    fs::create_directories(dir_ / "fuentes");
  }
  // Removes the sources, the archive and the captured output together.
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the built tool with stdout and stderr sent to the files out and err in the test folder,
  // then reads both back whole for the assertions.
  ToolRun Tool(const std::vector<std::string>& args) {
    const int status = testkit::RunProgram(PAQUETE_PROGRAM, args, (dir_ / "out").string(), (dir_ / "err").string());
    return {status, ReadAll(dir_ / "out"), ReadAll(dir_ / "err")};
  }

  // The maker's folder: every source file of the package, each with content of its own.
  std::vector<scripts::ManifestEntry> WriteSources(const std::string& package) {
    const auto manifest = scripts::PackageManifest(package);
    EXPECT_TRUE(manifest.has_value());
    // Each file's text names its own source, so an entry read back from the archive shows which
    // file it came from, as the first test checks.
    for (const scripts::ManifestEntry& item : *manifest) {
      std::ofstream(Sources() / item.source, std::ios::binary) << "fichero " << item.source << " del paquete\n";
    }
    return *manifest;
  }

  fs::path Sources() const { return dir_ / "fuentes"; }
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
  // One entry per manifest item: none added, none left out.
  EXPECT_EQ(zip_get_num_entries(zip, 0), static_cast<zip_int64_t>(manifest.size()));
  // An executable is stored only under its swapped archive name: there is no .exe entry, and
  // TELMIRA.ex_ holds the bytes of the source TELMIRA.exe.
  EXPECT_LT(zip_name_locate(zip, "TELMIRA.exe", 0), 0);
  zip_file_t* swapped = zip_fopen(zip, "TELMIRA.ex_", 0);
  ASSERT_NE(swapped, nullptr);
  // The buffer is larger than the generated text, and a failed read (negative n) compares as the
  // empty string rather than building a string from a negative length.
  char buffer[256] = {};
  const zip_int64_t n = zip_fread(swapped, buffer, sizeof buffer);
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
  // The archive is built in-process from the manifest minus one entry, so the tool's check must
  // report that entry as missing.
  ASSERT_EQ(paquete::CreateArchive(without, Sources().string(), Archive(), false).status,
            paquete::BuildResult::Status::Created);

  // Spoil one entry's stored data in place.
  int code = 0;
  zip_t* zip = zip_open(Archive().c_str(), ZIP_RDONLY, &code);
  ASSERT_NE(zip, nullptr);
  zip_stat_t stat;
  // The stat supplies the entry's compressed size, which is needed to aim the damage inside its
  // stored data.
  ASSERT_EQ(zip_stat(zip, damaged.c_str(), 0, &stat), 0);
  zip_discard(zip);
  std::string bytes = ReadAll(Archive());
  // The first occurrence of the name is taken as the entry's local header, which comes before its
  // data and before the central directory's copy of the name.
  const std::size_t name_at = bytes.find(damaged);
  ASSERT_NE(name_at, std::string::npos);
  // In a zip local header, the two bytes just before the file name are the little-endian
  // extra-field length: for example, bytes 0x1C 0x00 give 28.
  const std::size_t extra = static_cast<unsigned char>(bytes[name_at - 2]) | static_cast<unsigned char>(bytes[name_at - 1]) << 8;
  // The stored data starts right after the name and the extra field.
  const std::size_t data_at = name_at + damaged.size() + extra;
  // Flips up to four bytes at the middle of the compressed data, for example data_at+20 to
  // data_at+23 when comp_size is 40. The headers stay intact, so the entry is still found but
  // fails its data check.
  for (std::size_t i = 0; i < 4 && i < stat.comp_size; ++i) bytes[data_at + stat.comp_size / 2 + i] ^= 0x5A;
  // The truncating rewrite replaces the archive with the spoiled copy byte for byte.
  std::ofstream(Archive(), std::ios::binary | std::ios::trunc) << bytes;

  const ToolRun checked = Tool({"comprueba", package, Archive()});
  // A failed check exits with 1: each problem goes to stderr on its own line, and stdout stays
  // empty.
  EXPECT_EQ(checked.status, 1);
  EXPECT_NE(checked.err.find("Falta la entrada: " + missing + "\n"), std::string::npos) << checked.err;
  EXPECT_NE(checked.err.find("Entrada dañada: " + damaged + ":"), std::string::npos) << checked.err;
  // Only the damaged .htm entry is named, and the message mentions no .txt file of the same base
  // name.
  EXPECT_EQ(checked.err.find("Licencia_Corvena.txt"), std::string::npos) << checked.err;
  EXPECT_EQ(checked.out, "");

  // Called directly, the library gives the same findings as lists: each damaged item is the entry
  // name, a colon, a space and a reason.
  const paquete::CheckResult result = paquete::CheckArchive(manifest, Archive());
  EXPECT_EQ(result.missing, std::vector<std::string>{missing});
  ASSERT_EQ(result.damaged.size(), 1u);
  EXPECT_EQ(result.damaged[0].rfind(damaged + ": ", 0), 0u);
}

TEST_F(PaqueteTool, BuildRefusesMissingFilesAndNamesThem) {
  WriteSources(" MELTAR v110");
  // With two sources removed, the tool must name every missing file rather than stop at the first,
  // and write no archive at all.
  fs::remove(Sources() / "DOVRIS.exe");
  fs::remove(Sources() / "Formatos Tickets.pdf");
  const ToolRun created = Tool({"crea", " MELTAR v110", Sources().string(), Archive()});
  EXPECT_EQ(created.status, 1);
  EXPECT_NE(created.err.find("Falta el fichero: DOVRIS.exe\n"), std::string::npos) << created.err;
  EXPECT_NE(created.err.find("Falta el fichero: Formatos Tickets.pdf\n"), std::string::npos) << created.err;
  EXPECT_FALSE(fs::exists(Archive()));
}

TEST_F(PaqueteTool, ExistingArchiveIsReplacedOnlyWhenAsked) {
  WriteSources(" ZANTO v204");
  // A previous file at the archive path, whose content shows whether the tool touched it.
  std::ofstream(Archive()) << "archivo anterior";

  const ToolRun refused = Tool({"crea", " ZANTO v204", Sources().string(), Archive()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("El archivo ya existe"), std::string::npos) << refused.err;
  // The refusal leaves the earlier file byte for byte.
  EXPECT_EQ(ReadAll(Archive()), "archivo anterior");

  // --sobrescribir lets creation replace the file, and the new archive passes the check.
  const ToolRun replaced = Tool({"crea", " ZANTO v204", Sources().string(), Archive(), "--sobrescribir"});
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_EQ(Tool({"comprueba", " ZANTO v204", Archive()}).status, 0);
}

TEST_F(PaqueteTool, ListsTheManifestAndRefusesWhatItDoesNotKnow) {
  const ToolRun listed = Tool({"lista", " MERIDO v103"});
  EXPECT_EQ(listed.status, 0);
  // Each entry is on its own line; a swapped executable shows its archive name, a tab and the
  // source it comes from.
  EXPECT_EQ(listed.out,
            "MERIDO.ex_\t(de MERIDO.exe)\nMTR_xMCxxxaa_v103.MDB\nDICCIONARIO.MDB\nBDDAUX.MDB\n");

  // Status 1 for what the tool cannot find: a version with no manifest, and an archive this test
  // never created. Both explain themselves on stderr.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"lista", " MERIDO v999"}, {"comprueba", " MERIDO v103", Archive()}}) {
    const ToolRun refused = Tool(args);
    EXPECT_EQ(refused.status, 1) << args[0];
    EXPECT_FALSE(refused.err.empty()) << args[0];
  }
  // Status 2 for misuse of the command line: no command, an unknown command, or a command short of
  // its arguments.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"borra", " MERIDO v103"}, {"lista"}, {"crea", " MERIDO v103"}}) {
    EXPECT_EQ(Tool(args).status, 2);
  }
}

TEST_F(PaqueteTool, NamesTheArchiveTheInstallerLooksForOnlyForCataloguedPackages) {
  // archivo prints the file name the installer looks for beside itself, for catalogued packages
  // with or without the leading blank.
  const ToolRun named = Tool({"archivo", "Corvena_DllsBriolux"});
  EXPECT_EQ(named.status, 0);
  EXPECT_EQ(named.out, "Fic_Corvena_DllsBriolux.ZIP\n");
  EXPECT_EQ(Tool({"archivo", " DRIVER OMAN"}).out, "FIC_PREINSTALACIONDLL.ZIP\n");

  // A script without a catalogue row has no archive name.
  const ToolRun refused = Tool({"archivo", " VIMO_FONT v228 16-10-01"});
  // A package without a catalogue row exits with 1, prints nothing on stdout and explains on
  // stderr.
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(refused.out.empty());
  EXPECT_NE(refused.err.find("no está en el catálogo"), std::string::npos);
}

}  // namespace
