/*
 * Records the disk changes the platform layer reports under one host folder, and rebuilds the
 * states that folder could be left in by a crash after any prefix of those changes. DiskRecorder
 * hooks platform::Hooks().disk_change and numbers each file. It turns each report into a DiskOp,
 * keeps a live DiskState to resolve later names, and hard-links every file into a store beside the
 * folder. LastingFrom finds the flush that makes each op last. Build replays a prefix with chosen
 * name changes lost and unflushed data kept, dropped or zeroed, and BuildCrashStates keeps the
 * distinct results. ReadDisk and Materialise move states between disk and memory.
 */
#include "kit/posix/crash_states.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <unordered_set>

namespace fs = std::filesystem;

namespace testkit {
namespace {

using Kind = platform::DiskChange::Kind;

constexpr const char* kDosAttrib = "user.DOSATTRIB";

// Reads the attribute without following a link; the result is empty when the attribute is missing,
// unreadable or longer than 64 bytes, since the read then fails.
std::string DosOf(const std::string& path) {
  char text[64];
  const ssize_t n = lgetxattr(path.c_str(), kDosAttrib, text, sizeof text);
  return n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string();
}

// "a/b/c" gives "a/b"; a top-level "c" gives "", which is the recorded folder itself.
std::string ParentOf(const std::string& relative) {
  const std::size_t slash = relative.find_last_of('/');
  return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

// These are the kinds that change which names or folders exist; they last through a flush of the
// folder holding them, not of the file.
bool NameChange(Kind kind) {
  return kind == Kind::Create || kind == Kind::Rename || kind == Kind::Link || kind == Kind::Unlink ||
         kind == Kind::MakeFolder || kind == Kind::RemoveFolder;
}

// "a/b" is inside "a", but "ab" and "a" are not; every path is inside "", the root.
bool Inside(const std::string& path, const std::string& folder) {
  return folder.empty() || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                            path[folder.size()] == '/');
}

// Names whose folder is gone are gone with it, and so are files no name leads to.
void Prune(DiskState& state) {
  // Every ancestor is checked, not only the parent, and the root ("") needs no entry.
  auto reachable = [&state](const std::string& path) {
    for (std::string folder = ParentOf(path); !folder.empty(); folder = ParentOf(folder))
      if (!state.folders.count(folder)) return false;
    return true;
  };
  for (auto it = state.folders.begin(); it != state.folders.end();)
    it = reachable(*it) ? std::next(it) : state.folders.erase(it);
  // These are the file ids still named by a reachable name; a hard-linked file survives while any
  // one of its names does.
  std::set<int> used;
  for (auto it = state.names.begin(); it != state.names.end();) {
    if (reachable(it->first)) {
      used.insert(it->second);
      ++it;
    } else {
      it = state.names.erase(it);
    }
  }
  for (auto it = state.files.begin(); it != state.files.end();) it = used.count(it->first) ? std::next(it) : state.files.erase(it);
}

// Example: "ab" with "xy" written at offset 4 becomes "ab\0\0xy".
void WriteInto(std::string& data, std::uint64_t offset, const std::string& bytes) {
  if (data.size() < offset + bytes.size()) data.resize(offset + bytes.size(), '\0');
  data.replace(offset, bytes.size(), bytes);
}

// Applies one change; `data` says how a change of a file's data is applied (as made, or its
// bytes as zeros), `name` whether a name change is applied at all.
void Apply(DiskState& state, const DiskOp& op, bool name, bool zeros) {
  switch (op.kind) {
    case Kind::Create:
      // With the name lost, the file still gets an entry but no name, and Prune drops it later.
      if (!state.files.count(op.file)) state.files[op.file].mode = op.mode;
      if (name) state.names[op.path] = op.file;
      break;
    case Kind::Write:
      WriteInto(state.files[op.file].data, op.offset, zeros ? std::string(op.bytes.size(), '\0') : op.bytes);
      break;
    case Kind::Attributes:
      state.files[op.file].mode = op.mode;
      state.files[op.file].dos = op.dos;
      break;
    case Kind::Rename:
      if (!name) break;
      // The old name is dropped only while it still names this file, since an earlier or lost
      // change may have left it naming another file or nothing.
      if (auto found = state.names.find(op.path); found != state.names.end() && found->second == op.file)
        state.names.erase(found);
      state.names[op.to] = op.file;
      break;
    case Kind::Link:
      if (name) state.names[op.to] = op.file;
      break;
    case Kind::Unlink:
      if (!name) break;
      if (auto found = state.names.find(op.path); found != state.names.end() && found->second == op.file)
        state.names.erase(found);
      break;
    case Kind::MakeFolder:
      if (name) state.folders.insert(op.path);
      break;
    case Kind::RemoveFolder: {
      if (!name) break;
      // A folder that still holds something here cannot have gone: its removal is lost with
      // what was lost inside it.
      bool empty = true;
      // Only names and folders strictly below op.path count, so a sibling such as "ab" does not
      // keep "a".
      for (const auto& [path, file] : state.names) empty = empty && !Inside(path, op.path);
      for (const auto& folder : state.folders) empty = empty && !Inside(folder, op.path);
      if (empty) state.folders.erase(op.path);
      break;
    }
    case Kind::Flush:
    case Kind::FlushFolder:
      break;
  }
}

// For each change, the first later change that makes it last (ops.size() when none does).
std::vector<std::size_t> LastingFrom(const std::vector<DiskOp>& ops) {
  std::vector<std::size_t> lasting(ops.size(), ops.size());
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const DiskOp& op = ops[i];
    if (op.kind == Kind::Flush || op.kind == Kind::FlushFolder) continue;
    if (NameChange(op.kind)) {
      // A rename or link touches two folders and lasts only once both have been flushed, hence the
      // max; a folder with no later flush gives ops.size(), which never lasts.
      std::set<std::string> folders{ParentOf(op.path)};
      if (op.kind == Kind::Rename || op.kind == Kind::Link) folders.insert(ParentOf(op.to));
      std::size_t when = 0;
      for (const auto& folder : folders) {
        std::size_t j = i + 1;
        while (j < ops.size() && !(ops[j].kind == Kind::FlushFolder && ops[j].path == folder)) ++j;
        when = std::max(when, j);
      }
      if (op.kind == Kind::Create)  // a new file's own name lasts with the file's flush
        for (std::size_t j = i + 1; j < when; ++j)
          if (ops[j].kind == Kind::Flush && ops[j].file == op.file) {
            when = j;
            break;
          }
      // Example: 0 create a/x as file 1, 1 write file 1, 2 flush file 1, 3 flush folder a. The
      // create and the write get 2; both flushes get 4.
      lasting[i] = when;
    } else {
      // Only a Flush of the same file id counts; flushes of other files do not.
      std::size_t j = i + 1;
      while (j < ops.size() && !(ops[j].kind == Kind::Flush && ops[j].file == op.file)) ++j;
      lasting[i] = j;
    }
  }
  return lasting;
}

// Treatment of data and attribute changes not yet lasting at the cut: applied, left out, or, for
// writes only, applied as zero bytes.
enum class Data { AsMade, CutBack, Zeros };

// Replays ops[0, point) over a copy of initial. A name change is applied unless its index is in
// lost, whether or not it has lasted; other changes follow lasting and data.
DiskState Build(const DiskState& initial, const std::vector<DiskOp>& ops, const std::vector<std::size_t>& lasting,
                std::size_t point, const std::set<std::size_t>& lost, Data data) {
  DiskState state = initial;
  for (std::size_t i = 0; i < point; ++i) {
    const DiskOp& op = ops[i];
    const bool lasts = lasting[i] < point;
    if (NameChange(op.kind)) {
      Apply(state, op, !lost.count(i), false);
    } else if (lasts || data == Data::AsMade) {
      Apply(state, op, true, false);
    } else if (data == Data::Zeros && op.kind == Kind::Write) {
      Apply(state, op, true, true);
    }
  }
  // Drops names left under removed or never-made folders, and files whose every name was lost.
  Prune(state);
  return state;
}

DiskRecorder* current = nullptr;

// Installed as the platform's disk_change hook; reports arriving while no recorder is set are
// ignored.
void Told(const platform::DiskChange& change) {
  if (current) current->Take(change);
}

}  // namespace

