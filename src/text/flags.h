// Command flags and global modes read by almost every file: what the last
// command did, the restricted mode, the global flags word, and which
// commands are the meta and ^X prefixes. Each is defined by the subsystem
// that owns it, most by the edit loop.
#pragma once

#include "text/records.h"

using CommandFn = int (*)(int f, int n);

// What the running command did, so the next one can continue it
// (a kill appends, a line move keeps its goal column, ...).
constexpr int CF_LINE = 0x01;
constexpr int CF_KILL = 0x02;
constexpr int CF_SEARCH = 0x04;
constexpr int CF_YANK = 0x08;

extern int thisflag, lastflag;
extern int restflag; // restricted mode (-r): no file, shell or tag commands
extern int gflags;
extern int clexec;     // a command line is being executed: prompts take its arguments
extern int eexitflag;  // an exit was asked for: running macros stop
extern int exec_error; // a macro failed: the edit loop pauses before the next key
extern int gacount, gasave; // keys left until the next auto-save; the interval

// gflags bits: show the first named file at start-up; leave the screen
// unpainted (a clear is only noted, screens are not refreshed); the exit
// was confirmed.
constexpr int GFL_READFIRST = 0x01;
constexpr int GFL_NOREDRAW = 0x02;
constexpr int GFL_EXIT = 0x04;

int rdonly();  // refuse a change in VIEW mode; returns FALSE
int resterr(); // refuse a restricted command; returns FALSE

int meta(int f, int n); // meta-prefix
int cex(int f, int n);  // ctlx-prefix

// KEY_META or KEY_CTLX when fn is the meta or ^X prefix command, else 0.
inline int prefix_flag(CommandFn fn)
{
    return fn == meta ? KEY_META : fn == cex ? KEY_CTLX : 0;
}
