// Stopping long work. Every loop that can run for long asks interrupted()
// now and then: it answers from a flag most of the time and looks at the
// terminal for the abort key only every few milliseconds, so asking is
// cheap. A hang-up or termination signal that is pending goes straight to
// the rescue of changed buffers from there.
#pragma once

// The cheap part of interrupted(), inline in every loop; intr_poll does the
// rest once in a while.
extern int intr_countdown, intr_aborted;
int intr_poll();

// TRUE once the abort key was typed during the work, or a hang-up or
// termination is pending and there is no rescue to go to; stays TRUE until
// intr_reset. Keys typed before the abort key are dropped with it; keys
// typed after it stay queued.
inline int interrupted() { return --intr_countdown > 0 ? intr_aborted : intr_poll(); }

// What a loop does when interrupted() says stop: writes "[Aborted]" and
// returns ABORT.
int intr_stop();

// Forget an abort that was seen: the editor asks the user for a key again,
// and the work that follows is looked at only once it has run a while.
void intr_reset();

// The abort key as a key code (the command layer keeps it equal to the key
// bound to abort-command). Only a key that arrives as one byte is seen
// while the editor is busy.
void intr_setkey(int code);

// Above 0 while a macro runs (the macro layer counts its runs): an abort
// seen in a run stays until the run is over, even when a line of it reads
// a key, and the abort key read that way stops the run as well.
extern int intr_hold;

// How many milliseconds of work pass between looks at the terminal
// (5; tests set 0 to look at every chance).
extern int intr_period_ms;

// Where a pending hang-up or termination goes (the rescue, which ends the
// process); while unset, interrupted() just answers TRUE.
extern void (*intr_hangup)();