// Two states give the same text exactly when they hold the same folders, names, links and
// contents, whatever their file ids. Files are numbered by the order of their first name, and only
// that first line shows mode (octal), DOS text and size:data. The size keeps data holding newlines
// unambiguous. Example: names a and b of one file holding "hi" give "F a #0 644 [] 2:hi" and "F b
// #0".
std::string DiskState::Canonical() const {
  std::map<int, std::size_t> order;
  std::ostringstream out;
  for (const auto& folder : folders) out << "D " << folder << "\n";
  for (const auto& [name, file] : names) {
    const auto [it, first] = order.emplace(file, order.size());
    out << "F " << name << " #" << it->second;
    if (first) {
      const File& f = files.at(file);
      out << " " << std::oct << f.mode << std::dec << " [" << f.dos << "] " << f.data.size() << ":" << f.data;
    }
    out << "\n";
  }
  return out.str();
}

const DiskState::File* DiskState::Find(const std::string& relative) const {
  auto found = names.find(relative);
  return found == names.end() ? nullptr : &files.at(found->second);
}

// Hard links of one file, matched by device and inode, share an id; ids are numbered 0, 1, ... in
// the order met, and only the first name's bytes are read.
DiskState ReadDisk(const std::string& host_root) {
  DiskState state;
  std::map<std::pair<std::uint64_t, std::uint64_t>, int> seen;
  for (const auto& item : fs::recursive_directory_iterator(host_root)) {
    const std::string relative = fs::relative(item.path(), host_root).generic_string();
    struct stat st;
    if (lstat(item.path().c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      state.folders.insert(relative);
      continue;
    }
    // Symbolic links and special files cannot be held in a DiskState, so they end the read.
    if (!S_ISREG(st.st_mode)) throw std::runtime_error("not a file or folder: " + item.path().string());
    const auto key = std::make_pair(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino));
    auto [it, fresh] = seen.emplace(key, static_cast<int>(seen.size()));
    state.names[relative] = it->second;
    if (!fresh) continue;
    DiskState::File& file = state.files[it->second];
    std::ifstream in(item.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    file.data = bytes.str();
    file.mode = st.st_mode & 07777;
    file.dos = DosOf(item.path());
  }
  return state;
}

void Materialise(const DiskState& state, const std::string& host_root) {
  // Empties host_root but keeps the folder itself. The sorted set then creates each parent before
  // its children, as create_directory needs.
  for (const auto& item : fs::directory_iterator(host_root)) fs::remove_all(item.path());
  for (const auto& folder : state.folders) fs::create_directory(fs::path(host_root) / folder);
  std::map<int, std::string> placed;
  for (const auto& [name, id] : state.names) {
    const std::string path = (fs::path(host_root) / name).string();
    // A later name of an already placed file becomes a hard link to its first path, so links in
    // the state are links on disk.
    if (auto found = placed.find(id); found != placed.end()) {
      if (link(found->second.c_str(), path.c_str()) != 0) throw std::runtime_error("cannot link " + path);
      continue;
    }
    const DiskState::File& file = state.files.at(id);
    // A kept file is written in place, so that it stays the file the journal names.
    const std::string source = state.store.empty() ? path : state.store + "/" + std::to_string(id);
    {
      std::ofstream out(source, std::ios::binary | std::ios::trunc);
      out << file.data;
      if (!out) throw std::runtime_error("cannot write " + source);
    }
    if (file.dos.empty()) lremovexattr(source.c_str(), kDosAttrib);
    else if (lsetxattr(source.c_str(), kDosAttrib, file.dos.data(), file.dos.size(), 0) != 0)
      throw std::runtime_error("cannot set the attributes of " + source);
    // The mode is set after writing, so a read-only mode cannot block the write above.
    chmod(source.c_str(), file.mode);
    if (source != path && link(source.c_str(), path.c_str()) != 0) throw std::runtime_error("cannot link " + path);
    placed[id] = path;
  }
}

std::string DiskOp::Describe() const {
  static const char* const kNames[] = {"create",  "write",  "attributes", "flush",      "flush folder",
                                       "rename",  "link",   "unlink",     "make folder", "remove folder"};
  // kNames is indexed by the Kind's numeric value, so its order must follow the enum's.
  std::string text = kNames[static_cast<int>(kind)];
  if (!path.empty() || kind == Kind::FlushFolder) text += " " + path;
  if (!to.empty()) text += " -> " + to;
  if (kind == Kind::Write) text += " @" + std::to_string(offset) + "+" + std::to_string(bytes.size());
  if (file >= 0 && path.empty()) text += " file#" + std::to_string(file);
  return text;
}

DiskRecorder::DiskRecorder(const std::string& host_root) : root_(fs::canonical(host_root).string()) {
  if (current) throw std::logic_error("one DiskRecorder at a time");
  // Beside the folder, on the same file system, so that a file can be kept by a link.
  std::string pattern = root_ + "-kept-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a store beside " + root_);
  store_ = pattern;
  initial_ = ReadDisk(root_);
  initial_.store = store_;
  live_ = initial_;
  // The files on disk now, by their inode, for changes told through an open file.
  for (const auto& [name, id] : initial_.names) {
    const std::string path = root_ + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    if (by_inode_.emplace(std::make_pair(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)), id).second)
      Keep(path, id);
    next_file_ = std::max(next_file_, id + 1);
  }
  // current is set before the hook is installed, so the first reported change already finds this
  // recorder.
  current = this;
  recording_ = true;
  platform::Hooks().disk_change = Told;
}

