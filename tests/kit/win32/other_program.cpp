/*
 * Starts a second process that keeps a file busy until Stop: either the recording program holding
 * it open shared only for reading, or the file itself run as a program. The process handle is
 * stored as an integer in process_. Stop terminates the process, waits up to ten seconds for it to
 * end and closes the handle, and a second Stop does nothing.
 */
#include "kit/other_program.h"

#include <stdexcept>
#include <vector>

#include "kit/win32/recorder_path.h"
#include "platform/win32/native.h"

namespace testkit {
namespace {

// Closes the thread handle; the caller owns the returned process handle.
HANDLE Start(const std::string& application, std::string command) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  std::vector<char> line(command.begin(), command.end());
  line.push_back('\0');
  if (!CreateProcessA(application.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &info))
    throw std::runtime_error("cannot start " + application);
  CloseHandle(info.hThread);
  return info.hProcess;
}

}  // namespace

// Open: the recording program opens the file sharing only reading and tells when it holds it.
// Run: the file itself, the recording program, started and waiting for an hour.
OtherProgram::OtherProgram(const std::string& host_path, Hold hold) {
  auto ansi = platform::win32::ToAnsi(host_path);
  if (!ansi) throw std::runtime_error("no ANSI form for " + host_path);
  HANDLE process;
  if (hold == Hold::Open) {
    // The process id and tick count make the event name unique to this test and this call.
    const std::string event_name = "Local\\instalar-prueba-abierto-" + std::to_string(GetCurrentProcessId()) +
                                   "-" + std::to_string(GetTickCount64());
    // Manual reset, so the event stays set once the other program sets it.
    HANDLE held = CreateEventA(nullptr, TRUE, FALSE, event_name.c_str());
    const std::string recorder = RecorderPath();
    process = Start(recorder, "\"" + recorder + "\" --abrir \"" + *ansi + "\" " + event_name);
    HANDLE both[] = {held, process};
    // WAIT_OBJECT_0 comes only when the event is set. If the process ends first (it could not open
    // the file or the event) or 30 s pass, the constructor fails.
    DWORD which = WaitForMultipleObjects(2, both, FALSE, 30000);
    CloseHandle(held);
    if (which != WAIT_OBJECT_0) {
      TerminateProcess(process, 1);
      CloseHandle(process);
      throw std::runtime_error("the other program could not open " + host_path);
    }
  } else {
    // The recording program waits for the longer of 3600 s and its listed behaviour.
    process = Start(*ansi, "\"" + *ansi + "\" --esperar 3600");
  }
  process_ = reinterpret_cast<long long>(process);
}

void OtherProgram::Stop() {
  if (!process_) return;
  HANDLE process = reinterpret_cast<HANDLE>(process_);
  TerminateProcess(process, 1);
  WaitForSingleObject(process, 10000);
  CloseHandle(process);
  process_ = 0;
}

}  // namespace testkit
