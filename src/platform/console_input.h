// The terminal the console front end reads from.
#pragma once

namespace platform {

// Drops whatever has been typed (or piped) into the standard input and not read yet, so that
// lines typed while the installer was busy do not answer the next question.
void DiscardPendingInput();

// Makes the standard streams reach a console a person can read and type into. A Windows program
// of the graphical subsystem has none of its own: it takes the console of the command prompt
// that started it, or opens one when started otherwise; handles it was given (a pipe, a file)
// are kept. The console shows the program's UTF-8 text while the program runs. Nothing to do on
// Linux.
void UseConsole();

// Gives the console back as it was found (its code pages); called as the program ends.
void ReleaseConsole();

}  // namespace platform