DiskRecorder::~DiskRecorder() {
  Stop();
  std::error_code ignored;
  fs::remove_all(store_, ignored);
}

// The link in the store keeps the inode alive after the program removes or replaces its names, and
// Materialise rewrites it through that path. A failure is noted in problems_ rather than thrown.
void DiskRecorder::Keep(const std::string& host_path, int file) {
  const std::string kept = store_ + "/" + std::to_string(file);
  if (link(host_path.c_str(), kept.c_str()) != 0) problems_.push_back("cannot keep " + host_path);
}

void DiskRecorder::Stop() {
  if (!recording_) return;
  recording_ = false;
  platform::Hooks().disk_change = nullptr;
  current = nullptr;
}

// With root_ "/t/r": "/t/r/a/b" gives "a/b"; "/t/r" gives "" with inside true; "/t/rx" gives ""
// with inside false.
std::string DiskRecorder::Relative(const std::string& host_path, bool& inside) const {
  inside = host_path.size() > root_.size() && host_path.compare(0, root_.size(), root_) == 0 && host_path[root_.size()] == '/';
  if (host_path == root_) {
    inside = true;
    return {};
  }
  return inside ? host_path.substr(root_.size() + 1) : std::string();
}

// With a handle, the file is found by device and inode only, giving -1 when unknown. Without one,
// the name is looked up in live_, which reflects the renames made so far.
int DiskRecorder::FileOf(std::intptr_t handle, const std::string& relative) {
  if (handle >= 0) {
    struct stat st;
    if (fstat(static_cast<int>(handle), &st) == 0) {
      auto found = by_inode_.find({static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)});
      if (found != by_inode_.end()) return found->second;
    }
    return -1;
  }
  auto found = live_.names.find(relative);
  return found == live_.names.end() ? -1 : found->second;
}

