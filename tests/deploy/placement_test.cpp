/*
 * Checks the placement steps of an install. PlaceFile extracts one archive entry into a folder,
 * labels it, moves the progress bar, counts it and pauses. SkipFiles only counts, ProgressValue
 * turns the counters into a bar value, and SwapExecutable places an archived copy of a program and
 * writes it over the program. Each case builds a Placement, passes its Context to the step, then
 * reads what the scripted front end, the recording clock and the test machine saw. A Progress
 * carries PlacedCount and FileTotal between calls; the bar shows the count from before the file,
 * which rises only afterwards.
 */
#include "deploy/placement.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "kit/archive_builder.h"
#include "kit/host.h"
#include "kit/fake_desktop.h"
#include "kit/recording_clock.h"
#include "kit/scripted_front_end.h"
#include "kit/test_machine.h"
#include "platform/errors.h"

namespace {

using deploy::Progress;

// Windows paths on the test machine; each Placement makes the archive's folder and the product
// folder.
const std::string kArchive = "C:\\Paquete\\paquete.zip";
const std::string kFolder = "C:\\Programas\\Vimo";

// Two-digit names give a fixed pattern: 1 gives f01.dll and 12 gives f12.dll; the 16-byte buffer
// holds any name up to f99.dll.
std::string FileName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "f%02d.dll", i);
  return name;
}

// ctx is declared last so that the front end, clock and desktop it refers to are built before it.
struct Placement {
  testkit::TestMachine machine;
  testkit::TestUi t;
  testkit::RecordingClock clock;
  testkit::FakeDesktop desktop;
  deploy::Context ctx{t.ui, clock, desktop, kArchive};

  // Every placement needs the product folder to exist; the archive is written at the host path
  // that kArchive maps to.
  explicit Placement(std::vector<testkit::ArchiveEntry> entries) {
    machine.MakeFolders("C:\\Paquete");
    machine.MakeFolders(kFolder);
    testkit::WriteArchive(machine.HostPath(kArchive), entries);
  }
};

// Entry i is named FileName(i) and holds "contenido " plus that name, so a file's content shows
// whether it came from the archive; n of 0 gives no entries.
std::vector<testkit::ArchiveEntry> NumberedEntries(int n) {
  std::vector<testkit::ArchiveEntry> entries;
  for (int i = 1; i <= n; ++i) entries.push_back({FileName(i), "contenido " + FileName(i)});
  return entries;
}

TEST(PlaceFile, ProgressLabelsAndPausesOfAWholeScript) {
  struct Case {
    std::int16_t total;
    std::vector<float> shown;
  };
  // The bar shows the count before each file is counted: for 6 files the second shows 1*100/6 =
  // 16.67, cut to 16, and the last shows 83, never 100.
  const Case cases[] = {
      {6, {0, 16, 33, 50, 66, 83}},
      {12, {0, 8, 16, 25, 33, 41, 50, 58, 66, 75, 83, 91}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.total);
    Placement p(NumberedEntries(c.total));
    // Every other file is already there and kept: it is labelled, shown and paused for alike.
    for (int i = 2; i <= c.total; i += 2) p.machine.WriteFile(kFolder + "\\" + FileName(i), "propio");
    Progress progress{0, c.total};
    std::vector<std::string> labels;
    for (int i = 1; i <= c.total; ++i) {
      // Only odd files are asked to be replaced; the even ones, written beforehand as "propio",
      // keep their content yet still count towards the progress.
      deploy::PlaceFile(p.ctx, progress, FileName(i), kFolder, i % 2 == 1);
      labels.push_back("Copiando fichero " + FileName(i));
    }
    EXPECT_EQ(p.t.front.progress_values(), c.shown);
    EXPECT_EQ(p.t.front.copying_labels(), labels);
    EXPECT_EQ(p.clock.pauses, std::vector<int>(c.total, 1000));
    // Twice per file, and again through each pause, which lets the window work.
    EXPECT_EQ(p.clock.responsive, p.clock.pauses);
    // Three pumps per file: after the label, after the bar, and after the pause.
    EXPECT_EQ(p.t.front.pumps(), 3 * c.total);
    EXPECT_EQ(progress.PlacedCount, c.total);
    // After the last file the count equals the total, so the value is 6/6 = 100 although the bar
    // never showed it.
    EXPECT_EQ(deploy::ProgressValue(progress), 100.0f);
    EXPECT_TRUE(p.t.front.boxes().empty());
    for (int i = 1; i <= c.total; ++i) {
      EXPECT_EQ(p.machine.ReadFile(kFolder + "\\" + FileName(i)), i % 2 ? "contenido " + FileName(i) : "propio");
    }
  }
}

