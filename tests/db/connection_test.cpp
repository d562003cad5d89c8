/*
 * Tests how OpenConnection recovers from a database that will not open, and how connections open
 * and close. Each recovery case builds the database's folder on a test machine and queues the
 * user's answers on a front end. That front end records the application's pointer and the folder's
 * files at every message box. The test then checks the boxes in order with their icons and
 * buttons, the exit status, the one numbered backup added and whether the lock file went. Other
 * tests check the per-table repair errors, a second open's failure reaching the caller, the lock
 * and backup names, and, through an engine that records and forwards each open, its flags and
 * password.
 */
#include "db/connection.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>

#include "db/fixtures.h"
#include "db/recordset.h"
#include "kit/host.h"
#include "kit/other_program.h"
#include "kit/scoped_env.h"
#include "kit/scripted_front_end.h"
#include "kit/test_machine.h"
#include "kit/undeletable.h"
#include "platform/errors.h"

namespace {

using testdb::Articulos;
using testdb::Empresas;
using testdb::PutDatabase;
using ui::MsgButtons;
using ui::MsgIcon;
using ui::MsgResult;
using ui::MousePointer;

// The database's folder, file, lock file and backups on the test machine's D drive; the lock file
// keeps the database's base name with an .ldb extension.
const std::string kFolder = "D:\\Datos";
const std::string kDb = "D:\\Datos\\GENERAL.MDB";
const std::string kLock = "D:\\Datos\\GENERAL.ldb";
// Backup(2) is D:\Datos\GENERAL_AR2.mdb; a recovery takes the next number not yet on disk, as
// RepairDeclinedKeepsNextNumberedBackup checks with 1 and 2 already present.
std::string Backup(int n) { return "D:\\Datos\\GENERAL_AR" + std::to_string(n) + ".mdb"; }

// The user's messages, as the recovery must show them.
const std::string kServer =
    "Para reparar la base de datos, cierre todos los programas en los ordenadores\r\n\r\n"
    "y abra sólo el programa en el SERVIDOR.";
// The only box for a database that cannot be found: no offer to repair, and the program ends with
// status 1 (MissingFile).
std::string OpenFailed(const std::string& path) {
  return "Se ha producido un error al abrir la base de datos\r\n\r\n" + path +
         "\r\n\r\nPuede que este dañada o no exista.\r\nPóngase en contacto con el servicio de soporte al "
         "programa.\r\nEl programa se cerrará.";
}
// The first question of a recovery, for a file that exists but fails to open; the test expects it
// with the Question icon and Yes/No buttons.
std::string AskRecover(const std::string& path) {
  return "Se ha producido un error al abrir la base de datos\r\n\r\n" + path +
         "\r\n\r\nPuede que este dañada.\r\n\r\n" + kServer +
         "\r\n\r\n¿Desea intentar que el programa repare la base de datos?";
}
const std::string kAskRepair = "¿Desea reparar la base de datos?";
const std::string kRepaired = "Proceso terminado.";
// Shown when the lock file cannot be deleted; the program then ends and no backup is made.
const std::string kLocked = "No se puede reparar.\r\n\r\nLa base de datos está bloqueada por algún ordenador.\r\n\r\n" + kServer;
const std::string kUnsolved =
    "No se ha podido solucionar el problema.\r\n\r\nPóngase en contacto con el servicio de soporte al "
    "programa.\r\n\r\nEl programa se cerrará.";
// The start of a failed repair's box, followed by the engine's error number and a text naming the
// table, so cases match it only as a prefix through Starting().
const std::string kRepairFailed = "¡Falló Reparar!\r\nNúmero de error: ";

// A front end that notes, at every message box, the application's pointer and the files of the
// database's folder, so the order of the recovery's steps can be checked.
struct Moment {
  MousePointer pointer;
  std::set<std::string> files;
};
// Takes a Moment before handing each box to the scripted answers, so moments[i] shows the state
// while boxes()[i] was on screen.
struct WatchingFrontEnd : testkit::ScriptedFrontEnd {
  std::function<Moment()> look;
  std::vector<Moment> moments;
  MsgResult MsgBox(const std::string& text, MsgIcon icon, MsgButtons buttons) override {
    if (look) moments.push_back(look());
    return ScriptedFrontEnd::MsgBox(text, icon, buttons);
  }
};
// The front end is declared before ui, so it is already built when ui is constructed from it.
struct WatchedUi {
  WatchingFrontEnd front;
  ui::Ui ui{front};
  WatchedUi() { front.Attach(ui); }
};

// The names as a set, so folder comparisons ignore listing order.
std::set<std::string> FilesIn(const std::string& host_folder) {
  const std::vector<std::string> names = testkit::HostFolderNames(host_folder);
  return {names.begin(), names.end()};
}

using testkit::Undeletable;

// Two companies and one article; a recovered connection is proved by reading company 001 back.
std::vector<testdb::Table> GeneralTables() {
  return {Empresas({"DEM", "001"}), Articulos(true, false, {{"A1", "Montura"}})};
}

// A database whose two table definitions are spoiled: the open fails and so does the repair.
void PutDamaged(testkit::TestMachine& m) {
  // PutDatabase reports each table's definition page, so the damage lands on the pages of those
  // two tables.
  auto layout = PutDatabase(m, kDb, GeneralTables());
  testdb::SpoilPage(m, kDb, layout.definition_page.at("EMPRESAS"));
  testdb::SpoilPage(m, kDb, layout.definition_page.at("ARTICULOS"));
}
// A sound database beside a lock file left damaged (not whole 64-byte user entries): the open
// fails until the lock file is gone.
void PutBehindDamagedLock(testkit::TestMachine& m) {
  PutDatabase(m, kDb, GeneralTables());
  m.WriteFile(kLock, "PC-CAJA");
}

// One scripted recovery: how the folder is set up, the answers in the order the questions come,
// the texts expected, the exit status and the backup number.
struct RecoveryCase {
  const char* name;
  std::function<void(testkit::TestMachine&)> setup;
  std::vector<MsgResult> answers;
  std::vector<std::string> boxes;  // the texts; one made by Starting() is a prefix
  std::optional<int> ended;        // the exit status, or nothing when the open came back
  int backup;                      // the number of the backup made, 0 for none
  // Pins the lock file so it cannot be deleted; a file system that cannot pin makes the case skip.
  bool undeletable_lock = false;
  bool lock_held_open = false;  // another program (a computer's session) has the lock file open
};

// Lets gtest name a case by its name in failure output.
void PrintTo(const RecoveryCase& c, std::ostream* os) { *os << c.name; }

// A trailing ellipsis marks an expected text as a prefix; it is one character but several UTF-8
// bytes, so the comparisons use its byte length.
const std::string kMore = "\u2026";
std::string Starting(const std::string& prefix) { return prefix + kMore; }

class Recovery : public ::testing::TestWithParam<RecoveryCase> {};

TEST_P(Recovery, FollowsTheUsersAnswers) {
  const RecoveryCase& c = GetParam();
  testkit::TestMachine machine;
  machine.AddDrive('D');
  machine.MakeFolders(kFolder);
  c.setup(machine);
  const std::string folder = machine.HostPath(kFolder);
  // Kept alive for the whole test, so the pin or the other program's open handle is in place while
  // the recovery runs and released at scope exit.
  std::optional<Undeletable> pinned;
  if (c.undeletable_lock) {
    pinned.emplace(machine.HostPath(kLock));
    if (!pinned->ok()) GTEST_SKIP() << "this file system cannot pin a file";
  }
  std::optional<testkit::OtherProgram> holder;
  if (c.lock_held_open) holder.emplace(machine.HostPath(kLock), testkit::OtherProgram::Hold::Open);
  const std::set<std::string> before = FilesIn(folder);
  // The database's bytes before the recovery, which the backup must equal; empty when there is no
  // database.
  const std::string original = machine.Exists(kDb) ? machine.ReadFile(kDb) : "";

  WatchedUi t;
  // Captures by reference, so each snapshot shows the live pointer and folder at the moment a box
  // appears.
  t.front.look = [&] { return Moment{t.ui.ScreenPointer(), FilesIn(folder)}; };
  // Answers are queued only for the Yes/No questions; MissingFile queues none and still gets its
  // OK box through.
  for (auto a : c.answers) t.front.Answer(a);
  db::DbConnection connection;
  // EndStatus runs the open and yields the status the program ended with, or nothing when the open
  // returned.
  const std::optional<int> ended = testkit::EndStatus([&] { db::OpenConnection(t.ui, connection, kDb); });

  // Sizes are compared first, printing every text shown, so the loop below never reads past the
  // shorter list.
  ASSERT_EQ(t.front.boxes().size(), c.boxes.size()) << ::testing::PrintToString(t.front.box_texts());
  for (std::size_t i = 0; i < c.boxes.size(); ++i) {
    const std::string& want = c.boxes[i];
    const std::string& got = t.front.boxes()[i].text;
    // An expected text ending in the ellipsis must begin the shown text (rfind at position 0
    // yields 0 only for a prefix); any other text must match whole.
    if (want.size() > kMore.size() && want.compare(want.size() - kMore.size(), kMore.size(), kMore) == 0)
      EXPECT_EQ(got.rfind(want.substr(0, want.size() - kMore.size()), 0), 0u) << got;
    else
      EXPECT_EQ(got, want);
  }
  EXPECT_EQ(ended, c.ended);
  // Nothing is touched before the user has answered the first question.
  EXPECT_EQ(t.front.moments.front().files, before);
  for (std::size_t i = 0; i < c.boxes.size(); ++i) {
    const auto& box = t.front.boxes()[i];
    // The first question is Question with Yes/No; the repair question has no icon but Yes/No too.
    if (box.text == AskRecover(kDb)) {
      EXPECT_EQ(box.icon, MsgIcon::Question);
      EXPECT_EQ(box.buttons, MsgButtons::YesNo);
    } else if (box.text == kAskRepair) {
      // The backup is made and the pointer is back before the repair question.
      EXPECT_EQ(box.icon, MsgIcon::None);
      EXPECT_EQ(box.buttons, MsgButtons::YesNo);
      // moments[i] was taken while this box was up, so the pointer is already Default and the
      // backup already on disk when the repair is offered.
      EXPECT_EQ(t.front.moments[i].pointer, MousePointer::Default);
      EXPECT_TRUE(t.front.moments[i].files.count("GENERAL_AR" + std::to_string(c.backup) + ".mdb"));
    } else {
      // Only the completion message carries the Information icon; every other OK box has none.
      EXPECT_EQ(box.icon, box.text == kRepaired ? MsgIcon::Information : MsgIcon::None) << box.text;
      EXPECT_EQ(box.buttons, MsgButtons::OK);
    }
  }
  // Exactly one backup is added, a copy of the database; a removed lock file is gone.
  std::set<std::string> after = before;
  // The one backup must be a byte-for-byte copy of the database as it was before the recovery.
  if (c.backup) {
    EXPECT_EQ(machine.ReadFile(Backup(c.backup)), original);
    after.insert("GENERAL_AR" + std::to_string(c.backup) + ".mdb");
  }
  // Only a recovery that came back has removed the lock file; when the program ended, the folder
  // differs from before by the backup alone.
  if (!ended) after.erase("GENERAL.ldb");
  EXPECT_EQ(FilesIn(folder), after);
  if (!ended) {
    // The caller goes on with the database as if the first open had worked.
    ASSERT_TRUE(connection.Database);
    std::unique_ptr<db::Recordset> rs;
    db::OpenDynaset(connection, rs, "select * from EMPRESAS where ID_EMPRESA <> 'DEM'");
    EXPECT_EQ(rs->FieldValue("ID_EMPRESA"), "001");
    EXPECT_FALSE(machine.Exists(kLock));
  }
}

// Case fields in order: name, setup, answers, boxes, exit status, backup number, pinned lock, lock
// held open.
INSTANTIATE_TEST_SUITE_P(
    Db, Recovery,
    ::testing::Values(
        RecoveryCase{"MissingFile", [](testkit::TestMachine&) {}, {}, {OpenFailed(kDb)}, 1, 0},
        RecoveryCase{"FirstQuestionDeclined", PutDamaged, {MsgResult::No}, {AskRecover(kDb)}, 1, 0},
        RecoveryCase{"StaleLockRemovedAndFileReadsThrough",
                     PutBehindDamagedLock,
                     {MsgResult::Yes, MsgResult::Yes},
                     {AskRecover(kDb), kAskRepair, kRepaired},
                     std::nullopt,
                     1},
        RecoveryCase{"RepairDeclinedKeepsNextNumberedBackup",
                     [](testkit::TestMachine& m) {
                       // With backups 1 and 2 already present, the new copy must be number 3 and
                       // the earlier two left untouched.
                       PutDamaged(m);
                       m.WriteFile(Backup(1), "first");
                       m.WriteFile(Backup(2), "second");
                     },
                     {MsgResult::Yes, MsgResult::No},
                     {AskRecover(kDb), kAskRepair, kUnsolved},
                     1,
                     3},
        RecoveryCase{"RepairFailsWithEachError",
                     PutDamaged,
                     {MsgResult::Yes, MsgResult::Yes},
                     {AskRecover(kDb), kAskRepair, Starting(kRepairFailed + "3049 - "), Starting(kRepairFailed + "3049 - "), kUnsolved},
                     1,
                     1},
        RecoveryCase{"LockFileThatCannotBeRemoved",
                     PutBehindDamagedLock,
                     {MsgResult::Yes},
                     {AskRecover(kDb), "No se ha podido borrar el fichero\r\n\r\n" + kLock, kLocked},
                     1,
                     0,
                     true},
        RecoveryCase{"LockFileHeldOpenByAnotherProgram",
                     PutBehindDamagedLock,
                     {MsgResult::Yes},
                     {AskRecover(kDb), "No se ha podido borrar el fichero\r\n\r\n" + kLock, kLocked},
                     1,
                     0,
                     false,
                     true}),
    [](const auto& info) { return std::string(info.param.name); });

// Two spoiled definitions give two failed-repair boxes, EMPRESAS first and ARTICULOS second, the
// order the tables were written.
TEST(RecoveryFlow, RepairErrorsNameEachDamagedTable) {
  testkit::TestMachine machine;
  machine.AddDrive('D');
  PutDamaged(machine);
  testkit::TestUi t;
  t.front.Answer({MsgResult::Yes, MsgResult::Yes});
  db::DbConnection connection;
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(db::OpenConnection(t.ui, connection, kDb), testkit::ProgramEnded);
  // What the database library says about the damage is the engine's, never the terminal's.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // Five boxes: the first question, the repair question, one error per damaged table and the
  // closing message.
  ASSERT_EQ(t.front.boxes().size(), 5u);
  EXPECT_NE(t.front.boxes()[2].text.find("'EMPRESAS'"), std::string::npos) << t.front.boxes()[2].text;
  EXPECT_NE(t.front.boxes()[3].text.find("'ARTICULOS'"), std::string::npos) << t.front.boxes()[3].text;
  // The engine still holds both repair errors after the program has ended.
  EXPECT_EQ(db::DBEngine().Errors().size(), 2u);
}

// A lock "file" that is a folder: the recovery does not see a file to remove, repairs, and the
// second open, which is not trapped, hands its failure to the caller.
TEST(RecoveryFlow, SecondOpenFailureReachesTheCaller) {
  testkit::TestMachine machine;
  machine.AddDrive('D');
  PutDatabase(machine, kDb, GeneralTables());
  // A folder at the lock path: the recovery finds no file to delete, and the engine reports the
  // database locked on the second open.
  machine.MakeFolders(kLock);
  testkit::TestUi t;
  t.front.Answer({MsgResult::Yes, MsgResult::Yes});
  db::DbConnection connection;
  try {
    db::OpenConnection(t.ui, connection, kDb);
    FAIL() << "the open came back";
  } catch (const platform::RuntimeError& e) {
    // The second open's error reaches the caller as a RuntimeError carrying the locked-database
    // number, not as a message box.
    EXPECT_EQ(e.number(), db::kErrDbLocked);
  }
  // The repair itself reported success before the second open failed.
  EXPECT_EQ(t.front.box_texts(), (std::vector<std::string>{AskRecover(kDb), kAskRepair, kRepaired}));
  EXPECT_TRUE(machine.Exists(Backup(1)));
  // A failed second open leaves the connection without a database.
  EXPECT_FALSE(connection.Database);
}

// The backup name is the base name in its own case, then _AR, the number and a lowercase .mdb,
// whatever the original extension's case.
TEST(RecoveryNames, LockFileAndBackupFollowTheDatabasePath) {
  EXPECT_EQ(db::LockFilePath("D:\\Datos\\GENERAL.MDB"), "D:\\Datos\\GENERAL.ldb");
  EXPECT_EQ(db::BackupPath("D:\\Datos\\GENERAL.MDB", 3), "D:\\Datos\\GENERAL_AR3.mdb");
  EXPECT_EQ(db::BackupPath("D:\\Datos\\cmc00100.mdb", 12), "D:\\Datos\\cmc00100_AR12.mdb");
}

// ---- Connections ----

struct OpenCall {
  std::string path;
  bool exclusive;
  bool read_only;
  std::string connect;
};

// Notes what the connection layer asks of the engine and passes it on to the real one.
class RecordingEngine : public db::Engine {
 public:
  // real_ is bound to the current engine before this one replaces it, so opens are forwarded to
  // that engine; the destructor puts it back, limiting the recording to one test.
  RecordingEngine() : real_(db::DBEngine()) { previous_ = db::SetDBEngine(this); }
  ~RecordingEngine() override { db::SetDBEngine(previous_); }
  std::unique_ptr<db::Database> OpenDatabase(const std::string& path, bool exclusive, bool read_only,
                                             const std::string& connect) override {
    // Recorded before forwarding, so an open that fails is listed too.
    opens.push_back({path, exclusive, read_only, connect});
    return real_.OpenDatabase(path, exclusive, read_only, connect);
  }
  void RepairDatabase(const std::string& path) override { real_.RepairDatabase(path); }
  // Forwarded so DBEngine().Errors() read during the test shows the real engine's list.
  const std::vector<db::EngineError>& Errors() const override { return real_.Errors(); }
  std::vector<OpenCall> opens;

