// Under Wine a Windows program starts the host's Python as it starts a Windows program. Wine
// hands it no pipe, so a stop file in the folder ends it.
#include "kit/loopback.h"

#include <fstream>
#include <vector>

#include "kit/eventually.h"
#include "kit/win32/command_line.h"
#include "platform/win32/native.h"

namespace testkit {

void LoopbackServer::Launch(const std::vector<std::string>& mode_and_args) {
  const std::string python = "Z:\\usr\\bin\\python3";
  std::string command = "python3 " + CommandLineArgument(LOOPBACK_SERVERS_SCRIPT) + " --host " +
                        CommandLineArgument(host_) + " --stop-file " + CommandLineArgument(ServerPath(folder_.string()));
  for (const auto& arg : mode_and_args) command += " " + CommandLineArgument(arg);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  std::vector<char> line(command.begin(), command.end());
  line.push_back('\0');
  if (!CreateProcessA(python.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info))
    throw std::runtime_error("cannot start " + command);
  // Wine starts a host program without a Windows handle of it: success is all it says.
  if (info.hThread) CloseHandle(info.hThread);
  server_ = info.hProcess;
  running_ = true;
}

void LoopbackServer::Stop() {
  if (!running_) return;
  running_ = false;
  // Nothing tells the host program's end: the server takes the stop file away once it has
  // seen it.
  std::ofstream(folder_ / "stop").put('x');
  Eventually([&] { return !fs::exists(folder_ / "stop"); }, std::chrono::seconds(10));
  if (server_) CloseHandle(static_cast<HANDLE>(server_));
  server_ = nullptr;
}

}  // namespace testkit