// A clock that notes each pause in a shared trace.
class TraceClock : public platform::Clock {
 public:
  // Must be set before Sleep is called; calling an empty std::function throws
  // std::bad_function_call.
  std::function<void(int)> on_sleep;
  void Sleep(int milliseconds) override { on_sleep(milliseconds); }
};

TEST(PlaceFile, StepsHappenInTheirOrder) {
  struct Case {
    const char* label;
    std::string file;
    std::size_t boxes;
  };
  // A failed extraction is labelled, shown, counted and paused for like a successful one.
  const Case cases[] = {{"extracted", "f01.dll", 0}, {"not in the archive", "falta.dll", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Placement p(NumberedEntries(1));
    // 3 of 6 already placed: the bar is to show 50, and the count becomes 4 before the pause.
    Progress progress{3, 6};
    std::vector<std::string> trace;
    TraceClock clock;
    // A Context over the TraceClock, so each pause lands in the same trace as the pumps.
    deploy::Context ctx{p.t.ui, clock, p.desktop, kArchive};
    // Names of every control changed so far, in order; the list grows during the call, so each
    // trace entry shows the changes up to that pump.
    auto changed = [&] {
      std::string names;
      for (const auto& change : p.t.front.changes()) names += change.control + ",";
      return names;
    };
    p.t.front.on_pump = [&] { trace.push_back("pump after " + changed()); };
    clock.on_sleep = [&](int ms) {
      trace.push_back("sleep " + std::to_string(ms) + " with " + std::to_string(progress.PlacedCount) + " placed");
    };
    deploy::PlaceFile(ctx, progress, c.file, kFolder, true);
    // The label is set and pumped before the bar; the count rises before the single pause, and one
    // more pump follows it.
    const std::vector<std::string> expected = {
        "pump after LbCopiando,",
        "pump after LbCopiando,Screen,Screen,BarraProgreso,",
        "sleep 1000 with 4 placed",
        "pump after LbCopiando,Screen,Screen,BarraProgreso,",
    };
    EXPECT_EQ(trace, expected);
    EXPECT_EQ(p.t.front.progress_values(), std::vector<float>{50});
    // A missing entry adds two message boxes, yet the trace stays the same.
    EXPECT_EQ(p.t.front.boxes().size(), c.boxes);
  }
}

TEST(ProgressValue, RoundsDownAndRaisesAsTheRuntimeDoes) {
  struct Case {
    std::int16_t placed;
    std::int16_t total;
    float value;
    int error;  // 0 when a value is expected
  };
  // Values are cut down, not rounded: 2/3 gives 66.67 and so 66. Nothing caps them, so 7/6 gives
  // 116. 32767/32767 gives 100, so the product 3276700 is not held in 16 bits. A total of 0 raises
  // 11 unless the count is also 0, which raises 6.
  const Case cases[] = {
      {0, 6, 0, 0},         {1, 6, 16, 0},     {5, 6, 83, 0},     {1, 3, 33, 0},  {2, 3, 66, 0},
      {11, 12, 91, 0},      {6, 6, 100, 0},    {32767, 32767, 100, 0},            {7, 6, 116, 0},
      {1, 0, 0, 11},        {0, 0, 0, 6},      {-3, 0, 0, 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.placed) + "/" + std::to_string(c.total));
    Progress progress{c.placed, c.total};
    if (c.error == 0) {
      EXPECT_EQ(deploy::ProgressValue(progress), c.value);
    } else {
      try {
        deploy::ProgressValue(progress);
        ADD_FAILURE() << "no error raised";
      } catch (const platform::RuntimeError& e) {
        EXPECT_EQ(e.number(), c.error);
      }
    }
  }
}

TEST(PlaceFile, CountersOutOfRangeRaiseBeforeThePause) {
  struct Case {
    std::int16_t placed;
    std::int16_t total;
    int error;
    std::int16_t placed_after;
  };
  const Case cases[] = {
      {7, 6, 380, 7},          // the bar refuses a value above 100
      {1, 0, 11, 1},           // no files announced
      {0, 0, 6, 0},            // 0/0 overflows
      {32767, 32767, 6, 32767},  // the count leaves the 16-bit range after the bar shows 100
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.placed) + "/" + std::to_string(c.total));
    Placement p(NumberedEntries(1));
    Progress progress{c.placed, c.total};
    try {
      deploy::PlaceFile(p.ctx, progress, FileName(1), kFolder, true);
      ADD_FAILURE() << "no error raised";
    } catch (const platform::RuntimeError& e) {
      EXPECT_EQ(e.number(), c.error);
    }
    // The count is unchanged in every case, so it rises only after the bar takes its value; the
    // file is still extracted, so extraction comes before the bar.
    EXPECT_EQ(progress.PlacedCount, c.placed_after);
    EXPECT_TRUE(p.clock.pauses.empty());
    EXPECT_EQ(p.machine.ReadFile(kFolder + "\\" + FileName(1)), "contenido " + FileName(1));
  }
}

