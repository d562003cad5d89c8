// A journal found on the machine is input: a damaged one is set aside and never stops an install,
// a line naming what its run could not have written moves nothing, a file in use keeps its backup
// until a later start puts it back, and a journal left from before never undoes a later install.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kit/other_program.h"
#include "platform/files.h"
#include "platform/journal.h"
#include "platform/journal_host.h"
#include "platform/system_folders.h"
#include "platform/test_hooks.h"
#include "release.h"

namespace {

namespace fs = std::filesystem;
using deploytest::Release;

const std::string kFolder = Release::kFolder;
const std::string kOldHeader = "INSTALAR-DIARIO 1\t\t\tC:\\Programas\\Vimo\n";

// Puts a journal into the journals' folder (made as the installer makes it).
void PutJournal(Release& r, const std::string& name, const std::string& text) {
  platform::journal_host::JournalFolderNative();
  r.machine.WriteFile(platform::JournalFolder() + "\\" + name, text);
}

bool Contains(const std::vector<std::string>& texts, const std::string& part) {
  for (const auto& text : texts)
    if (text.find(part) != std::string::npos) return true;
  return false;
}

struct Damaged {
  const char* label;
  std::string text;
};

TEST(DamagedJournal, IsSetAsideWholeAndTheInstallRunsTwiceInARow) {
  const Damaged cases[] = {
      {"an undo mark past every number", kOldHeader + "N\t\t\tC:\\Programas\\Vimo\\NUEVO.TXT\nU\t99999999999999999999\t\t\n"},
      {"an undo mark past the lines", kOldHeader + "N\t\t\tC:\\Programas\\Vimo\\NUEVO.TXT\nU\t1\t\t\n"},
      {"a line with a missing field", kOldHeader + "N\t\tC:\\Programas\\Vimo\\NUEVO.TXT\n"},
      {"a header only", kOldHeader},
      {"no header", "N\t\t\tC:\\Programas\\Vimo\\NUEVO.TXT\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Release r;
    PutJournal(r, "0123456789abcdef.diario", c.text);
    for (int start = 1; start <= 2; ++start) {
      SCOPED_TRACE(start);
      const auto undone = platform::UndoAbandonedJournals();
      if (start == 1) {
        ASSERT_EQ(undone.size(), 1u);
        EXPECT_EQ(undone[0].set_aside, platform::JournalFolder() + "\\0123456789abcdef.diario.ilegible");
      } else {
        EXPECT_TRUE(undone.empty()) << "a journal set aside is not read again";
      }
      EXPECT_EQ(r.machine.ReadFile(platform::JournalFolder() + "\\0123456789abcdef.diario.ilegible"), c.text);
      platform::BeginJournal(kFolder);
      r.Install();
      platform::CompleteJournal();
      EXPECT_EQ(r.ProductFolder().count("Nueva/Sub/NUEVO.DLL"), 1u);
      EXPECT_EQ(r.ProductFolder().count("VIEJO.TXT"), 0u);
    }
    EXPECT_EQ(r.Journals(), std::vector<std::string>{"0123456789abcdef.diario.ilegible"});
  }
}

// Lines no run of this product could have written: nothing moves, and each is named.
struct Planted {
  const char* label;
  std::string line;    // the journal's line
  std::string stays;   // a file that must stay as it is
  std::string named;   // the path the result names
};

TEST(PlantedLine, IsRefusedAndNothingMoves) {
  const std::string system_file = platform::SystemDirectory() + "\\PLANTADO.DLL";
  const std::string other = "C:\\Otros\\datos.txt";
  const std::string data = kFolder + "\\DATOS.MDB";
  const Planted cases[] = {
      {"a file in the system folder", "N\t\t\t" + system_file + "\n", system_file, system_file},
      {"a file outside the recorded folders", "N\t\t\t" + other + "\n", other, other},
      {"a way out of the product folder", "N\t\t\t" + kFolder + "\\..\\..\\Otros\\datos.txt\n", other,
       kFolder + "\\..\\..\\Otros\\datos.txt"},
      {"a backup in another folder (Windows' separator)", "K\t\t..\\..\\Otros\\datos.txt\t" + data + "\n", data, data},
      {"a backup in another folder (the host's separator)", "K\t\t../../Otros/datos.txt\t" + data + "\n", data, data},
      {"a backup named by its full path", "K\t\tC:\\Otros\\datos.txt\t" + data + "\n", data, data},
      {"a backup not of the installer's names", "K\t\tdatos.txt\t" + data + "\n", data, data},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Release r;
    r.machine.WriteFile(system_file, "control del sistema");
    r.machine.WriteFile(other, "datos de otro programa");
    r.machine.WriteFile(kFolder + "\\datos.txt", "datos de otro programa");
    const std::string before = r.machine.ReadFile(c.stays);
    PutJournal(r, "0123456789abcdef.diario", kOldHeader + c.line);

    const auto undone = platform::UndoAbandonedJournals();
    ASSERT_EQ(undone.size(), 1u);
    EXPECT_TRUE(Contains(undone[0].left, c.named)) << ::testing::PrintToString(undone[0].left);
    EXPECT_EQ(r.machine.ReadFile(c.stays), before);
    EXPECT_EQ(r.machine.ReadFile(other), "datos de otro programa");
    EXPECT_EQ(r.machine.ReadFile(kFolder + "\\datos.txt"), "datos de otro programa");
    EXPECT_EQ(r.ProductFolder().at("DATOS.MDB"), r.Previous().at("DATOS.MDB"));
    // Named once: the next start has nothing to say.
    EXPECT_TRUE(platform::UndoAbandonedJournals().empty());
  }
}

#ifndef _WIN32
// A product folder replaced by a link between the kill and the next start: the undo does not
// act where the link leads.
TEST(PlantedLine, AFolderRedirectedSinceIsNamedAndLeft) {
  Release r;
  platform::BeginJournal(kFolder);
  r.Install();
  platform::journal::Abandon();
  r.machine.WriteFile("C:\\Otros\\Sub\\NUEVO.DLL", "de otro programa");
  const fs::path sub = r.machine.HostPath(kFolder + "\\Nueva\\Sub");
  fs::rename(sub, sub.string() + ".aparte");
  fs::create_directory_symlink(r.machine.HostPath("C:\\Otros\\Sub"), sub);

  const auto undone = platform::UndoAbandonedJournals();
  ASSERT_EQ(undone.size(), 1u);
  EXPECT_TRUE(Contains(undone[0].left, kFolder + "\\Nueva\\Sub\\NUEVO.DLL (carpeta redirigida)"))
      << ::testing::PrintToString(undone[0].left);
  EXPECT_EQ(r.machine.ReadFile("C:\\Otros\\Sub\\NUEVO.DLL"), "de otro programa");
  // The rest of the product comes back.
  EXPECT_EQ(r.ProductFolder().at("DATOS.MDB"), r.Previous().at("DATOS.MDB"));
  EXPECT_EQ(r.ProductFolder().at("VIEJO.TXT"), r.Previous().at("VIEJO.TXT"));
}
#endif

// The undo of an ending run and of the next start: a file another program holds keeps its backup
// and its line, and the start after the program let go puts it back.
TEST(FileInUse, KeepsItsBackupUntilAStartRestoresIt) {
  for (bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed run" : "error that ends the run");
    Release r;
    platform::BeginJournal(kFolder);
    r.Install();
    const std::string in_use = kFolder + "\\DATOS.MDB";
    const std::string new_data = r.machine.ReadFile(in_use);
    {
      testkit::OtherProgram holder(r.machine.HostPath(in_use), testkit::OtherProgram::Hold::Open);
      platform::UndoResult undone;
      if (killed) {
        platform::journal::Abandon();
        const auto starts = platform::UndoAbandonedJournals();
        ASSERT_EQ(starts.size(), 1u);
        undone = starts[0];
      } else {
        undone = platform::UndoJournal();
      }
      EXPECT_EQ(undone.not_restored, std::vector<std::string>{in_use});
      EXPECT_EQ(r.machine.ReadFile(in_use), new_data);
      EXPECT_EQ(r.Leftovers().size(), 1u) << "its backup stays";
      EXPECT_EQ(r.Journals().size(), 1u) << "its line stays";
      EXPECT_EQ(r.ProductFolder().at("VIEJO.TXT"), r.Previous().at("VIEJO.TXT")) << "the rest came back";
    }
    const auto next = platform::UndoAbandonedJournals();
    ASSERT_EQ(next.size(), 1u);
    EXPECT_TRUE(next[0].not_restored.empty());
    EXPECT_TRUE(next[0].left.empty()) << ::testing::PrintToString(next[0].left);
    EXPECT_EQ(r.ProductFolder(), r.Previous());
    EXPECT_TRUE(r.Leftovers().empty());
    EXPECT_TRUE(r.Journals().empty());
  }
}

// A journal that a killed install left and that no start undid (it was put aside, and put back)
// meets a later install that finished: the files are that install's now and stay so.
TEST(StaleJournal, NeverUndoesALaterInstall) {
  for (bool copies : {false, true}) {
    SCOPED_TRACE(copies ? "copies" : "hard links");
    platform::Hooks().copies_for_backups = copies;
    Release r;
    platform::BeginJournal(kFolder);
    r.Install();
    platform::journal::Abandon();
    ASSERT_EQ(r.Journals().size(), 1u);
    const fs::path journal = fs::path(r.machine.HostPath(platform::JournalFolder())) / r.Journals()[0];
    const fs::path aside = r.machine.HostPath("C:\\Paquete\\diario");
    fs::rename(journal, aside);

    platform::BeginJournal(kFolder);
    r.Install();
    platform::CompleteJournal();
    const auto later = r.ProductFolder();
    fs::rename(aside, journal);

    const auto undone = platform::UndoAbandonedJournals();
    ASSERT_EQ(undone.size(), 1u);
    EXPECT_TRUE(Contains(undone[0].left, kFolder + "\\Nueva\\Sub\\NUEVO.DLL"));
    auto expected = later;
    for (const auto& [name, content] : later)
      if (platform::IsStagedFileName(fs::path(name).filename().string())) expected.erase(name);
    EXPECT_EQ(r.ProductFolder(), expected);
    EXPECT_TRUE(r.Journals().empty());
    platform::Hooks().copies_for_backups = false;
  }
}

// The journals of the per-user folder the program used before: anyone of the user's programs
// could have written them, and their runs recorded no file identities, so they are read once,
// named, removed, and nothing of them is undone.
TEST(OldPlace, AJournalThereIsNamedRemovedAndMovesNothing) {
  Release r;
  const std::string old_folder = platform::journal_host::OldJournalFolders().at(0);
  r.machine.WriteFile(kFolder + "\\NUEVO.TXT", "un fichero");
  r.machine.WriteFile(old_folder + "\\0123456789abcdef.diario", kOldHeader + "N\t\t\t" + kFolder + "\\NUEVO.TXT\n");

  const auto undone = platform::UndoAbandonedJournals();
  ASSERT_EQ(undone.size(), 1u);
  EXPECT_TRUE(Contains(undone[0].left, kFolder + "\\NUEVO.TXT"));
  EXPECT_EQ(r.machine.ReadFile(kFolder + "\\NUEVO.TXT"), "un fichero");
  EXPECT_FALSE(r.machine.Exists(old_folder + "\\0123456789abcdef.diario"));
  EXPECT_TRUE(platform::UndoAbandonedJournals().empty());
}

}  // namespace
