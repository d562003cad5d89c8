// A link a user made beforehand on the way to what the installer starts: the command interpreter
// reads a batch file again by its path for each line, so what lies behind a link could change
// after the check. Linux links stand for Windows' junctions here (Wine shows neither as a link).
#include <gtest/gtest.h>

#include <filesystem>

#include "kit/raised.h"
#include "platform/errors.h"
#include "../script_run.h"

namespace fs = std::filesystem;

namespace scriptstest {
namespace {

TEST(Links, NothingStartsThroughALinkOnItsWay) {
  struct Case {
    const char* package;
    const char* link;  // a folder of the package's way, made a link to C:\Otro
  } cases[] = {
      {" Corvena_DllsBriolux", "C:\\Programas\\Instalar\\Corvena_Dlls"},  // the installer's own folder
      {" Corvena_DLLVerifactuVB", "@\\Bin\\AEAT"},                         // a product folder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    ScriptRun run(c.package);
    run.BuildArchive();
    const std::string link = run.Expand(c.link);
    run.machine.MakeFolders("C:\\Otro");
    run.machine.MakeFolders(link.substr(0, link.rfind('\\')));
    fs::create_directory_symlink(run.machine.HostPath("C:\\Otro"), run.machine.HostPath(link));
    EXPECT_EQ(testkit::ErrorOf([&] { run.Run(); }), platform::kErrPathFileAccess);
    EXPECT_TRUE(run.Started(0).empty());
  }
}

}  // namespace
}  // namespace scriptstest
