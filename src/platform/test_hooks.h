// What tests change in the platform's work, in one place: the instants at which a test stops the
// installer, and the few settings a test gives the journal. The product sets none of them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The instants of a StagedFile's life, in order: created (empty), after each Write, flushed (just
// before the rename), renamed (just before the folder is flushed).
enum class StagePoint { Created, Written, Flushed, Renamed };

namespace journal {
// The instants of the journal's work, in order: a change's line on disk, its backup made, the
// change made; each undone line; the journal marked complete, then each backup removed.
enum class Point { Recorded, BackupKept, Changed, Undone, Completed };
}  // namespace journal

// A change the Linux host's file table makes to the disk, told as it is made, for the test kit's
// crash-state explorer: every primitive that writes, names or flushes.
struct DiskChange {
  enum class Kind {
    Create,        // path: a new empty file, open as `handle`
    Write,         // bytes written into `handle` at `offset`
    Attributes,    // the mode or Wine's DOSATTRIB of `path` (or of `handle`) changed
    Flush,         // the file `handle` (or `path`) flushed
    FlushFolder,   // the folder `path` flushed
    Rename,        // path moved over `to`
    Link,          // `to` made a second name of path
    Unlink,        // path's name removed
    MakeFolder,    // path made
    RemoveFolder,  // path removed
  };
  Kind kind;
  std::string path;
  std::string to;
  std::intptr_t handle = -1;
  std::uint64_t offset = 0;
  std::string_view bytes;
};

struct TestHooks {
  // Told each instant; a test stops the installer at the one it chooses.
  void (*stage_point)(StagePoint point) = nullptr;
  void (*journal_point)(journal::Point point) = nullptr;
  // Every backup kept by a copy, as on a file system without hard links.
  bool copies_for_backups = false;
  // Told each change the Linux host makes to the disk, after it was made.
  void (*disk_change)(const DiskChange& change) = nullptr;
  // The journals' folder (a Windows path) for tests that change the folder itself, so that tests
  // running beside them keep theirs; empty: the machine's.
  std::string journal_folder;
};

// The hooks in force: tests set their fields and put them back.
TestHooks& Hooks();

// Tells disk_change, when a test set it.
inline void TellDiskChange(const DiskChange& change) {
  if (Hooks().disk_change) Hooks().disk_change(change);
}
inline bool DiskChangesTold() { return Hooks().disk_change != nullptr; }

namespace journal {
// Leaves the run's journal and backups as a kill would leave them.
void Abandon();
}  // namespace journal

}  // namespace platform
