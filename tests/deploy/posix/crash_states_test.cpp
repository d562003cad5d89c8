// A power cut at any instant of an install (its completion included) or of the next start's undo:
// the crash-state explorer builds every state the persistence model allows from a recorded run,
// and at the next start each must come back as the previous release exactly (or as the new one
// where the journal shows the install finished), no old file lost and nothing left behind; a
// normal install then places every file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "deploy/extraction.h"
#include "deploy/fs_helpers.h"
#include "deploy/placement.h"
#include "kit/archive_builder.h"
#include "kit/fake_desktop.h"
#include "kit/posix/crash_states.h"
#include "kit/recording_clock.h"
#include "kit/scoped_env.h"
#include "kit/scripted_front_end.h"
#include "kit/test_machine.h"
#include "platform/files.h"
#include "platform/journal.h"
#include "platform/system_folders.h"
#include "platform/test_hooks.h"

namespace fs = std::filesystem;

namespace {

using testkit::CrashState;
using testkit::CrashStates;
using testkit::DiskRecorder;
using testkit::DiskState;

const std::string kFolder = "C:\\Programas\\Vimo";
const std::string kArchive = "C:\\Paquete\\paquete.zip";
const std::string kProduct = "Programas/Vimo/";
const std::string kJournals = "ProgramData/Instalar/";

std::string Text(const std::string& seed, std::size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) text += seed + std::to_string(i * 7919 % 100003) + ";";
  return text;
}

// The durability of a state is the model's, not the disk's: the machine lives in memory, where a
// flush costs nothing.
std::optional<std::string> MemoryFolder() {
  if (fs::is_directory("/dev/shm")) return "/dev/shm";
  return testkit::GetEnvVariable("TMPDIR");
}

// A product with a release installed, and the next release's install: a file replaced, a
// program swapped, a read-only file removed (its attributes cleared first), a hidden read-only
// file whose attributes are cleared and stays, folders made with a new file, a shared control
// put into the system folder.
struct Machine {
  testkit::ScopedEnv temp{"TMPDIR", MemoryFolder()};
  testkit::TestMachine machine;
  testkit::TestUi t;
  testkit::RecordingClock clock;
  testkit::FakeDesktop desktop;
  deploy::Context ctx{t.ui, clock, desktop, kArchive};
  std::string drive_c;
  std::string system_folder;  // relative to drive_c

  Machine() {
    machine.MakeFolders("C:\\Paquete");
    testkit::WriteArchive(machine.HostPath(kArchive), {{"DATOS.MDB", Text("nuevo ", 5000)},
                                                       {"TELMIRA.EX_", "XYZ" + Text("programa nuevo ", 4000)},
                                                       {"NUEVO.DLL", Text("biblioteca ", 2000)},
                                                       {"CONTROL_J.OCX", Text("control ", 2000)}});
    machine.WriteFile(kFolder + "\\DATOS.MDB", Text("anterior ", 3000));
    machine.WriteFile(kFolder + "\\TELMIRA.EXE", "MZ\x90" + Text("programa anterior ", 3000));
    machine.WriteFile(kFolder + "\\VIEJO.TXT", "obsoleto");
    machine.SetReadOnly(kFolder + "\\VIEJO.TXT", true);
    machine.WriteFile(kFolder + "\\Ayuda\\MANUAL.PDF", "manual");
    machine.SetReadOnly(kFolder + "\\Ayuda\\MANUAL.PDF", true);
    machine.SetDosAttributes(kFolder + "\\Ayuda\\MANUAL.PDF", 0x2);
    drive_c = fs::canonical(machine.HostPath("C:\\")).string();
    system_folder = fs::relative(fs::canonical(machine.HostPath(platform::SystemDirectory())), drive_c).generic_string();
  }

  void Install() {
    const std::string folder = kFolder;
    deploy::CreaDirectorio(t.ui, folder + "\\Nueva\\Sub");
    deploy::ExtractEntry(t.ui, folder + "\\Nueva\\Sub", kArchive, "NUEVO.DLL", true);
    deploy::ExtractEntry(t.ui, folder, kArchive, "DATOS.MDB", true);
    deploy::Progress progress{0, 3};
    deploy::SwapExecutable(ctx, progress, folder, "TELMIRA.EXE");
    deploy::RemoveFile(t.ui, folder + "\\VIEJO.TXT");
    platform::ResetAttributes(folder + "\\Ayuda\\MANUAL.PDF");
    deploy::ExtractEntry(t.ui, platform::SystemDirectory(), kArchive, "CONTROL_J.OCX", false);
  }

  void InstallWhole() {
    platform::BeginJournal(kFolder);
    Install();
    platform::CompleteJournal();
  }
};

