// What tests change in the platform's work, in one place: the instants at which a test stops the
// installer, and the few settings a test gives the journal. The product sets none of them.
#pragma once

#include <string>

namespace platform {

// The instants of a StagedFile's life, in order: created (empty), after each Write, flushed (just
// before the rename), renamed (just before the folder is flushed).
enum class StagePoint { Created, Written, Flushed, Renamed };

namespace journal {
// The instants of the journal's work, in order: a change's line on disk, its backup made, the
// change made; each undone line; the journal marked complete, then each backup removed.
enum class Point { Recorded, BackupKept, Changed, Undone, Completed };
}  // namespace journal

struct TestHooks {
  // Told each instant; a test stops the installer at the one it chooses.
  void (*stage_point)(StagePoint point) = nullptr;
  void (*journal_point)(journal::Point point) = nullptr;
  // Every backup kept by a copy, as on a file system without hard links.
  bool copies_for_backups = false;
  // The journals' folder (a Windows path) for tests that change the folder itself, so that tests
  // running beside them keep theirs; empty: the machine's.
  std::string journal_folder;
};

// The hooks in force: tests set their fields and put them back.
TestHooks& Hooks();

namespace journal {
// Leaves the run's journal and backups as a kill would leave them.
void Abandon();
}  // namespace journal

}  // namespace platform
