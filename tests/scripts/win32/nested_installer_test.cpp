// What only Windows shows of a nested installer: the folder it starts from is where Windows looks
// for its DLLs first.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "../script_run.h"
#include "platform/journal.h"

namespace scriptstest {
namespace {

// A file of the build folder, named as a Linux path: reached through Wine's drive for the root.
std::string BuildFile(std::string path) {
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A DLL a user left in the product folder beside a nested installer, under the name the
// installer loads: it starts from the archive's own copy, alone in a folder only administrators
// change, and the DLL is never loaded.
TEST(NestedInstaller, ADllPlantedBesideItInTheProductFolderIsNotLoaded) {
  ScriptRun run(" VIMO v252");
  run.BuildArchive();
  const std::string installer = "@\\Bin\\AEAT\\verifactu\\AEAT_verifactu_Resources.exe";
  const std::string planted = "@\\Bin\\AEAT\\verifactu\\componente_plantado.dll";
  run.Seed("@\\TELMIRA.exe", "anterior");
  run.Seed(planted, BuildFile(PLANTED_DLL));
  run.Run();
  ASSERT_TRUE(run.Exists(installer));
  EXPECT_FALSE(run.Exists(planted + ".cargada")) << "loaded into " << run.Read(planted + ".cargada");
  const std::string copy = run.Expand("%PROG%\\AEAT_verifactu_Resources.exe");
  const std::vector<std::string> started = run.Started(6);
  EXPECT_NE(std::find(started.begin(), started.end(), copy), started.end()) << ::testing::PrintToString(started);
}

}  // namespace
}  // namespace scriptstest
