// What the test kit needs from the host it runs on: temporary folders, the environment and the
// processes that tests start. posix/ and win32/ implement it.
#pragma once

#include <optional>
#include <string>

namespace testkit {

// A fresh empty folder in the host's temporary folder, named after `stem`; its host path.
std::string MakeTempFolder(const std::string& stem);

// The process's environment as the platform layer reads it.
std::optional<std::string> GetEnvVariable(const std::string& name);
void SetEnvVariable(const std::string& name, const std::optional<std::string>& value);

// A process by its id: whether it still runs, and stopping it.
bool ProcessRuns(int pid);
void StopProcess(int pid);

}  // namespace testkit
