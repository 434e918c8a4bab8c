// Never losing unsaved work: when the terminal goes away or the editor is
// told to end, every changed buffer is written to a new private file
// before the process ends.
#pragma once

#include <string>

// Installs the hang-up and termination handlers (they only set hupsig).
void recover_init();

// Writes every changed visible buffer to a file of its own that did not
// exist before: the buffer's file name plus ".save" (a number added when
// that is taken), or a name in HOME. Never touches an original. Appends
// one line per buffer to *report; returns the number of buffers saved.
int emergency_save(std::string* report);

// Saves as above, restores the terminal, prints `why` and the report on
// standard output and ends the process with status 1. A null `why` means
// the terminal went away: the read error message is printed unless a
// hang-up or termination signal asked us to end.
[[noreturn]] void emergency_exit(const char* why);
