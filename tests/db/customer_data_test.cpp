// The database's recovery inside an install changes the customer's data, not the product: when
// the install ends after the recovery, the undo puts the product back and leaves the database's
// folder as the recovery left it (its safety copy made, the stale lock file removed).
#include <gtest/gtest.h>

#include <algorithm>

#include "db/connection.h"
#include "db/fixtures.h"
#include "kit/scripted_front_end.h"
#include "kit/test_machine.h"
#include "platform/files.h"
#include "platform/journal.h"

namespace {

const std::string kProduct = "C:\\Programas\\Vimo";
const std::string kDb = kProduct + "\\BDD\\GENERAL.MDB";
const std::string kLock = kProduct + "\\BDD\\GENERAL.ldb";
const std::string kEarlierCopy = kProduct + "\\BDD\\GENERAL_AR1.mdb";
const std::string kCopy = kProduct + "\\BDD\\GENERAL_AR2.mdb";

TEST(CustomerData, AnInstallEndedAfterTheRecoveryKeepsItsSafetyCopyAndTheLockRemovalWhileTheProductComesBack) {
  testkit::TestMachine machine;
  machine.WriteFile(kProduct + "\\TELMIRA.EXE", "programa anterior");
  machine.WriteFile("C:\\Paquete\\TELMIRA.EXE", "programa nuevo");
  // A sound database behind a damaged lock file that a crashed computer left, and the safety
  // copy of an earlier recovery.
  testdb::PutDatabase(machine, kDb, {testdb::Empresas({"DEM", "001"})});
  machine.WriteFile(kLock, "PC-CAJA");
  machine.WriteFile(kEarlierCopy, "copia anterior");
  const std::string database = machine.ReadFile(kDb);

  platform::BeginJournal(kProduct);
  platform::CopyFileReplacing("C:\\Paquete\\TELMIRA.EXE", kProduct + "\\TELMIRA.EXE");
  testkit::TestUi t;
  // Recover: yes; repair: no. The recovery then ends the program after its message.
  t.front.Answer({ui::MsgResult::Yes, ui::MsgResult::No});
  db::DbConnection connection;
  const std::optional<int> ended = testkit::EndStatus([&] { db::OpenConnection(t.ui, connection, kDb); });
  ASSERT_EQ(ended, ui::kExitAfterMessage);
  ASSERT_TRUE(machine.Exists(kCopy));
  ASSERT_FALSE(machine.Exists(kLock));

  const platform::UndoResult undone = platform::UndoJournal();
  EXPECT_EQ(machine.ReadFile(kProduct + "\\TELMIRA.EXE"), "programa anterior");
  EXPECT_EQ(machine.ReadFile(kCopy), database) << "the safety copy stays";
  EXPECT_FALSE(machine.Exists(kLock)) << "the lock file the customer agreed to remove stays removed";
  EXPECT_EQ(machine.ReadFile(kDb), database);
  EXPECT_EQ(machine.ReadFile(kEarlierCopy), "copia anterior");
  EXPECT_TRUE(undone.not_restored.empty());
  EXPECT_TRUE(undone.left.empty());
  auto names = [&](const std::string& path) {
    return std::any_of(undone.customer_data.begin(), undone.customer_data.end(),
                       [&](const std::string& line) { return line.rfind(path + " (", 0) == 0; });
  };
  EXPECT_TRUE(names(kCopy)) << ::testing::PrintToString(undone.customer_data);
  EXPECT_TRUE(names(kLock)) << ::testing::PrintToString(undone.customer_data);
}

}  // namespace
