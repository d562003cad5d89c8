// Extracts every entry of a large package archive one call at a time with ExtractEntry (each
// file staged, flushed to disk and moved over its name), the same entries with Info-ZIP unzip
// one run per entry and all in one run (neither flushes), and measures the peak memory of one
// large entry. Then the journal's cost per placed file: the package placed over the release it
// placed (each old file kept by a hard link, one flushed journal line before each change),
// without and with the journal, next to unzip overwriting the same files; and what a start with
// no journal to undo costs.
//
//   bench_extract [--size-mb 400] [--entries 40] [--memory-mb 200] [--rounds 1] [--dir DIR]
//
// The archives are built on first use in DIR (default /tmp/instalar-bench-extract) and kept.
// Targets: time ratio ours/unzip one run per entry <= 1.0; memory growth for the large entry
// < 16 MiB; the journaled placement over the previous release no slower than unzip overwriting
// the same files, one run per entry and all in one run. The fresh extraction's ratio to unzip in
// one run is reported: the price of the flushes and of one archive open per entry.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "deploy/extraction.h"
#include "deploy/fs_helpers.h"
#include "platform/files.h"
#include "platform/journal.h"
#include "ui/ui.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr double kRatioTarget = 1.0;
constexpr double kMemoryTargetMiB = 16;

struct Options {
  long size_mb = 400;
  int entries = 40;
  long memory_mb = 200;
  int rounds = 1;
  fs::path dir = "/tmp/instalar-bench-extract";
};

// Counts message boxes: a benchmark run must not show any.
class BenchFrontEnd : public ui::UiService {
 public:
  ui::MsgResult MsgBox(const std::string& text, ui::MsgIcon, ui::MsgButtons) override {
    ++messages;
    std::cerr << "message: " << text << "\n";
    return ui::MsgResult::OK;
  }
  void PumpEvents() override {}
  void ShowModal(ui::frm_BuscarCarpeta&) override {}
  [[noreturn]] void EndProgram(int status) override { std::exit(status); }
  int messages = 0;
};

[[noreturn]] void Fail(const std::string& what) {
  std::cerr << "bench_extract: " << what << "\n";
  std::exit(2);
}

// A fast generator for incompressible bytes.
struct XorShift {
  std::uint64_t s;
  std::uint64_t Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
};

// Database-like content: fixed-width records with names, dates and amounts; deflates to about a
// fifth, as the products' tables do.
void WriteRecords(const fs::path& path, std::uint64_t size, std::uint64_t seed) {
  static const char* const kNames[] = {"GARCIA LOPEZ, ANA", "MARTINEZ RUIZ, JOSE", "OPTICA CENTRAL SL",
                                       "FERNANDEZ GIL, MARIA", "SANCHEZ DIAZ, LUIS", "CALZADOS NORTE SA",
                                       "MORENO VEGA, CARMEN", "DISTRIBUCIONES SUR"};
  XorShift rng{seed * 2654435761u + 1};
  std::ofstream out(path, std::ios::binary);
  std::vector<char> block;
  block.reserve(1 << 20);
  std::uint64_t written = 0;
  std::uint32_t id = 1;
  char record[160];
  while (written < size) {
    block.clear();
    while (block.size() < (1u << 20) - sizeof record) {
      const std::uint64_t r = rng.Next();
      const int n = std::snprintf(record, sizeof record, "%08u|%-24s|%04u-%02u-%02u|%12.2f|%6u|%-20s|\r\n", id++,
                                  kNames[r % 8], 2000 + unsigned(r >> 8) % 25, 1 + unsigned(r >> 16) % 12,
                                  1 + unsigned(r >> 24) % 28, double(r >> 32 & 0xFFFFFF) / 100.0,
                                  unsigned(r >> 40) % 1000, (r & 0x100) ? "PENDIENTE" : "COBRADO");
      block.insert(block.end(), record, record + n);
    }
    const std::uint64_t take = std::min<std::uint64_t>(block.size(), size - written);
    out.write(block.data(), static_cast<std::streamsize>(take));
    written += take;
  }
  if (!out) Fail("cannot write " + path.string());
}

void WriteRandom(const fs::path& path, std::uint64_t size, std::uint64_t seed) {
  XorShift rng{seed * 0x9E3779B97F4A7C15ull + 7};
  std::ofstream out(path, std::ios::binary);
  std::vector<std::uint64_t> block(1 << 17);
  std::uint64_t written = 0;
  while (written < size) {
    for (auto& w : block) w = rng.Next();
    const std::uint64_t take = std::min<std::uint64_t>(block.size() * 8, size - written);
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(take));
    written += take;
  }
  if (!out) Fail("cannot write " + path.string());
}

