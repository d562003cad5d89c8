/*
 * Puts a recording program in the place of the command interpreter and of started programs, so a
 * test can see what the code under test started and decide how each run ends. The constructor
 * makes a record folder, writes the behaviour list into it, makes the recording program the
 * platform's command interpreter, and adds the folder's variable to both the started programs'
 * environment and the test's own. The destructor stops recorded processes that still run and
 * undoes each of these steps. SetBehaviour adds to the list and rewrites it; Invocations reads
 * back the log that the recording program appends to.
 */
#include "kit/fake_wine.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "kit/eventually.h"
#include "kit/host.h"
#include "kit/win32/recorder_path.h"
#include "platform/process.h"
#include "platform/win32/native.h"

namespace testkit {
namespace {

constexpr const char* kRecordVariable = "PRUEBA_REGISTRO_ARRANQUES";

// Names are upper-cased to match the recording program, which upper-cases its own program name
// before it looks it up in the list.
std::string AsciiUpper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

FakeWine::FakeWine() {
  folder_ = MakeTempFolder("registro");
  script_ = RecorderPath();
  // The check comes before any global setting changes, so a failed constructor leaves nothing to
  // undo; its destructor never runs.
  if (!std::filesystem::exists(script_)) throw std::runtime_error("no recording program at " + script_);
  log_ = folder_ + "\\arranques.txt";
  WriteScript();
  // Saved before it is overwritten, so the destructor restores the earlier value, or removes the
  // variable when it was unset.
  saved_record_ = GetEnvVariable(kRecordVariable);
  platform::SetCommandInterpreterForTests(script_);
  // Started programs get the machine's environment, not the test's: the record folder is added.
  platform::SetProgramVariablesForTests({std::string(kRecordVariable) + "=" + folder_});
  SetEnvVariable(kRecordVariable, folder_);
}

FakeWine::~FakeWine() {
  // Records are read before the folder is removed, so no recorded program still running outlives
  // the test.
  for (const auto& invocation : Invocations()) {
    if (ProcessRuns(invocation.pid)) StopProcess(invocation.pid);
  }
  platform::SetCommandInterpreterForTests("");
  platform::SetProgramVariablesForTests({});
  SetEnvVariable(kRecordVariable, saved_record_);
  // Removal errors are ignored because a destructor must not throw.
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(std::u8string(folder_.begin(), folder_.end())), ignored);
}

void FakeWine::SetBehaviour(const std::string& name, ProgramBehaviour behaviour) {
  // Appended, not replaced: a second call for the same name adds a later line, and the recording
  // program takes the last line that matches.
  behaviours_.emplace_back(AsciiUpper(name), behaviour);
  WriteScript();
}

// The behaviour list, replaced in one step so that a program starting meanwhile reads a whole one.
void FakeWine::WriteScript() const {
  std::string text;
  for (const auto& [name, behaviour] : behaviours_)
    text += name + "\t" + std::to_string(behaviour.seconds) + "\t" + std::to_string(behaviour.exit_code) + "\n";
  const std::string list = folder_ + "\\comportamientos.txt";
  const std::string staged = list + ".new";
  {
    std::ofstream out(std::filesystem::path(std::u8string(staged.begin(), staged.end())), std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + staged);
  }
  // The rename replaces the list in one step; writing the list in place could let a starting
  // program read half a list.
  if (!MoveFileExA(staged.c_str(), list.c_str(), MOVEFILE_REPLACE_EXISTING))
    throw std::runtime_error("cannot replace " + list);
}

std::string FakeWine::ProgramBytes() const { return Slurp(script_); }

bool FakeWine::AnyFileStarts() { return false; }

std::vector<Invocation> FakeWine::Invocations() const {
  // Slurp gives an empty string while the log does not exist yet, that is, before any program has
  // started.
  std::vector<Invocation> records = ParseInvocationLog(Slurp(log_));
  // The recording program writes the arguments in the machine's ANSI code page.
  for (Invocation& record : records) {
    for (std::string& arg : record.args) arg = platform::win32::FromAnsi(arg);
  }
  return records;
}

bool FakeWine::WaitForInvocations(std::size_t n, std::chrono::milliseconds max_wait) const {
  // Polls every 10 ms and rereads the whole log each time, until there are at least n records or
  // max_wait has passed.
  return Eventually([&] { return Invocations().size() >= n; }, max_wait, std::chrono::milliseconds(10));
}

}  // namespace testkit
