// The customer's files are their old or their new complete content at every instant: the
// placement steps stopped by a kill at each instant of their work, and files that another
// program holds. The product as a whole is the previous release again after the next start,
// wherever a kill stopped an install, its undo or its clean-up.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/archive_builder.h"
#include "kit/host.h"
#include "deploy/extraction.h"
#include "deploy/fs_helpers.h"
#include "deploy/placement.h"
#include "kit/fake_desktop.h"
#include "kit/other_program.h"
#include "kit/recording_clock.h"
#include "kit/scripted_front_end.h"
#include "kit/test_machine.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/journal.h"
#include "platform/test_hooks.h"
#include "release.h"

namespace fs = std::filesystem;

namespace {

using deploy::Progress;
using platform::StagePoint;
using testkit::OtherProgram;

// Windows-style paths that the code under test receives; TestMachine maps each one to a host path,
// and Machine::Host does the same for names in the product folder.
const std::string kArchive = "C:\\Paquete\\paquete.zip";
const std::string kFolder = "C:\\Programas\\Vimo";
// Prefix of the message box shown when a file cannot be deleted; the expectations append the
// file's full path to it.
const std::string kCannotDelete = "No se ha podido borrar el fichero\r\n\r\n";

// Several read chunks, so that a kill can land between two writes of one file.
std::string Content(const std::string& seed, std::size_t size) {
  std::string text;
  // Appends the seed and one number per pass until the text reaches size, so it may overshoot by
  // one piece; with seed "nuevo " the first two pieces are "nuevo 0;" and "nuevo 7919;".
  for (int i = 0; text.size() < size; ++i) text += seed + std::to_string(i * 7919 % 100003) + ";";
  return text;
}

// Old and new contents differ in both seed and length, so any mix of the two, or a cut-off copy of
// either, compares unequal to both.
const std::string kOldData = Content("anterior ", 300000);
const std::string kNewData = Content("nuevo ", 900000);
const std::string kOldProgram = "MZ\x90" + Content("programa anterior ", 200000);
const std::string kNewProgramArchived = "XYZ" + Content("programa nuevo ", 700000);
// The program as a finished swap must leave it: the archived entry's bytes with its first three
// replaced by the three bytes kOldProgram also starts with.
const std::string kNewProgram = "MZ\x90" + kNewProgramArchived.substr(3);

// Each instance is a fresh machine holding the package archive with two entries and the old
// content of both files in the product folder; ctx is declared last because members are built in
// declaration order and it refers to t, clock and desktop.
struct Machine {
  testkit::TestMachine machine;
  testkit::TestUi t;
  testkit::RecordingClock clock;
  testkit::FakeDesktop desktop;
  deploy::Context ctx{t.ui, clock, desktop, kArchive};

