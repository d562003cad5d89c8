// The terminal the console front end reads from.
#pragma once

namespace platform {

// Drops whatever has been typed (or piped) into the standard input and not read yet, so that
// lines typed while the installer was busy do not answer the next question.
void DiscardPendingInput();

}  // namespace platform