void DiskRecorder::Take(const platform::DiskChange& change) {
  bool inside = false;
  std::string path = Relative(change.path, inside);
  std::string host = change.path;
  // A change told only through an open file: where that file lies.
  if (change.path.empty() && change.handle >= 0) {
    inside = false;
    struct stat st;
    if (fstat(static_cast<int>(change.handle), &st) == 0)
      inside = by_inode_.count({static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}) > 0;
  }
  if (!inside) return;
  DiskOp op;
  op.kind = change.kind;
  op.path = path;
  bool to_inside = true;
  if (!change.to.empty()) op.to = Relative(change.to, to_inside);
  // A rename or link whose target leaves root_ would move a name the states cannot hold, so it is
  // noted in problems_ and not recorded.
  if (!to_inside) {
    problems_.push_back("a name moved out of the recorded folder: " + change.path + " -> " + change.to);
    return;
  }
  switch (change.kind) {
    case Kind::Create: {
      struct stat st;
      if (fstat(static_cast<int>(change.handle), &st) != 0) {
        problems_.push_back("a created file that cannot be read: " + host);
        return;
      }
      op.file = next_file_++;
      op.mode = st.st_mode & 07777;
      by_inode_[{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}] = op.file;
      Keep(host, op.file);
      break;
    }
    case Kind::Write:
    case Kind::Attributes:
    case Kind::Flush:
    case Kind::Rename:
    case Kind::Link:
    case Kind::Unlink:
      op.file = FileOf(change.handle, path);
      if (op.file < 0) {
        problems_.push_back("a change to a file never seen: " + op.Describe());
        return;
      }
      if (change.kind == Kind::Write) {
        op.offset = change.offset;
        op.bytes = std::string(change.bytes);
      }
      // Attributes are read from the file as it is after the change, not carried in the report.
      if (change.kind == Kind::Attributes) {
        struct stat st;
        const bool read = change.handle >= 0 ? fstat(static_cast<int>(change.handle), &st) == 0
                                             : lstat(host.c_str(), &st) == 0;
        if (!read) {
          problems_.push_back("attributes that cannot be read: " + op.Describe());
          return;
        }
        op.mode = st.st_mode & 07777;
        if (change.handle >= 0) {
          char text[64];
          const ssize_t n = fgetxattr(static_cast<int>(change.handle), kDosAttrib, text, sizeof text);
          op.dos = n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string();
        } else {
          op.dos = DosOf(host);
        }
      }
      break;
    case Kind::FlushFolder:
    case Kind::MakeFolder:
    case Kind::RemoveFolder:
      break;
  }
  // Applying to live_ at once keeps FileOf's name lookups in step with later renames and unlinks.
  Apply(live_, op, true, false);
  ops_.push_back(std::move(op));
}

