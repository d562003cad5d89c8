// The update descriptor Setup.lst and the title line made from it.
#pragma once

#include <string>
#include <string_view>

#include "shell/install_state.h"

namespace shell {

// Takes the four sections of a descriptor's text (already UTF-8) into the state: a marker line
// (any letter case, nothing else on the line) is followed by its value line, kept as it is.
void ParseUpdateDescriptor(std::string_view text, InstallState& state);

// Reads the descriptor file (Windows-1252 text) at a Windows path; raises like any file read.
void ReadUpdateDescriptor(const std::string& path, InstallState& state);

// "INSTALACION <program> v<x>.<y>.<z> (<revision>) del <date>", by the package's rules.
std::string ComposeUpdateTitle(const InstallState& state);

}  // namespace shell
