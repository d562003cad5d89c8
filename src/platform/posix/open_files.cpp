#include "platform/posix/open_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix/resolve.h"

namespace platform::posix {
namespace {

bool IsProcessId(const char* name) {
  if (*name == '\0') return false;
  for (const char* c = name; *c; ++c)
    if (*c < '0' || *c > '9') return false;
  return true;
}

bool Same(const std::string& link, dev_t device, ino_t inode) {
  struct stat st;
  return stat(link.c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode;
}

bool OpensIt(const std::string& process, dev_t device, ino_t inode) {
  const std::string fd_folder = process + "/fd";
  DirHandle fds(opendir(fd_folder.c_str()));
  if (!fds) return false;
  while (const dirent* entry = readdir(fds.get())) {
    if (entry->d_name[0] == '.') continue;
    if (Same(fd_folder + "/" + entry->d_name, device, inode)) return true;
  }
  return false;
}

// A program that runs a file, or has loaded it, need not keep it open: the map list still
// shows it. Each line reads "start-end perms offset major:minor inode path".
bool MapsIt(const std::string& process, dev_t device, ino_t inode) {
  const std::string maps = process + "/maps";
  FILE* file = std::fopen(maps.c_str(), "re");
  if (!file) return false;
  bool found = false;
  char line[4096];
  while (!found && std::fgets(line, sizeof line, file)) {
    unsigned major_number = 0, minor_number = 0;
    std::uintmax_t number = 0;
    if (std::sscanf(line, "%*s %*s %*s %x:%x %ju", &major_number, &minor_number, &number) != 3) continue;
    found = number == inode && makedev(major_number, minor_number) == device;
    // Lines longer than the buffer continue on the next read; skip their rest.
    while (!std::strchr(line, '\n') && std::fgets(line, sizeof line, file)) {
    }
  }
  std::fclose(file);
  return found;
}

bool Holds(const std::string& process, dev_t device, ino_t inode) {
  return Same(process + "/exe", device, inode) || OpensIt(process, device, inode) || MapsIt(process, device, inode);
}

// Calls `found` with each other process that holds the file until it returns false.
template <typename Found>
void EachHolder(dev_t device, ino_t inode, Found found) {
  DirHandle processes(opendir("/proc"));
  if (!processes) return;
  const std::string self = std::to_string(getpid());
  while (const dirent* entry = readdir(processes.get())) {
    if (!IsProcessId(entry->d_name) || self == entry->d_name) continue;
    const std::string process = std::string("/proc/") + entry->d_name;
    if (Holds(process, device, inode) && !found(process)) return;
  }
}

// Wine shows a Windows program's process with that program's Windows path as its first
// argument; the name is what follows the last separator of either kind.
std::string ProgramName(const std::string& process) {
  std::string first;
  if (FILE* file = std::fopen((process + "/cmdline").c_str(), "re")) {
    for (int c; (c = std::fgetc(file)) != EOF && c != '\0';) first += static_cast<char>(c);
    std::fclose(file);
  }
  const std::size_t separator = first.find_last_of("\\/");
  if (separator != std::string::npos) first.erase(0, separator + 1);
  return first;
}

}  // namespace

bool HeldByAnotherProcess(dev_t device, ino_t inode) {
  bool held = false;
  EachHolder(device, inode, [&](const std::string&) { return !(held = true); });
  return held;
}

std::vector<std::string> ProgramsHolding(dev_t device, ino_t inode) {
  std::vector<std::string> names;
  EachHolder(device, inode, [&](const std::string& process) {
    const std::string name = ProgramName(process);
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    return true;
  });
  return names;
}

}  // namespace platform::posix
