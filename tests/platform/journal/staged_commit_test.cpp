// A staged file whose replacement the journal cannot record: the change is not made, and the
// staged file goes at once, on both hosts, whoever still holds the StagedFile.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kit/raised.h"
#include "kit/test_machine.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/journal.h"
#include "platform/test_hooks.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> StagedNames(const testkit::TestMachine& machine, const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(machine.HostPath(folder)))
    if (platform::IsStagedFileName(entry.path().filename().string())) names.push_back(entry.path().filename().string());
  return names;
}

TEST(StagedCommit, AReplacementTheJournalCannotRecordIsNotMadeAndItsStagedFileGoes) {
  testkit::TestMachine machine;
  machine.WriteFile("C:\\Datos\\a.txt", "viejo");
  // The journals' folder lies below a file: it cannot be made, and no line can be written.
  machine.WriteFile("C:\\NoEsCarpeta", "x");
  platform::Hooks().journal_folder = "C:\\NoEsCarpeta\\Instalar";
  {
    platform::StagedFile staged("C:\\Datos\\a.txt");
    staged.Write("nuevo", 5);
    platform::BeginJournal("C:\\Datos");
    EXPECT_EQ(testkit::ErrorOf([&] { staged.Commit(); }), platform::kErrPathFileAccess);
    EXPECT_EQ(StagedNames(machine, "C:\\Datos"), std::vector<std::string>{}) << "the staged file outlives the refusal";
    EXPECT_EQ(testkit::ErrorOf([&] { staged.Commit(); }), platform::kErrPathFileAccess);
  }
  EXPECT_EQ(machine.ReadFile("C:\\Datos\\a.txt"), "viejo");
  EXPECT_FALSE(platform::JournalPending());
  platform::Hooks().journal_folder.clear();
  platform::CompleteJournal();  // disarms the journal for the tests after this one
}

}  // namespace
