// Never losing unsaved work: when the terminal goes away, the editor is
// told to end or it dies from a fault, every changed buffer is written to
// a new private file before the process ends.
#pragma once

#include <string>

// Installs the handlers: hang-up and termination set hupsig (the work in
// progress then goes to the rescue at its next check, or the handler does
// after a grace period); so do the other signals that end a process by
// default, and after the rescue the process ends by that signal; a fatal
// signal rescues what it can, restores the terminal and ends the process
// by that same signal. A write to a pipe without reader or past the file
// size limit fails instead of ending the editor.
void recover_init();

// Around running another program: child true gives the signals the editor
// ignores back the dispositions it was started with (a program started
// keeps ignored signals ignored), false takes them back.
void child_signals(bool child);

// Writes every changed buffer that holds user text (visible ones, and
// hidden ones other than the editor's own "[...]" buffers) to a file of
// its own that did not exist before: the buffer's file name plus ".save"
// (a number added when that is taken), else its name plus ".save" in
// HOME, else in TMPDIR. A copy that cannot be written whole is removed and
// the next place is tried. Never touches an original. Appends one line
// per buffer to *report, saying where it went or that it could not be
// saved; returns the number of buffers saved.
int emergency_save(std::string* report);

// Saves as above, restores the terminal, prints `why` and the report on
// standard output and ends the process with status 1. A null `why` means
// the terminal went away: the read error message is printed unless a
// hang-up or termination signal asked us to end.
[[noreturn]] void emergency_exit(const char* why);
