// Another program on the machine that holds a file: open, or running it as its program. It is
// started before the constructor returns (the file is held from then on) and stopped when the
// object goes.
#pragma once

#include <string>

namespace testkit {

class OtherProgram {
 public:
  enum class Hold { Open, Run };

  // Open: a waiting program with the file open (on Windows without delete sharing, as programs
  // open their files). Run: the file itself, a program, started and left waiting; on Windows the
  // file must hold the recording stand-in (FakeWine::ProgramBytes).
  OtherProgram(const std::string& host_path, Hold hold);
  ~OtherProgram() { Stop(); }
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;

  void Stop();

 private:
  long long process_ = 0;  // the host's process id or handle; 0 once stopped
};

}  // namespace testkit
