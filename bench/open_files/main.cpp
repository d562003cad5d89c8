// What one check "is this file held open by another program" costs on a machine with a few
// hundred processes: starts that many sleeping programs (each with a few files open, like an
// idle desktop's), then times FileInUse on a file nobody holds (the whole scan) and on one that
// the last started program holds.
//
//   bench_open_files [--processes 300] [--checks 20] [--dir DIR]
//
// Target: one check (a whole scan) under 50 ms with 300 extra processes.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/files.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr double kTargetMs = 50;

[[noreturn]] void Fail(const std::string& what) {
  std::cerr << "bench_open_files: " << what << "\n";
  std::exit(2);
}

struct Options {
  int processes = 300;
  int checks = 20;
  fs::path dir = "/tmp/instalar-bench-open-files";
};

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) Fail("missing value after " + arg);
    const std::string value = argv[++i];
    if (arg == "--processes") o.processes = std::stoi(value);
    else if (arg == "--checks") o.checks = std::stoi(value);
    else if (arg == "--dir") o.dir = value;
    else Fail("unknown option " + arg);
  }
  if (o.processes <= 0 || o.checks <= 0) Fail("counts must be positive");
  return o;
}

// A sleeping program with the file open as descriptor 3 (and its standard three).
pid_t StartHolder(const std::string& host_path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 3, host_path.c_str(), O_RDONLY, 0);
  char* argv[] = {const_cast<char*>("sleep"), const_cast<char*>("3600"), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "sleep", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) Fail("cannot start sleep");
  return pid;
}

// Milliseconds per check, best of the rounds.
double TimeChecks(const std::string& windows_path, int checks, bool expected) {
  double best = 1e100;
  for (int i = 0; i < checks; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const bool held = platform::FileInUse(windows_path);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (held != expected) Fail("wrong answer for " + windows_path);
    best = std::min(best, ms);
  }
  return best;
}

int CountProcesses() {
  int n = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") == std::string::npos) ++n;
  }
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = ParseOptions(argc, argv);
  // The Windows machine: drive C: of a prefix inside the bench folder.
  const fs::path prefix = o.dir / "prefix";
  fs::create_directories(prefix / "drive_c" / "bench");
  fs::create_directories(prefix / "dosdevices");
  const fs::path link = prefix / "dosdevices" / "c:";
  if (!fs::is_symlink(link)) fs::create_directory_symlink("../drive_c", link);
  setenv("WINEPREFIX", prefix.c_str(), 1);
  const fs::path free_file = prefix / "drive_c" / "bench" / "LIBRE.MDB";
  const fs::path held_file = prefix / "drive_c" / "bench" / "OCUPADO.MDB";
  std::ofstream(free_file) << "libre";
  std::ofstream(held_file) << "ocupado";

  const double idle_ms = TimeChecks("C:\\bench\\LIBRE.MDB", o.checks, false);
  const int idle_processes = CountProcesses();

  std::vector<pid_t> children;
  for (int i = 0; i < o.processes; ++i) children.push_back(StartHolder("/dev/null"));
  children.push_back(StartHolder(held_file));
  const int busy_processes = CountProcesses();
  const double free_ms = TimeChecks("C:\\bench\\LIBRE.MDB", o.checks, false);
  const double held_ms = TimeChecks("C:\\bench\\OCUPADO.MDB", o.checks, true);

  for (pid_t pid : children) kill(pid, SIGKILL);
  for (pid_t pid : children) waitpid(pid, nullptr, 0);

  std::printf("processes on the machine: %d idle, %d with the sleeping programs\n", idle_processes, busy_processes);
  std::printf("FileInUse, nobody holds the file, idle machine: %8.2f ms\n", idle_ms);
  std::printf("FileInUse, nobody holds the file, busy machine: %8.2f ms (target < %.0f ms)\n", free_ms, kTargetMs);
  std::printf("FileInUse, the last program holds it:           %8.2f ms\n", held_ms);
  const bool met = free_ms < kTargetMs;
  std::printf("%s\n", met ? "target met" : "TARGET MISSED");
  return met ? 0 : 1;
}
