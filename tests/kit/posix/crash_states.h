// The crash-state explorer: what a power cut may leave on disk at any instant of a run, under this
// persistence model (the one the installer promises to survive):
//
// - a file's data (its bytes and its attributes) lasts once a flush of that file returns;
// - a name change (a file created, renamed, linked or removed, a folder made or removed) lasts
//   once a flush of its folder returns, or, for a new file's own name, once the file's flush
//   returns;
// - anything that does not last yet may be lost, alone or with others, and a file's unflushed
//   bytes may read as cut back to what was last flushed or as zeros.
//
// A DiskRecorder takes what lies under a host folder as it is (all of it lasting) and records
// every change the Linux host's file table tells (test_hooks.h: DiskChange) under it. CrashStates
// builds, for every cut between two changes, the states the model allows: every change made
// (a kill), only the lasting ones, unflushed data cut back, unflushed data as zeros, and each
// name change that does not last yet lost on its own. Materialise puts a state on disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/test_hooks.h"

namespace testkit {

// The disk below a folder: folders and file names by their path relative to it ('/' between
// levels), and the files themselves (a file with two names is one file).
struct DiskState {
  struct File {
    std::string data;
    unsigned mode = 0644;
    std::string dos;  // Wine's DOSATTRIB, empty when absent
  };
  std::set<std::string> folders;
  std::map<std::string, int> names;  // file name -> file
  std::map<int, File> files;
  // Where each file of a recorded run is kept under its number, so that it keeps its identity
  // (its inode) in every state, as the journal recorded it; empty: files are made anew.
  std::string store;

  // The files (content, mode, attributes) by name, with which names share a file: equal for two
  // states that hold the same on disk.
  std::string Canonical() const;
  // The content of a file by its relative path; nullptr when there is none.
  const File* Find(const std::string& relative) const;
};

// What lies under a host folder now.
DiskState ReadDisk(const std::string& host_root);
// Makes the host folder hold exactly the state (files of a store are that store's, their content
// and attributes made the state's).
void Materialise(const DiskState& state, const std::string& host_root);

// One change as recorded, on the files of the recorder's state.
struct DiskOp {
  platform::DiskChange::Kind kind;
  std::string path, to;  // relative
  int file = -1;
  std::uint64_t offset = 0;
  std::string bytes;
  unsigned mode = 0;  // Create, Attributes: the file's mode after
  std::string dos;    // Attributes: its DOSATTRIB after
  std::string Describe() const;
};

class DiskRecorder {
 public:
  // Records from now on (one recorder at a time); every file seen is kept in a store beside the
  // folder while the recorder lives.
  explicit DiskRecorder(const std::string& host_root);
  ~DiskRecorder();
  DiskRecorder(const DiskRecorder&) = delete;
  DiskRecorder& operator=(const DiskRecorder&) = delete;
  void Stop();

  const DiskState& initial() const { return initial_; }
  const std::vector<DiskOp>& ops() const { return ops_; }
  // The state after every recorded change: what is on disk, when nothing went unrecorded.
  const DiskState& live() const { return live_; }
  // Changes told under the folder that the recorder could not follow (a name it never saw).
  const std::vector<std::string>& problems() const { return problems_; }

  void Take(const platform::DiskChange& change);

 private:
  int FileOf(std::intptr_t handle, const std::string& path);
  std::string Relative(const std::string& host_path, bool& inside) const;

  void Keep(const std::string& host_path, int file);

  std::string root_;
  std::string store_;
  DiskState initial_, live_;
  std::vector<DiskOp> ops_;
  std::map<std::pair<std::uint64_t, std::uint64_t>, int> by_inode_;
  int next_file_ = 0;
  std::vector<std::string> problems_;
  bool recording_ = false;
};

struct CrashState {
  std::size_t point = 0;  // the changes made before the cut
  std::string label;      // the cut and what was lost
  DiskState state;
};

struct CrashStates {
  std::size_t built = 0;             // states built, duplicates included
  std::vector<CrashState> distinct;  // each state once, in the order first built
};

// Every crash state the model allows for every cut of a recorded run (from `initial` through
// `ops`), each distinct state once.
CrashStates BuildCrashStates(const DiskState& initial, const std::vector<DiskOp>& ops);

// The state every change of ops[0, point) leads to (a kill there).
DiskState StateAfter(const DiskState& initial, const std::vector<DiskOp>& ops, std::size_t point);

}  // namespace testkit