 private:
  db::Engine& real_;
  db::Engine* previous_;
};

// Each test has the general database and a company database whose ARTICULOS holds the single
// article A7.
class Connections : public ::testing::Test {
 protected:
  void SetUp() override {
    machine.AddDrive('D');
    PutDatabase(machine, kDb, GeneralTables());
    PutDatabase(machine, "D:\\Datos\\CMC00100.MDB", {Articulos(false, true, {{"A7", "Lente"}})});
  }
  testkit::TestMachine machine;
  testkit::TestUi t;
};

// Row count of a query; on a closed or never-opened connection OpenDynaset throws RuntimeError,
// which the tests expect.
long Count(db::DbConnection& c, const std::string& sql) {
  std::unique_ptr<db::Recordset> rs;
  db::OpenDynaset(c, rs, sql);
  return rs->RecordCount();
}

TEST_F(Connections, TwoOpenAtOnceCloseIndependently) {
  db::DbConnection general, company;
  db::OpenConnection(t.ui, general, kDb);
  // Given in lowercase, yet it finds CMC00100.MDB, so the machine resolves paths without regard to
  // case.
  db::OpenConnection(t.ui, company, "d:\\datos\\cmc00100.mdb");
  EXPECT_EQ(Count(general, "select * from EMPRESAS"), 2);
  EXPECT_EQ(Count(company, "select * from ARTICULOS"), 1);

  db::CloseConnection(t.ui, general);
  EXPECT_FALSE(general.Database);
  // Each close pumps the window once: one after the first close, three after the two closes of
  // company.
  EXPECT_EQ(t.front.pumps(), 1);
  EXPECT_EQ(Count(company, "select * from ARTICULOS where CODIGO = 'A7'"), 1);
  EXPECT_THROW(Count(general, "select * from EMPRESAS"), platform::RuntimeError);

  db::CloseConnection(t.ui, company);
  db::CloseConnection(t.ui, company);  // closing a closed connection is no error
  EXPECT_EQ(t.front.pumps(), 3);
  EXPECT_TRUE(t.front.boxes().empty());
}

// An empty path returns without asking the engine, showing a box or setting a database.
TEST_F(Connections, EmptyPathDoesNothing) {
  RecordingEngine engine;
  db::DbConnection c;
  db::OpenConnection(t.ui, c, "");
  EXPECT_FALSE(c.Database);
  EXPECT_TRUE(engine.opens.empty());
  EXPECT_TRUE(t.front.boxes().empty());
  EXPECT_THROW(Count(c, "select * from EMPRESAS"), platform::RuntimeError);
}

TEST_F(Connections, OpensSharedWritableWithThePasswordAndNeverShowsIt) {
  // The password comes from this setting and is sent as the connect string; the setting is
  // restored when the test ends.
  testkit::ScopedSetting password("INSTALAR_CLAVE_BDD", "Tr3s-Gatos");
  RecordingEngine engine;
  db::DbConnection c;
  db::OpenConnection(t.ui, c, kDb);
  // The missing file ends the program, but the engine was still asked to open it, which gives the
  // second recorded call.
  EXPECT_THROW(db::OpenConnection(t.ui, c, "D:\\Datos\\NOHAY.MDB"), testkit::ProgramEnded);

  ASSERT_EQ(engine.opens.size(), 2u);
  for (const auto& call : engine.opens) {
    EXPECT_FALSE(call.exclusive);
    EXPECT_FALSE(call.read_only);
    EXPECT_EQ(call.connect, ";pwd=Tr3s-Gatos");
  }
  EXPECT_EQ(engine.opens[0].path, kDb);
  // The password must appear neither in a box nor in any engine error text.
  for (const auto& box : t.front.box_texts()) EXPECT_EQ(box.find("Tr3s-Gatos"), std::string::npos) << box;
  for (const auto& e : db::DBEngine().Errors()) EXPECT_EQ(e.description.find("Tr3s-Gatos"), std::string::npos);
}

}  // namespace