struct EntrySpec {
  std::string name;
  std::uint64_t size;
  bool compressible;
};

// Builds the archive from generated files unless it exists already.
void BuildArchive(const fs::path& archive, const std::vector<EntrySpec>& entries) {
  if (fs::exists(archive)) return;
  std::cout << "building " << archive << " ..." << std::flush;
  const fs::path sources = archive.string() + ".src";
  fs::create_directories(sources);
  int error = 0;
  const std::string partial = archive.string() + ".part";
  zip_t* zip = zip_open(partial.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) Fail("cannot create " + partial);
  std::uint64_t seed = 1;
  for (const auto& e : entries) {
    const fs::path source = sources / e.name;
    if (e.compressible) {
      WriteRecords(source, e.size, seed++);
    } else {
      WriteRandom(source, e.size, seed++);
    }
    zip_source_t* src = zip_source_file(zip, source.c_str(), 0, 0);
    if (!src) Fail("cannot read " + source.string());
    const zip_int64_t index = zip_file_add(zip, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (index < 0) Fail("cannot add " + e.name);
    // Incompressible members are stored, as packers do.
    if (!e.compressible) zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  if (zip_close(zip) != 0) Fail("cannot write " + partial);
  fs::remove_all(sources);
  fs::rename(partial, archive);
  std::cout << " done\n";
}

void EmptyFolder(const fs::path& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Places every entry over the files of the previous release, in a journal when asked.
double ReplaceAll(const std::string& archive_windows, const std::vector<EntrySpec>& entries,
                  const std::string& out_windows, bool journal) {
  BenchFrontEnd front;
  ui::Ui ui(front);
  const auto start = std::chrono::steady_clock::now();
  if (journal) platform::BeginJournal(out_windows);
  for (const auto& e : entries) deploy::ExtractEntry(ui, out_windows, archive_windows, e.name, true);
  if (journal) platform::CompleteJournal();
  const double seconds = Seconds(std::chrono::steady_clock::now() - start);
  if (front.messages != 0) Fail("ExtractEntry reported a failure");
  return seconds;
}

double RunOurs(const std::string& archive_windows, const std::vector<EntrySpec>& entries,
               const fs::path& out_host, const std::string& out_windows) {
  EmptyFolder(out_host);
  BenchFrontEnd front;
  ui::Ui ui(front);
  const auto start = std::chrono::steady_clock::now();
  for (const auto& e : entries) deploy::ExtractEntry(ui, out_windows, archive_windows, e.name, true);
  const double seconds = Seconds(std::chrono::steady_clock::now() - start);
  if (front.messages != 0) Fail("ExtractEntry reported a failure");
  return seconds;
}

int Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) Fail("cannot start " + args[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) Fail("wait failed");
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

double RunUnzip(const fs::path& archive_host, const std::vector<EntrySpec>& entries, const fs::path& out_host,
                bool fresh = true) {
  if (fresh) EmptyFolder(out_host);
  const auto start = std::chrono::steady_clock::now();
  for (const auto& e : entries) {
    if (Spawn({"unzip", "-o", "-qq", archive_host.string(), e.name, "-d", out_host.string()}) != 0) {
      Fail("unzip failed on " + e.name);
    }
  }
  return Seconds(std::chrono::steady_clock::now() - start);
}

double RunUnzipAll(const fs::path& archive_host, const std::vector<EntrySpec>& entries, const fs::path& out_host,
                   bool fresh = true) {
  if (fresh) EmptyFolder(out_host);
  std::vector<std::string> args{"unzip", "-o", "-qq", archive_host.string()};
  for (const auto& e : entries) args.push_back(e.name);
  args.push_back("-d");
  args.push_back(out_host.string());
  const auto start = std::chrono::steady_clock::now();
  if (Spawn(args) != 0) Fail("unzip failed");
  return Seconds(std::chrono::steady_clock::now() - start);
}

bool SameFile(const fs::path& a, const fs::path& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  if (!fa || !fb || fs::file_size(a) != fs::file_size(b)) return false;
  std::vector<char> ba(1 << 20), bb(1 << 20);
  while (fa && fb) {
    fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
    fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
    if (fa.gcount() != fb.gcount() || std::memcmp(ba.data(), bb.data(), static_cast<std::size_t>(fa.gcount())) != 0) {
      return false;
    }
  }
  return true;
}

// The Windows machine the installer sees: drive C: of a prefix inside the bench folder.
fs::path PreparePrefix(const fs::path& dir) {
  const fs::path prefix = dir / "prefix";
  fs::create_directories(prefix / "drive_c" / "bench");
  fs::create_directories(prefix / "dosdevices");
  const fs::path link = prefix / "dosdevices" / "c:";
  if (!fs::is_symlink(link)) fs::create_directory_symlink("../drive_c", link);
  setenv("WINEPREFIX", prefix.c_str(), 1);
  return prefix / "drive_c" / "bench";
}

std::string MemoryArchiveName(long memory_mb) { return "grande-" + std::to_string(memory_mb) + ".zip"; }

// Child process of the memory measurement: extracts the large entry, or nothing.
int MemoryChild(const std::string& mode, const fs::path& dir, long memory_mb) {
  const fs::path bench = PreparePrefix(dir);
  BenchFrontEnd front;
  ui::Ui ui(front);
  const std::string archive = "C:\\bench\\" + MemoryArchiveName(memory_mb);
  fs::remove_all(bench / "mem");
  if (mode == "extract") {
    deploy::ExtractEntry(ui, "C:\\bench\\mem", archive, "grande.mdb", true);
  } else if (!deploy::FileExists(archive)) {  // the same start-up and path lookup, no extraction
    return 1;
  }
  if (front.messages != 0) return 1;
  // The high-water mark of this program's own memory: ru_maxrss would also count the parent's,
  // which is carried over the start of the child.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) std::printf("%ld\n", std::stol(line.substr(6)));
  }
  return 0;
}

long PeakKiB(const Options& o, const std::string& mode) {
  const std::string command = "'" + fs::read_symlink("/proc/self/exe").string() + "' --memory-child " + mode + " '" + o.dir.string() + "' " +
                              std::to_string(o.memory_mb);
  FILE* child = popen(command.c_str(), "r");
  if (!child) Fail("cannot start the memory run");
  long kib = -1;
  if (std::fscanf(child, "%ld", &kib) != 1) kib = -1;
  if (pclose(child) != 0 || kib < 0) Fail("memory run '" + mode + "' failed");
  return kib;
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Fail("missing value after " + arg);
      return argv[++i];
    };
    if (arg == "--size-mb") {
      o.size_mb = std::stol(value());
    } else if (arg == "--entries") {
      o.entries = std::stoi(value());
    } else if (arg == "--memory-mb") {
      o.memory_mb = std::stol(value());
    } else if (arg == "--rounds") {
      o.rounds = std::stoi(value());
    } else if (arg == "--dir") {
      o.dir = value();
    } else {
      Fail("unknown option " + arg);
    }
  }
  if (o.size_mb <= 0 || o.entries <= 0 || o.memory_mb <= 0 || o.rounds <= 0)
    Fail("sizes must be positive");
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--memory-child") {
    return MemoryChild(argv[2], argv[3], std::stol(argv[4]));
  }
  const Options o = ParseOptions(argc, argv);
  const fs::path bench = PreparePrefix(o.dir);

  std::vector<EntrySpec> entries;
  const std::uint64_t entry_size = static_cast<std::uint64_t>(o.size_mb) * 1000 * 1000 / o.entries;
  for (int i = 0; i < o.entries; ++i) {
    char name[32];
    const bool compressible = i % 2 == 0;
    std::snprintf(name, sizeof name, compressible ? "TABLA%02d.MDB" : "CONTROL%02d.OCX", i + 1);
    entries.push_back({name, entry_size, compressible});
  }
  const std::string archive_name =
      "paquete-" + std::to_string(o.size_mb) + "-" + std::to_string(o.entries) + ".zip";
  BuildArchive(bench / archive_name, entries);
  const std::vector<EntrySpec> large{{"grande.mdb", static_cast<std::uint64_t>(o.memory_mb) * 1000 * 1000, true}};
  BuildArchive(bench / MemoryArchiveName(o.memory_mb), large);

  double ours = 1e100, unzip = 1e100, unzip_all = 1e100;
  for (int round = 0; round < o.rounds; ++round) {
    ours = std::min(ours, RunOurs("C:\\bench\\" + archive_name, entries, bench / "ours", "C:\\bench\\ours"));
    unzip = std::min(unzip, RunUnzip(bench / archive_name, entries, bench / "unzip"));
    unzip_all = std::min(unzip_all, RunUnzipAll(bench / archive_name, entries, bench / "unzip-all"));
  }
  for (const auto& e : entries) {
    if (!SameFile(bench / "ours" / e.name, bench / "unzip" / e.name)) Fail("outputs differ for " + e.name);
    if (!SameFile(bench / "ours" / e.name, bench / "unzip-all" / e.name)) Fail("outputs differ for " + e.name);
  }
  for (const auto& entry : fs::directory_iterator(bench / "ours")) {
    if (platform::IsStagedFileName(entry.path().filename().string())) Fail("a staged file was left behind");
  }
  fs::remove_all(bench / "ours");
  fs::remove_all(bench / "unzip");
  fs::remove_all(bench / "unzip-all");

  const long baseline = PeakKiB(o, "baseline");
  const long extract = PeakKiB(o, "extract");
  const fs::path large_out = bench / "mem" / "grande.mdb";
  if (!fs::exists(large_out) || fs::file_size(large_out) != large[0].size) Fail("large entry not extracted");
  fs::remove_all(bench / "mem");
  const double growth_mib = double(extract - baseline) / 1024.0;
  const double ratio = ours / unzip;

  std::printf("archive: %d entries, %ld MB in all, %.1f MB compressed\n", o.entries, o.size_mb,
              double(fs::file_size(bench / archive_name)) / 1e6);
  std::printf("ExtractEntry, one call per entry: %8.3f s\n", ours);
  std::printf("unzip -o -qq, one run per entry:  %8.3f s\n", unzip);
  std::printf("unzip -o -qq, all in one run:     %8.3f s\n", unzip_all);
  std::printf("ratio ours/unzip one per entry: %.3f (target <= %.1f)\n", ratio, kRatioTarget);
  std::printf("ratio ours/unzip all in one:    %.3f (reported)\n", ours / unzip_all);
  std::printf("peak memory: baseline %ld KiB, %ld MB entry %ld KiB, growth %.2f MiB (target < %.0f MiB)\n",
              baseline, o.memory_mb, extract, growth_mib, kMemoryTargetMiB);

  // The journal's cost per placed file: the package placed again over the release it just
  // placed, so that every old file is kept by a hard link and every change has its flushed
  // journal line, next to unzip overwriting the same files.
  RunOurs("C:\\bench\\" + archive_name, entries, bench / "release", "C:\\bench\\release");
  RunUnzip(bench / archive_name, entries, bench / "release-unzip");
  double plain = 1e100, journaled = 1e100, over_unzip = 1e100, over_unzip_all = 1e100;
  for (int round = 0; round < o.rounds; ++round) {
    plain = std::min(plain, ReplaceAll("C:\\bench\\" + archive_name, entries, "C:\\bench\\release", false));
    journaled = std::min(journaled, ReplaceAll("C:\\bench\\" + archive_name, entries, "C:\\bench\\release", true));
    over_unzip = std::min(over_unzip, RunUnzip(bench / archive_name, entries, bench / "release-unzip", false));
    over_unzip_all = std::min(over_unzip_all, RunUnzipAll(bench / archive_name, entries, bench / "release-unzip", false));
  }
  for (const auto& entry : fs::directory_iterator(bench / "release")) {
    if (platform::IsStagedFileName(entry.path().filename().string())) Fail("a backup or staged file was left behind");
  }
  for (const auto& e : entries) {
    if (!SameFile(bench / "release" / e.name, bench / "release-unzip" / e.name)) Fail("outputs differ for " + e.name);
  }
  fs::remove_all(bench / "release");
  fs::remove_all(bench / "release-unzip");
  const double per_file_ms = 1000.0 / o.entries;
  const double journal_ratio = journaled / over_unzip;
  const double journal_ratio_all = journaled / over_unzip_all;
  std::printf("the package placed over the previous release, per file:\n");
  std::printf("  ExtractEntry without journal:     %8.3f ms\n", plain * per_file_ms);
  std::printf("  ExtractEntry with the journal:    %8.3f ms (the journal: %+.3f ms a file)\n",
              journaled * per_file_ms, (journaled - plain) * per_file_ms);
  std::printf("  unzip -o -qq, one run per entry:  %8.3f ms\n", over_unzip * per_file_ms);
  std::printf("  unzip -o -qq, all in one run:     %8.3f ms\n", over_unzip_all * per_file_ms);
  std::printf("ratio journaled/unzip one per entry: %.3f (target <= %.1f)\n", journal_ratio, kRatioTarget);
  std::printf("ratio journaled/unzip all in one:    %.3f (target <= %.1f)\n", journal_ratio_all, kRatioTarget);

  // What every start pays for the journals when there are none: the folder's check and its
  // listing (the machine-wide folder, then the old per-user one).
  const int starts = 1000;
  const auto start_clock = std::chrono::steady_clock::now();
  for (int i = 0; i < starts; ++i)
    if (!platform::UndoAbandonedJournals().empty()) Fail("a start with no journal found one");
  const double start_us =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start_clock).count() / starts;
  std::printf("a start with no journal: %.1f us (reported)\n", start_us);

  const bool met = ratio <= kRatioTarget && growth_mib < kMemoryTargetMiB && journal_ratio <= kRatioTarget &&
                   journal_ratio_all <= kRatioTarget;
  std::printf("%s\n", met ? "targets met" : "TARGETS MISSED");
  return met ? 0 : 1;
}