  Machine() {
    machine.MakeFolders("C:\\Paquete");
    testkit::WriteArchive(machine.HostPath(kArchive),
                             {{"DATOS.MDB", kNewData}, {"TELMIRA.EX_", kNewProgramArchived}});
    machine.WriteFile(kFolder + "\\DATOS.MDB", kOldData);
    machine.WriteFile(kFolder + "\\TELMIRA.EXE", kOldProgram);
  }
  std::string Host(const std::string& name) const { return machine.HostPath(kFolder + "\\" + name); }
  std::string Read(const std::string& name) const {
    const std::string path = kFolder + "\\" + name;
    // Returns a marker instead of reading, so a missing file fails the comparison with a readable
    // value rather than an error.
    return machine.Exists(path) ? machine.ReadFile(path) : "(missing)";
  }
  std::vector<std::string> Contents() const { return testkit::HostFolderNames(machine.HostPath(kFolder)); }
};

// Keeps only the names IsStagedFileName accepts, which are the temporary files a stopped placement
// step leaves beside its target.
std::vector<std::string> StagedLeftovers(const std::vector<std::string>& names) {
  std::vector<std::string> staged;
  for (const auto& name : names)
    if (platform::IsStagedFileName(name)) staged.push_back(name);
  return staged;
}

// The child stops itself with SIGKILL, as a kill from outside would stop it, at the n-th time
// it reaches the chosen instant.
StagePoint kill_point;
// Set only in the forked child, so the parent's copies never change between cases.
int kill_countdown;

void KillAtChosenPoint(StagePoint point) {
  // Each arrival at the chosen point counts down and the n-th arrival kills; a countdown started
  // at 0 goes to -1 on the first arrival and never reaches 0, so that point never kills.
  if (point == kill_point && --kill_countdown == 0) kill(getpid(), SIGKILL);
}

// Runs the step in a child process that is killed at the chosen instant; true when it was.
bool RunKilledAt(StagePoint point, int occurrence, const std::function<void()>& step) {
  // The step runs in a child so that the kill ends only the child; the parent then inspects what
  // the child left on disk.
  const pid_t child = fork();
  if (child == 0) {
    kill_point = point;
    kill_countdown = occurrence;
    // Installed after the fork, so only the child's staging steps call KillAtChosenPoint.
    platform::Hooks().stage_point = KillAtChosenPoint;
    try {
      step();
    } catch (...) {
      // _exit skips destructors and gtest's teardown in the child; code 3 marks a step that threw
      // and 0 one that finished, and either makes the result false.
      _exit(3);
    }
    _exit(0);
  }
  int status = 0;
  // Retries the wait when a signal interrupts it, so the status is always the child's real end.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // True only for death by SIGKILL, so a step that finishes or throws before reaching its point
  // fails the callers' ASSERT.
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

struct KillPoint {
  const char* label;
  StagePoint point;
  int occurrence;
};

TEST(KillPoints, AReplacedFileIsOldOrNewAndTheNextRunLeavesNothingBehind) {
  const KillPoint points[] = {
      {"staged file created, nothing written", StagePoint::Created, 1},
      {"during the write, after the first chunk", StagePoint::Written, 1},
      {"during the write, after the second chunk", StagePoint::Written, 2},
      {"written and flushed, at the rename", StagePoint::Flushed, 1},
      {"renamed, before the folder is flushed", StagePoint::Renamed, 1},
  };
  for (const auto& k : points) {
    SCOPED_TRACE(k.label);
    // A fresh machine per point, so one kill's leftovers cannot reach the next case.
    Machine m;
    ASSERT_TRUE(RunKilledAt(k.point, k.occurrence,
                            [&] { deploy::ExtractEntry(m.t.ui, kFolder, kArchive, "DATOS.MDB", true); }));
    const std::string after_kill = m.Read("DATOS.MDB");
    EXPECT_TRUE(after_kill == kOldData || after_kill == kNewData) << "partial or missing: " << after_kill.size();
    // Only a kill after the rename leaves the new content; every earlier kill leaves the old.
    EXPECT_EQ(after_kill == kNewData, k.point == StagePoint::Renamed);
    if (k.point != StagePoint::Renamed) {
      // Each kill before the rename leaves exactly one staged file beside the target.
      EXPECT_EQ(StagedLeftovers(m.Contents()).size(), 1u);
    }

    // The next run writes into the same folder and takes the leftover away.
    deploy::ExtractEntry(m.t.ui, kFolder, kArchive, "DATOS.MDB", true);
    EXPECT_TRUE(m.t.front.box_texts().empty());
    EXPECT_EQ(m.Read("DATOS.MDB"), kNewData);
    // Only the two product files remain: the leftover is gone and nothing else was added.
    EXPECT_EQ(m.Contents(), (std::vector<std::string>{"DATOS.MDB", "TELMIRA.EXE"}));
  }
}

TEST(KillPoints, ASwappedProgramIsOldOrNewAndTheNextRunLeavesNothingBehind) {
  // The swap writes two staged files: the archived copy, then the program's new content.
  const KillPoint points[] = {
      {"before the archived copy is written", StagePoint::Created, 1},
      {"during the archived copy's write", StagePoint::Written, 2},
      {"archived copy flushed, at its rename", StagePoint::Flushed, 1},
      {"archived copy in place, program not yet staged", StagePoint::Renamed, 1},
      {"program's new content staged, nothing written", StagePoint::Created, 2},
      {"during the program's write", StagePoint::Written, 4},
      {"program flushed, at its rename", StagePoint::Flushed, 2},
      {"program replaced, archived copy not yet removed", StagePoint::Renamed, 2},
  };
  for (const auto& k : points) {
    SCOPED_TRACE(k.label);
    Machine m;
    ASSERT_TRUE(RunKilledAt(k.point, k.occurrence, [&] {
      Progress progress{0, 2};
      // Occurrence counts arrivals over the whole step, so the program's staging is the second
      // Created and its rename the second Renamed.
      deploy::SwapExecutable(m.ctx, progress, kFolder, "TELMIRA.EXE");
    }));
    const std::string after_kill = m.Read("TELMIRA.EXE");
    EXPECT_TRUE(after_kill == kOldProgram || after_kill == kNewProgram) << "partial or missing: " << after_kill.size();
    // Only the second rename puts the new program in place; every earlier kill, including the
    // archived copy's rename, leaves the old one.
    EXPECT_EQ(after_kill == kNewProgram, k.point == StagePoint::Renamed && k.occurrence == 2);

    // A fresh Progress for the rerun, which must end with the new program and neither the archived
    // copy nor a staged file.
    Progress progress{0, 2};
    deploy::SwapExecutable(m.ctx, progress, kFolder, "TELMIRA.EXE");
    EXPECT_TRUE(m.t.front.box_texts().empty());
    EXPECT_EQ(m.Read("TELMIRA.EXE"), kNewProgram);
    EXPECT_EQ(m.Contents(), (std::vector<std::string>{"DATOS.MDB", "TELMIRA.EXE"}));
  }
}

TEST(FilesInUse, AFileAnotherProgramHoldsIsKeptWithTheDeletionMessage) {
  Machine m;
  // Keeps DATOS.MDB open until Stop, so its deletion fails for every step before that.
  OtherProgram holder(m.Host("DATOS.MDB"), OtherProgram::Hold::Open);
  const std::string target = kFolder + "\\DATOS.MDB";

  deploy::ExtractEntry(m.t.ui, kFolder, kArchive, "DATOS.MDB", true);
  // RemoveFile shows the deletion message a second time, the fourth expected box.
  deploy::RemoveFile(m.t.ui, target);

  // In order: the extraction's failed deletion, its create error, the message naming the archive,
  // then RemoveFile's deletion message.
  EXPECT_EQ(m.t.front.box_texts(),
            (std::vector<std::string>{kCannotDelete + target, "Problem creating file while extracting.",
                                      "Error al descomprimir el fichero: " + kArchive, kCannotDelete + target}));
  EXPECT_EQ(m.Read("DATOS.MDB"), kOldData);
  EXPECT_EQ(m.Contents(), (std::vector<std::string>{"DATOS.MDB", "TELMIRA.EXE"}));
  // A numbered copy held open stops the step that refreshes it.
  try {
    // Copies TELMIRA.EXE over the held target; it must throw permission denied and leave the old
    // content untouched.
    deploy::CopyReplacing(kFolder + "\\TELMIRA.EXE", target);
    ADD_FAILURE() << "a file in use was replaced";
  } catch (const platform::RuntimeError& e) {
    EXPECT_EQ(e.number(), platform::kErrPermissionDenied);
  }
  EXPECT_EQ(m.Read("DATOS.MDB"), kOldData);

  holder.Stop();
  deploy::ExtractEntry(m.t.ui, kFolder, kArchive, "DATOS.MDB", true);
  EXPECT_EQ(m.Read("DATOS.MDB"), kNewData);
  // The count stays at four: once the file is free the extraction succeeds without adding a box.
  EXPECT_EQ(m.t.front.box_texts().size(), 4u);
}

TEST(FilesInUse, ARunningProgramIsNotSwappedAndTheScriptStopsOnTheCopy) {
  Machine m;
  // A real program under the executable's name, running.
  fs::remove(m.Host("TELMIRA.EXE"));
  // A real executable, so OtherProgram can run it under the product program's file name.
  fs::copy_file("/bin/sleep", m.Host("TELMIRA.EXE"));
  const std::string running_program = m.Read("TELMIRA.EXE");
  OtherProgram running(m.Host("TELMIRA.EXE"), OtherProgram::Hold::Run);
  Progress progress{0, 2};
  try {
    deploy::SwapExecutable(m.ctx, progress, kFolder, "TELMIRA.EXE");
    ADD_FAILURE() << "the swap went on over a running program";
  } catch (const platform::RuntimeError& e) {
    EXPECT_EQ(e.number(), platform::kErrPermissionDenied);
  }
  EXPECT_EQ(m.t.front.box_texts(), std::vector<std::string>{kCannotDelete + kFolder + "\\TELMIRA.EXE"});
  EXPECT_EQ(m.t.front.copying_labels(), std::vector<std::string>{"Copiando fichero TELMIRA.EX_"});
  // The archived copy was placed and counted before the old program's deletion failed.
  EXPECT_EQ(progress.PlacedCount, 1);
  EXPECT_EQ(m.Read("TELMIRA.EXE"), running_program);
  // The archived copy stays, as when the old program cannot be deleted.
  EXPECT_EQ(m.Contents(), (std::vector<std::string>{"DATOS.MDB", "TELMIRA.EXE", "TELMIRA.EX_"}));
}

// Kills at the journal's instants as well as at the staging steps'.
using JournalPoint = platform::journal::Point;
JournalPoint journal_kill_point;
int journal_kill_countdown;

void KillAtJournalPoint(JournalPoint point) {
  // Same countdown rule as KillAtChosenPoint, applied to the journal's points.
  if (point == journal_kill_point && --journal_kill_countdown == 0) kill(getpid(), SIGKILL);
}

struct InstallKill {
  const char* label;
  std::optional<JournalPoint> journal;  // else the staging step below
  StagePoint stage;
  int occurrence;
};

bool RunKilledAt(const InstallKill& k, const std::function<void()>& step) {
  if (!k.journal) return RunKilledAt(k.stage, k.occurrence, step);
  // Reuses the forking runner with Created and occurrence 0, which never kills, and installs the
  // journal hook inside the child so only the journal point can kill.
  return RunKilledAt(StagePoint::Created, 0, [&] {
    journal_kill_point = *k.journal;
    journal_kill_countdown = k.occurrence;
    platform::Hooks().journal_point = KillAtJournalPoint;
    step();
  });
}

using deploytest::Release;

void ExpectPreviousRelease(const Release& r) {
  EXPECT_EQ(r.ProductFolder(), r.Previous());
  // The streamed front() is evaluated only when the expectation fails, which is when the list is
  // not empty.
  EXPECT_TRUE(r.Leftovers().empty()) << r.Leftovers().front();
  EXPECT_TRUE(r.Journals().empty());
}

void Install(Release& r) {
  // The journal begins before Install so each change Install makes is recorded and can be undone.
  platform::BeginJournal(Release::kFolder);
  r.Install();
}

TEST(KillPoints, AKilledInstallIsUndoneAtTheNextStart) {
  const InstallKill points[] = {
      {"after the first line (a folder made)", JournalPoint::Recorded, {}, 1},
      {"after a replaced file's line, before its backup", JournalPoint::Recorded, {}, 4},
      {"after the backup, before the replacement", JournalPoint::BackupKept, {}, 1},
      {"after the replacement", JournalPoint::Changed, {}, 4},
      {"archived program placed, old program not yet replaced", JournalPoint::Changed, {}, 6},
      {"program's new content staged and flushed", {}, StagePoint::Flushed, 4},
      {"program replaced, archived copy not yet removed", JournalPoint::Changed, {}, 7},
      {"read-only file's attributes cleared, not yet deleted", JournalPoint::Changed, {}, 9},
      {"after the last change, shared control placed", JournalPoint::Changed, {}, 11},
  };
  for (const auto& k : points) {
    SCOPED_TRACE(k.label);
    Release r;
    ASSERT_TRUE(RunKilledAt(k, [&] { Install(r); }));
    // The kill must leave a journal behind for the next start to find.
    ASSERT_NE(r.Journals().size(), 0u);

    // Stands in for the next start: exactly one abandoned journal is undone, with nothing left
    // unrestored.
    const auto undone = platform::UndoAbandonedJournals();
    ASSERT_EQ(undone.size(), 1u);
    EXPECT_TRUE(undone[0].not_restored.empty());
    ExpectPreviousRelease(r);
  }
}

TEST(KillPoints, AnUndoThatIsKilledIsFinishedByTheNextStart) {
  for (int occurrence : {1, 4, 8}) {
    SCOPED_TRACE(occurrence);
    Release r;
    // Kills the install at its eleventh change, the point the list above calls the last change, so
    // the undo has every change to reverse.
    ASSERT_TRUE(RunKilledAt(InstallKill{"install", JournalPoint::Changed, {}, 11}, [&] { Install(r); }));
    ASSERT_TRUE(RunKilledAt(InstallKill{"undo", JournalPoint::Undone, {}, occurrence},
                            [] { platform::UndoAbandonedJournals(); }));
    // The journal survives the killed undo, and the next pass finishes it.
    EXPECT_EQ(platform::UndoAbandonedJournals().size(), 1u);
    ExpectPreviousRelease(r);
  }
}

TEST(KillPoints, AKillDuringTheCleanUpOfAGoodInstallLeavesTheNewRelease) {
  for (int occurrence : {1, 3}) {  // marked complete; one backup removed
    SCOPED_TRACE(occurrence);
    Release r;
    // The kill lands on a Completed point, reached only after Install has returned, so the install
    // itself is whole.
    ASSERT_TRUE(RunKilledAt(InstallKill{"clean-up", JournalPoint::Completed, {}, occurrence}, [&] {
      Install(r);
      platform::CompleteJournal();
    }));
    // Snapshot taken after the kill; staged names are dropped from the expected set because the
    // clean-up must remove them.
    const auto installed = r.ProductFolder();
    // A journal marked complete is never undone.
    EXPECT_TRUE(platform::UndoAbandonedJournals().empty());
    auto expected = installed;
    for (const auto& [name, content] : installed)
      if (platform::IsStagedFileName(fs::path(name).filename().string())) expected.erase(name);
    EXPECT_EQ(r.ProductFolder(), expected);
    // The result holds the new release: VIEJO.TXT is gone and the new nested DLL is present.
    EXPECT_EQ(expected.count("VIEJO.TXT"), 0u);
    EXPECT_EQ(expected.count("Nueva/Sub/NUEVO.DLL"), 1u);
    EXPECT_TRUE(r.Leftovers().empty());
    EXPECT_TRUE(r.Journals().empty());
  }
}

}  // namespace
