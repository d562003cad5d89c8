// What the start-up check of a delivery costs: the SHA-256 of a large package archive, read
// through the installer's own digest call (Sha256OfFile on a Windows path, the host's crypto
// library), against coreutils' sha256sum on the same file. Both read from the page cache after
// one warm-up read; the best of the rounds counts.
//
//   bench_digest [--size-mb 400] [--rounds 3] [--dir DIR]
//
// The archive-sized file is made on first use in DIR (default /tmp/instalar-bench-digest) and
// kept. Target: ours within 1.25 x sha256sum. The time is also the wait a customer sees before
// the first screen of a delivery of that size.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/digest.h"

namespace fs = std::filesystem;

namespace {

constexpr double kRatioTarget = 1.25;

[[noreturn]] void Fail(const std::string& what) {
  std::cerr << "bench_digest: " << what << "\n";
  std::exit(2);
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Incompressible bytes, as an archive of compressed entries holds.
void MakeFile(const fs::path& path, long size_mb) {
  if (fs::exists(path) && fs::file_size(path) == static_cast<std::uintmax_t>(size_mb) << 20) return;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<std::uint64_t> block(1 << 17);
  std::uint64_t s = 0x9e3779b97f4a7c15ull;
  for (long mb = 0; mb < size_mb; ++mb) {
    for (auto& word : block) {
      s ^= s << 13;
      s ^= s >> 7;
      s ^= s << 17;
      word = s;
    }
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
  }
  if (!out) Fail("cannot write " + path.string());
}

std::string Sha256sum(const fs::path& path) {
  const std::string command = "sha256sum '" + path.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) Fail("cannot run sha256sum");
  char line[256] = {};
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  pclose(pipe);
  if (!read) Fail("sha256sum gave nothing");
  return std::string(line, 64);
}

}  // namespace

int main(int argc, char** argv) {
  long size_mb = 400;
  int rounds = 3;
  fs::path dir = "/tmp/instalar-bench-digest";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--size-mb") size_mb = std::atol(argv[i + 1]);
    else if (option == "--rounds") rounds = std::atoi(argv[i + 1]);
    else if (option == "--dir") dir = argv[i + 1];
    else Fail("unknown option " + option);
  }
  // The Windows machine the installer sees: drive C: of a prefix inside the bench folder.
  const fs::path prefix = dir / "prefix";
  fs::create_directories(prefix / "drive_c" / "entrega");
  fs::create_directories(prefix / "dosdevices");
  const fs::path link = prefix / "dosdevices" / "c:";
  if (!fs::exists(fs::symlink_status(link))) fs::create_directory_symlink("../drive_c", link);
  setenv("WINEPREFIX", prefix.c_str(), 1);
  const fs::path file = prefix / "drive_c" / "entrega" / "paquete.zip";
  MakeFile(file, size_mb);

  std::string ours, theirs;
  double best_ours = 1e9, best_theirs = 1e9;
  (void)Sha256sum(file);  // warm the page cache
  for (int round = 0; round < rounds; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    ours = platform::Sha256OfFile("C:\\entrega\\paquete.zip");
    best_ours = std::min(best_ours, Seconds(std::chrono::steady_clock::now() - t0));
    t0 = std::chrono::steady_clock::now();
    theirs = Sha256sum(file);
    best_theirs = std::min(best_theirs, Seconds(std::chrono::steady_clock::now() - t0));
  }
  if (ours != theirs) Fail("digests differ: " + ours + " / " + theirs);
  const double ratio = best_ours / best_theirs;
  std::printf("archive %ld MB: Sha256OfFile %.3f s (%.0f MB/s), sha256sum %.3f s, ratio %.2f (target <= %.2f)\n",
              size_mb, best_ours, size_mb / best_ours, best_theirs, ratio, kRatioTarget);
  return ratio <= kRatioTarget ? 0 : 1;
}