TEST(SkipFiles, AddsToTheCountOnly) {
  struct Case {
    std::int16_t placed;
    int n;
    std::int16_t after;
    bool overflow;
  };
  // 32760+7 reaches 32767 exactly and is accepted; 32767+1 raises 6 and leaves the count as it
  // was; n of 0 changes nothing.
  const Case cases[] = {{0, 3, 3, false}, {32760, 7, 32767, false}, {32767, 1, 32767, true}, {5, 0, 5, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.placed) + "+" + std::to_string(c.n));
    Progress progress{c.placed, 12};
    if (c.overflow) {
      try {
        deploy::SkipFiles(progress, c.n);
        ADD_FAILURE() << "no overflow raised";
      } catch (const platform::RuntimeError& e) {
        EXPECT_EQ(e.number(), 6);
      }
    } else {
      deploy::SkipFiles(progress, c.n);
    }
    EXPECT_EQ(progress.PlacedCount, c.after);
    // The total is never touched.
    EXPECT_EQ(progress.FileTotal, 12);
  }
}

TEST(SwapExecutable, ReplacesTheProgramFromItsArchivedCopy) {
  const std::string exe = kFolder + "\\TELMIRA.EXE";
  const std::string archived = kFolder + "\\TELMIRA.EX_";
  struct Case {
    const char* label;
    bool exe_present;
    std::vector<std::string> boxes;
  };
  const Case cases[] = {
      {"program present", true, {}},
      {"program missing", false, {"No se ha podido borrar el fichero\r\n\r\n" + exe}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The archived copy does not start with a program header: the swap writes it.
    Placement p({{"TELMIRA.EX_", std::string("XYZ") + "resto del programa\x01\x02"}});
    // The old program is longer than the new one, so an exact match of the result shows the target
    // was truncated, not overwritten in place.
    if (c.exe_present) p.machine.WriteFile(exe, "programa anterior, mas largo que el nuevo");
    Progress progress{2, 6};
    deploy::SwapExecutable(p.ctx, progress, kFolder, "TELMIRA.EXE");
    EXPECT_EQ(p.machine.ReadFile(exe), std::string("MZ\x90") + "resto del programa\x01\x02");
    EXPECT_FALSE(p.machine.Exists(archived));
    EXPECT_EQ(testkit::HostFolderNames(p.machine.HostPath(kFolder)), std::vector<std::string>{"TELMIRA.EXE"});
    // The swap counts as one placed file: 2 becomes 3, and the bar shows 2/6 = 33 under the
    // archived name's label.
    EXPECT_EQ(progress.PlacedCount, 3);
    EXPECT_EQ(p.t.front.copying_labels(), std::vector<std::string>{"Copiando fichero TELMIRA.EX_"});
    EXPECT_EQ(p.t.front.progress_values(), std::vector<float>{33});
    EXPECT_EQ(p.clock.pauses, std::vector<int>{1000});
    // Without a program to remove, the swap shows the removal message and still places the new
    // one.
    EXPECT_EQ(p.t.front.box_texts(), c.boxes);
    for (const auto& box : p.t.front.boxes()) EXPECT_EQ(box.icon, ui::MsgIcon::None);
  }
}

TEST(SwapExecutable, MissingArchivedCopyRaisesFromTheCopyAfterItsMessages) {
  Placement p(NumberedEntries(1));
  p.machine.WriteFile(kFolder + "\\TELMIRA.EXE", "programa anterior");
  Progress progress{0, 6};
  try {
    deploy::SwapExecutable(p.ctx, progress, kFolder, "TELMIRA.EXE");
    ADD_FAILURE() << "no error raised";
  } catch (const platform::RuntimeError& e) {
    EXPECT_EQ(e.number(), platform::kErrFileNotFound);
  }
  EXPECT_EQ(p.t.front.box_texts(), (std::vector<std::string>{"An error occured while extracting the specified files.",
                                                             "Error al descomprimir el fichero: " + kArchive}));
  // The extraction's two messages come first and the count already rose to 1, so the placement
  // step ran in full before the copy raised file-not-found.
  EXPECT_EQ(progress.PlacedCount, 1);
}

}  // namespace