std::string Name(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// The product folder's files and folders: content, mode and Wine's attributes (the installer's
// own staged names are leftovers, apart).
std::map<std::string, std::string> Product(const DiskState& state) {
  std::map<std::string, std::string> product;
  for (const auto& folder : state.folders)
    if (folder.compare(0, kProduct.size(), kProduct) == 0) product[folder] = "<carpeta>";
  for (const auto& [name, id] : state.names) {
    if (name.compare(0, kProduct.size(), kProduct) != 0 || platform::IsStagedFileName(Name(name))) continue;
    const DiskState::File& file = state.files.at(id);
    char mode[16];
    std::snprintf(mode, sizeof mode, " <%o %s>", file.mode, file.dos.c_str());
    product[name] = file.data + mode;
  }
  return product;
}

// What a state holds that it must not: staged files, backups, journals.
std::vector<std::string> Leftovers(const DiskState& state) {
  std::vector<std::string> left;
  for (const auto& [name, id] : state.names)
    if (platform::IsStagedFileName(Name(name)) || name.compare(0, kJournals.size(), kJournals) == 0) left.push_back(name);
  return left;
}

std::string Differences(const std::map<std::string, std::string>& now, const std::map<std::string, std::string>& want) {
  std::string text;
  for (const auto& [name, held] : want) {
    auto found = now.find(name);
    if (found == now.end()) text += " missing " + name + ";";
    else if (found->second != held) text += " changed " + name + ";";
  }
  for (const auto& [name, held] : now)
    if (!want.count(name)) text += " extra " + name + ";";
  return text;
}

class Explorer {
 public:
  explicit Explorer(Machine& m) : m_(m) {}

  std::map<std::string, std::string> old_product, new_product;
  std::string shared_control;  // its content as placed

  // The next start on a state, then a normal install; empty, or what went wrong.
  std::string Run(const DiskState& state, bool finished) {
    testkit::Materialise(state, m_.drive_c);
    platform::journal::Abandon();
    const auto results = platform::UndoAbandonedJournals();
    std::string fault = Check(testkit::ReadDisk(m_.drive_c), finished ? new_product : old_product);
    if (!fault.empty()) {
      // What the start said it did not manage, to tell a fault from a refusal.
      for (const auto& result : results) {
        for (const auto& path : result.not_restored) fault += " not restored " + path + ";";
        for (const auto& path : result.left) fault += " left " + path + ";";
        if (!result.set_aside.empty()) fault += " set aside " + result.set_aside + ";";
        if (!result.folder_refused.empty()) fault += " folder refused " + result.folder_refused + ";";
      }
      return "after the next start:" + fault;
    }
    m_.InstallWhole();
    fault = Check(testkit::ReadDisk(m_.drive_c), new_product);
    return fault.empty() ? fault : "after the install that followed:" + fault;
  }

  std::string Check(const DiskState& after, const std::map<std::string, std::string>& want) const {
    std::string fault = Differences(Product(after), want);
    for (const auto& name : Leftovers(after)) fault += " left behind " + name + ";";
    // A shared control stays where it was placed, whole.
    if (const DiskState::File* control = after.Find(m_.system_folder + "/CONTROL_J.OCX"))
      if (control->data != shared_control) fault += " the shared control is not whole;";
    return fault;
  }

  // Runs the chosen states; counts and names those that broke.
  struct Outcome {
    std::size_t run = 0;
    std::vector<std::string> broken;
  };
  template <typename Expect>
  Outcome RunAll(const std::vector<const CrashState*>& chosen, Expect finished) {
    Outcome outcome;
    for (const CrashState* state : chosen) {
      ++outcome.run;
      const std::string fault = Run(state->state, finished(*state));
      if (!fault.empty()) outcome.broken.push_back(state->label + " —" + fault);
    }
    return outcome;
  }

 private:
  Machine& m_;
};

// The states to run: all of them, or a sample drawn with a fixed seed when there are more than
// the budget (INSTALAR_CRASH_ALL=1 runs all, INSTALAR_CRASH_SEED draws another sample).
std::vector<const CrashState*> Chosen(const CrashStates& states, std::size_t budget) {
  std::vector<const CrashState*> chosen;
  for (const auto& state : states.distinct) chosen.push_back(&state);
  if (testkit::GetEnvVariable("INSTALAR_CRASH_ALL") || chosen.size() <= budget) return chosen;
  const auto seed = testkit::GetEnvVariable("INSTALAR_CRASH_SEED");
  std::mt19937 random(seed ? static_cast<unsigned>(std::stoul(*seed)) : 35u);
  std::shuffle(chosen.begin(), chosen.end(), random);
  chosen.resize(budget);
  std::sort(chosen.begin(), chosen.end(), [](const CrashState* a, const CrashState* b) { return a->point < b->point; });
  return chosen;
}

void Report(const char* what, const CrashStates& states, const Explorer::Outcome& outcome) {
  std::cout << "crash states (" << what << "): " << states.built << " built, " << states.distinct.size()
            << " distinct, " << outcome.run << " run, " << outcome.broken.size() << " broken\n";
  for (std::size_t i = 0; i < outcome.broken.size() && i < 12; ++i) std::cout << "  " << outcome.broken[i] << "\n";
}

// States run per exploration: each start and install scans every process's open files (the
// Linux stand-in for Windows' sharing rule), so a state takes a good part of a second on a busy
// machine.
constexpr std::size_t kBudget = 200;

TEST(CrashStates, APowerCutAnywhereInAnInstallLeavesTheOldOrTheFinishedRelease) {
  Machine m;
  Explorer explorer(m);
  std::optional<DiskRecorder> recorder;
  recorder.emplace(m.drive_c);
  m.InstallWhole();
  recorder->Stop();
  ASSERT_TRUE(m.t.front.box_texts().empty());
  const DiskState installed = testkit::ReadDisk(m.drive_c);
  EXPECT_EQ(recorder->problems(), std::vector<std::string>{});
  ASSERT_EQ(recorder->live().Canonical(), installed.Canonical()) << "a change to the disk went unrecorded";

  explorer.old_product = Product(recorder->initial());
  explorer.new_product = Product(installed);
  explorer.shared_control = installed.Find(m.system_folder + "/CONTROL_J.OCX")->data;
  ASSERT_NE(explorer.old_product, explorer.new_product);
  ASSERT_TRUE(Leftovers(installed).empty());

  const auto& ops = recorder->ops();
  const auto finish = std::find_if(ops.begin(), ops.end(), [](const testkit::DiskOp& op) {
    return op.kind == platform::DiskChange::Kind::Write && op.bytes == "FIN\n";
  });
  ASSERT_NE(finish, ops.end()) << "the journal was never marked complete";
  const std::size_t fin = static_cast<std::size_t>(finish - ops.begin());

  const CrashStates states = testkit::BuildCrashStates(recorder->initial(), ops);
  // The journal shows the install finished: its complete mark is there, or the journal is gone
  // after it was written.
  auto finished = [&fin](const CrashState& s) {
    bool journal = false;
    for (const auto& [name, id] : s.state.names) {
      if (name.compare(0, kJournals.size(), kJournals) != 0 || name.size() < 7 || name.substr(name.size() - 7) != ".diario")
        continue;
      journal = true;
      if (s.state.files.at(id).data.find("\nFIN\n") != std::string::npos) return true;
    }
    return !journal && s.point > fin;
  };
  const Explorer::Outcome outcome = explorer.RunAll(Chosen(states, kBudget), finished);
  Report("install", states, outcome);
  EXPECT_TRUE(outcome.broken.empty()) << outcome.broken.size() << " states broke the promise";
}

TEST(CrashStates, APowerCutAnywhereInTheUndoAtTheNextStartLeavesAStateTheStartAfterItFinishes) {
  Machine m;
  Explorer explorer(m);
  explorer.old_product = Product(testkit::ReadDisk(m.drive_c));
  // The install cut where it is whole but not yet complete: everything is left to undo.
  platform::BeginJournal(kFolder);
  m.Install();
  platform::journal::Abandon();
  const DiskState cut = testkit::ReadDisk(m.drive_c);
  explorer.new_product = Product(cut);
  explorer.shared_control = cut.Find(m.system_folder + "/CONTROL_J.OCX")->data;
  ASSERT_NE(explorer.old_product, explorer.new_product);

  // The start after the cut, recorded.
  DiskRecorder undo(m.drive_c);
  const auto results = platform::UndoAbandonedJournals();
  undo.Stop();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(undo.problems(), std::vector<std::string>{});
  ASSERT_EQ(undo.live().Canonical(), testkit::ReadDisk(m.drive_c).Canonical()) << "a change to the disk went unrecorded";
  ASSERT_EQ(explorer.Check(testkit::ReadDisk(m.drive_c), explorer.old_product), "");

  ASSERT_FALSE(undo.ops().empty());
  const CrashStates states = testkit::BuildCrashStates(undo.initial(), undo.ops());
  const Explorer::Outcome outcome = explorer.RunAll(Chosen(states, kBudget), [](const CrashState&) { return false; });
  Report("undo", states, outcome);
  EXPECT_TRUE(outcome.broken.empty()) << outcome.broken.size() << " states broke the promise";
}

}  // namespace
