// The invoicing update's script with the real probe: the customer's company database decides
// which master template becomes the company template.
#include <gtest/gtest.h>

#include "db/fixtures.h"
#include "db/probe.h"
#include "scripts/script_run.h"

namespace {

// Runs the invoicing update script once for each layout of the company database's article table,
// with the real layout probe wired into the run's services. It then checks that the company
// template written to MtrBDD is the master variant named by the case. Each run builds a general
// database listing two company codes and a company database made from the case's memo and
// type_column flags. The probe calls are counted so the run must ask exactly once. Both databases
// are compared byte for byte before and after to show the probe writes nothing.
TEST(InvoicingScript, RealProbeChoosesTheCompanyTemplate) {
  const std::string folder = "C:\\Datos\\Albira";
  struct Case {
    bool memo;
    bool type_column;
    const char* variant;
  } cases[] = {
      {true, true, "MTR_TP_xMCxxxaa_v212.mdb"},
      {true, false, "MTR_ML_xMCxxxaa_v212.mdb"},
  };
  // Each case builds a fresh ScriptRun, so no files, settings or services carry over from the
  // previous case.
  for (const auto& c : cases) {
    scriptstest::ScriptRun run(" ALBIRA v212");
    run.BuildArchive();
    run.machine.MakeFolders("C:\\Programas\\Utilidades");
    run.Seed("@\\ALBIRA.exe", "anterior");
    // The setting's value is the same folder that receives both databases below.
    run.machine.SetSetting("ALBIRA", "BDD", "RUTABDDCOMERCIAL", folder);
    testdb::PutDatabase(run.machine, folder + "\\GENERAL.MDB", {testdb::Empresas({"DEM", "001"})});
    testdb::PutDatabase(run.machine, folder + "\\CMC00100.MDB", {testdb::Articulos(c.memo, c.type_column)});
    // The contents are read before the run so the checks after it can show both files unchanged.
    const std::string general = run.machine.ReadFile(folder + "\\GENERAL.MDB");
    const std::string company = run.machine.ReadFile(folder + "\\CMC00100.MDB");
    int probes = 0;
    // The lambda captures run and probes by reference, which holds because it never leaves this
    // loop body.
    run.services.probe_article_layout = [&] {
      ++probes;
      return db::ProbeArticleLayout(run.ui.ui);
    };

    run.Run();

    EXPECT_EQ(run.BoxTexts(), std::vector<std::string>{}) << c.variant;
    EXPECT_EQ(probes, 1);
    EXPECT_EQ(run.Read("@\\MtrBDD\\MTR_xMCxxxaa_v212.mdb"), run.Content(c.variant)) << c.variant;
    // The probe only reads.
    EXPECT_EQ(run.machine.ReadFile(folder + "\\GENERAL.MDB"), general);
    EXPECT_EQ(run.machine.ReadFile(folder + "\\CMC00100.MDB"), company);
  }
}

}  // namespace
