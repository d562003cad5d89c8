// The journal's line format and names: what a journal file holds on disk, written by this run
// and read back from any earlier one (journals of older installers included).
//
// A journal is a text file of lines "kind TAB flag TAB detail TAB path", flushed one by one. The
// first names the product folder (path) and the installer's folder (detail); then one line per
// Record below. Line numbers count the lines from Kept to CustomerData, from 0. "FIN" marks the
// install complete. A line cut short by a power cut has no line end and is not read.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform::journal_format {

// The kinds of line, with the letter each is written as.
enum class Record : char {
  Root = 'R',           // another folder the run may write in (a package's fixed folder)
  Kept = 'K',           // a file's old content is kept in the backup named in detail (beside the path)
  Created = 'N',        // a file is created where there was none
  Attributes = 'A',     // a file's attributes change; detail holds the old ones
  Shared = 'S',         // a file in the system or common-files folder changes: it stays
  MadeFolder = 'M',     // a folder is created
  RemovedFolder = 'F',  // a folder is removed
  WritingIn = 'W',      // the install writes staged files in a folder (its leftovers are cleared after an undo)
  Program = 'P',        // a program is started (a fact)
  NotStarted = 'Q',     // ... and did not start after all
  CustomerData = 'D',   // the customer's data changed (detail: made, removed, changed): a fact that stays
  Identity = 'I',       // (flag = the number of a Kept or Created line) what identifies the file the
                        // install left there and, after a bar, its backup (written unflushed: the
                        // next line flushes it)
  Undone = 'U',         // (flag = the number of a line) the undo is done with that line
};

// The first line's kind: this version's, and the older one (no installer folder) still read.
inline constexpr std::string_view kHeader = "INSTALAR-DIARIO 2";
inline constexpr std::string_view kOldHeader = "INSTALAR-DIARIO 1";
inline constexpr std::string_view kComplete = "FIN";

// Journal files end so; a journal set aside because it could not be read ends otherwise.
inline constexpr std::string_view kJournalEnding = ".diario";
inline constexpr std::string_view kUnreadableEnding = ".ilegible";
// The installer's folder in the machine's (and formerly each user's) application data.
inline constexpr std::string_view kFolderName = "Instalar";

// One line, with its line end.
std::string Line(Record kind, const std::string& flag, const std::string& detail, const std::string& path);
std::string HeaderLine(const std::string& installer_folder, const std::string& product_folder);
std::string CompleteLine();

// One journal file per product folder: its name comes from the folder's name in any letter case;
// `attempt` gives the next names, for a name another running installer holds.
std::string JournalName(const std::string& product_folder, int attempt);

// A numbered line as read back.
struct Entry {
  Record kind = Record::Created;
  std::string flag, detail, path;
  std::string identity, backup_identity;  // from its Identity line, when there is one
  bool identified = false;
};

struct Parsed {
  bool valid = false;    // every whole line was read
  std::string problem;   // else what could not be read
  bool complete = false;
  std::string product_folder, installer_folder;
  std::vector<std::string> roots;  // upper case
  std::vector<Entry> entries;
  std::set<std::size_t> undone;
};

// Reads a journal's text as input that may be damaged: any line it cannot read makes it invalid.
Parsed Parse(const std::string& text);

// Paths as the journal compares them: upper case, no trailing backslash but a root's.
std::string Upper(const std::string& windows_path);
// True when `upper_path` lies inside `upper_folder` (or is it, with `or_itself`).
bool Inside(const std::string& upper_path, const std::string& upper_folder, bool or_itself);
// A full path from a drive letter ("C:\...").
bool IsAbsolute(const std::string& windows_path);
// The folder of a Windows path.
std::string FolderOf(const std::string& windows_path);

}  // namespace platform::journal_format
