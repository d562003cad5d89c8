/*
 * Runs the loopback servers script under python3 through the shell, with its output logged into
 * its folder, and stops it by closing the write pipe, where pclose waits for the shell to end.
 */
#include "kit/loopback.h"

#include <cstdio>

namespace testkit {

void LoopbackServer::Launch(const std::vector<std::string>& mode_and_args) {
  std::string command = "LOOPBACK_HOST='" + host_ + "' /usr/bin/python3 '" LOOPBACK_SERVERS_SCRIPT "' '" +
                        folder_.string() + "'";
  for (const auto& arg : mode_and_args) command += " '" + arg + "'";
  command += " >'" + (folder_ / "log").string() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "we");  // no program started later keeps it open
  if (!pipe) throw std::runtime_error("cannot start " + command);
  server_ = pipe;
  running_ = true;
}

void LoopbackServer::Stop() {
  // Stop does nothing when nothing runs or when it has already run.
  if (!running_) return;
  running_ = false;
  pclose(static_cast<FILE*>(server_));
  server_ = nullptr;
}

}  // namespace testkit