DiskState StateAfter(const DiskState& initial, const std::vector<DiskOp>& ops, std::size_t point) {
  const std::vector<std::size_t> lasting = LastingFrom(ops);
  return Build(initial, ops, lasting, point, {}, Data::AsMade);
}

// Covers every cut point from 0 through ops.size(). built counts every state made, while distinct
// keeps the first state of each Canonical text, labelled with its point and last change.
CrashStates BuildCrashStates(const DiskState& initial, const std::vector<DiskOp>& ops) {
  const std::vector<std::size_t> lasting = LastingFrom(ops);
  CrashStates result;
  std::unordered_set<std::size_t> seen;
  auto add = [&](std::size_t point, const std::string& what, DiskState state) {
    ++result.built;
    // States are compared by the hash of their Canonical text; a repeat is counted but not kept.
    if (!seen.insert(std::hash<std::string>{}(state.Canonical())).second) return;
    std::string label = "cut after " + std::to_string(point) + " changes";
    if (point > 0) label += " (last: " + ops[point - 1].Describe() + ")";
    result.distinct.push_back({point, label + ": " + what, std::move(state)});
  };
  for (std::size_t point = 0; point <= ops.size(); ++point) {
    std::set<std::size_t> fleeting;  // name changes that do not last yet
    for (std::size_t i = 0; i < point; ++i)
      if (NameChange(ops[i].kind) && lasting[i] >= point) fleeting.insert(i);
    add(point, "every change made", Build(initial, ops, lasting, point, {}, Data::AsMade));
    add(point, "only what lasts", Build(initial, ops, lasting, point, fleeting, Data::CutBack));
    add(point, "unflushed data cut back", Build(initial, ops, lasting, point, {}, Data::CutBack));
    add(point, "unflushed data as zeros", Build(initial, ops, lasting, point, {}, Data::Zeros));
    // Each fleeting name change is also lost on its own, with all data as made; other combinations
    // of lost changes are not tried.
    for (std::size_t i : fleeting)
      add(point, "lost: " + ops[i].Describe(), Build(initial, ops, lasting, point, {i}, Data::AsMade));
  }
  return result;
}

}  // namespace testkit
