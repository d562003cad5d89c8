// The journal of an install: undone after an error that ends the run and at the next start after
// a kill, cleared away after a good install, and never touched while its run holds it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/other_program.h"
#include "platform/files.h"
#include "platform/journal.h"
#include "platform/test_hooks.h"
#include "release.h"

namespace {

using deploytest::Release;

const std::string kFolder = Release::kFolder;

struct Backups {
  const char* label;
  bool copies;  // as on a file system without hard links
};

class Journal : public ::testing::TestWithParam<Backups> {
 protected:
  Journal() { platform::Hooks().copies_for_backups = GetParam().copies; }
  ~Journal() override { platform::Hooks().copies_for_backups = false; }
};

TEST_P(Journal, UndoAfterAnErrorPutsEveryPathBack) {
  Release r;
  platform::BeginJournal(kFolder);
  r.Install();
  EXPECT_TRUE(platform::JournalPending());
  EXPECT_EQ(r.Journals().size(), 1u);
  ASSERT_NE(r.ProductFolder(), r.Previous());

  const platform::UndoResult undone = platform::UndoJournal();
  EXPECT_TRUE(undone.not_restored.empty());
  EXPECT_TRUE(undone.programs_run.empty());
  EXPECT_EQ(r.ProductFolder(), r.Previous());
  EXPECT_TRUE(r.machine.Exists(r.SharedControl())) << "a shared control stays";
  EXPECT_TRUE(r.Leftovers().empty());
  EXPECT_TRUE(r.Journals().empty());
  EXPECT_FALSE(platform::JournalPending());
}

TEST_P(Journal, AGoodInstallLeavesTheNewReleaseAndNoJournalOrBackup) {
  Release r;
  platform::BeginJournal(kFolder);
  r.Install();
  platform::CompleteJournal();
  const auto now = r.ProductFolder();
  EXPECT_EQ(now.count("VIEJO.TXT"), 0u);
  EXPECT_EQ(now.count("Nueva/Sub/NUEVO.DLL"), 1u);
  EXPECT_EQ(now.at("TELMIRA.EXE").substr(0, 3), "MZ\x90");
  EXPECT_NE(now.at("DATOS.MDB"), r.Previous().at("DATOS.MDB"));
  EXPECT_TRUE(r.Leftovers().empty());
  EXPECT_TRUE(r.Journals().empty());
  // A complete install is never undone.
  EXPECT_TRUE(platform::UndoAbandonedJournals().empty());
  EXPECT_EQ(r.ProductFolder(), now);
}

TEST_P(Journal, AnAbandonedJournalIsUndoneAtTheNextStartOnce) {
  Release r;
  platform::BeginJournal(kFolder);
  r.Install();
  platform::journal::Abandon();  // as a kill leaves it

  const auto undone = platform::UndoAbandonedJournals();
  ASSERT_EQ(undone.size(), 1u);
  EXPECT_EQ(undone[0].product_folder, kFolder);
  EXPECT_TRUE(undone[0].not_restored.empty());
  EXPECT_EQ(r.ProductFolder(), r.Previous());
  EXPECT_TRUE(r.Leftovers().empty());
  EXPECT_TRUE(r.Journals().empty());
  EXPECT_TRUE(platform::UndoAbandonedJournals().empty());
}

INSTANTIATE_TEST_SUITE_P(Backups, Journal,
                         ::testing::Values(Backups{"HardLinks", false}, Backups{"Copies", true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(JournalHeld, AnotherInstallerLeavesAJournalThatARunningOneHolds) {
  Release r;
  platform::BeginJournal(kFolder);
  r.Install();
  const auto installed = r.ProductFolder();
  // The running installer holds its journal and its backups: a start meanwhile finds nothing
  // to undo, and no leftover clean-up takes a backup.
  EXPECT_TRUE(platform::UndoAbandonedJournals().empty());
  EXPECT_EQ(platform::RemoveStaleStagedFiles(kFolder), 0);
  EXPECT_EQ(r.ProductFolder(), installed);
  EXPECT_EQ(r.Journals().size(), 1u);

  EXPECT_TRUE(platform::UndoJournal().not_restored.empty());
  EXPECT_EQ(r.ProductFolder(), r.Previous());
}

TEST(JournalHeld, AFileInUseAtTheUndoIsNamedAndTheRestComesBack) {
  Release r;
  platform::BeginJournal(kFolder);
  r.Install();
  const std::string in_use = kFolder + "\\DATOS.MDB";
  const std::string new_data = r.machine.ReadFile(in_use);
  testkit::OtherProgram holder(r.machine.HostPath(in_use), testkit::OtherProgram::Hold::Open);

  const platform::UndoResult undone = platform::UndoJournal();
  EXPECT_EQ(undone.not_restored, std::vector<std::string>{in_use});
  EXPECT_EQ(r.machine.ReadFile(in_use), new_data);
  auto expected = r.Previous();
  expected["DATOS.MDB"] = new_data;
  // Its backup and its line stay for the next start.
  for (const auto& name : r.Leftovers()) expected[name] = r.machine.ReadFile(kFolder + "\\" + name);
  EXPECT_EQ(r.Leftovers().size(), 1u);
  EXPECT_EQ(r.ProductFolder(), expected);
  EXPECT_EQ(r.Journals().size(), 1u);
}

}  // namespace
