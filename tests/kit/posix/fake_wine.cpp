#include "kit/fake_wine.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "kit/eventually.h"

namespace testkit {
namespace {

std::string ShellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string AsciiUpper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// True while pid is a live process running this loader script (not a zombie, not a reused pid).
bool RunsScript(int pid, const std::string& script) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::string cmdline;
  try {
    cmdline.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    return false;  // the process ended while its command line was read
  }
  return cmdline.find(script + '\0') != std::string::npos;
}

}  // namespace

FakeWine::FakeWine() {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/fakewine-XXXXXX";
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed for " + templ);
  folder_ = templ;
  script_ = folder_ + "/wine";
  log_ = folder_ + "/invocations.log";
  std::ofstream(log_).close();
  WriteScript();
  if (const char* wine = std::getenv("WINE")) saved_wine_ = wine;
  setenv("WINE", script_.c_str(), 1);
}

FakeWine::~FakeWine() {
  for (const auto& invocation : Invocations()) {
    if (RunsScript(invocation.pid, script_)) kill(invocation.pid, SIGTERM);
  }
  if (saved_wine_) {
    setenv("WINE", saved_wine_->c_str(), 1);
  } else {
    unsetenv("WINE");
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void FakeWine::SetBehaviour(const std::string& name, ProgramBehaviour behaviour) {
  behaviours_.emplace_back(AsciiUpper(name), behaviour);
  WriteScript();
}

// One line per start in the log's format (no show mode or settings under Wine). The stand-in
// holds nothing of the test's input and output, and a program with a running time sleeps in
// short steps: whatever ends it, nothing of it outlives it by more than a step.
void FakeWine::WriteScript() const {
  std::ostringstream script;
  script << "#!/bin/sh\n"
         << "exec </dev/null >/dev/null 2>&1\n"
         // Wine's cmd is given a batch file's name from its folder: the record names the file
         // by its whole Windows path, as the machine's drive C: (or Z:) reaches that folder (a
         // whole path given as the command is taken as it stands).
         << "whole=\n"
         << "if [ \"$1\" = cmd ] && [ $# -ge 2 ]; then\n"
         << "  for a in \"$@\"; do name=$a; done\n"
         << "  here=$(pwd -P)\n"
         << "  drive=$(cd \"${WINEPREFIX:-$HOME/.wine}/drive_c\" 2>/dev/null && pwd -P)\n"
         << "  case \"$here\" in \"$drive\"|\"$drive\"/*) here=\"C:${here#\"$drive\"}\" ;; *) here=\"Z:$here\" ;; esac\n"
         // As Wine and its cmd read the command: Wine quotes an argument only when it holds a
         // blank, and cmd ends the command at an unquoted '&'.
         << "  case \"$name\" in *\" \"*) ;; *) name=${name%%&*} ;; esac\n"
         << "  case \"$name\" in [A-Za-z]:\\\\*) whole=$name ;;\n"
         << "    *) whole=$(printf '%s\\\\%s' \"$here\" \"$name\" | tr / '\\\\') ;; esac\n"
         << "  shift\n"
         << "  options=\n"
         << "  while [ $# -gt 1 ]; do options=\"$options\t$1\"; shift; done\n"
         << "  line=\"$$\t-1\t\tcmd$options\t$whole\"\n"
         << "else\n"
         << "  line=\"$$\t-1\t\"\n"
         << "  for a in \"$@\"; do line=\"$line\t$a\"; done\n"
         << "fi\n"
         << "if [ -n \"${whole:-}\" ]; then set -- \"$whole\"; fi\n"
         << "printf '%s\\n' \"$line\" >> " << ShellQuoted(log_) << "\n"
         << "last=\n"
         << "for a in \"$@\"; do last=$a; done\n"
         << "name=${last##*\\\\}\n"
         << "name=${name##*/}\n"
         << "name=$(printf '%s' \"$name\" | tr '[:lower:]' '[:upper:]')\n"
         << "tenths=0\n"
         << "code=0\n"
         << "case \"$name\" in\n";
  // Later settings for the same name win: list them first.
  for (auto it = behaviours_.rbegin(); it != behaviours_.rend(); ++it) {
    script << "  " << ShellQuoted(it->first) << ") tenths=" << std::lround(it->second.seconds * 10)
           << "; code=" << it->second.exit_code << " ;;\n";
  }
  script << "esac\n"
         << "trap 'exit 143' TERM INT HUP\n"
         << "while [ \"$tenths\" -gt 0 ]; do sleep 0.1; tenths=$((tenths - 1)); done\n"
         << "exit $code\n";
  // Replaced in one step: a start running the old script meanwhile keeps reading a whole file.
  const std::string staged = script_ + ".new";
  {
    std::ofstream out(staged, std::ios::trunc);
    out << script.str();
    if (!out) throw std::runtime_error("cannot write " + staged);
  }
  chmod(staged.c_str(), 0755);
  std::filesystem::rename(staged, script_);
}

std::string FakeWine::ProgramBytes() const { return "MZ"; }

bool FakeWine::AnyFileStarts() { return true; }

std::vector<Invocation> FakeWine::Invocations() const {
  std::ifstream in(log_, std::ios::binary);
  return ParseInvocationLog(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

bool FakeWine::WaitForInvocations(std::size_t n, std::chrono::milliseconds max_wait) const {
  return Eventually([&] { return Invocations().size() >= n; }, max_wait, std::chrono::milliseconds(10));
}

}  // namespace testkit
