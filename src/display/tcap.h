// The real terminal driver: termcap description, raw line modes, the
// output buffer and the input queue of key codes. Everything above it
// goes through `term`; only shell escapes call ttopen/ttclose by name.
#pragma once

#include <csignal>
#include <string>

extern char* reset;   // the terminal's initialisation string, re-sent on a close without the alternate screen
extern int revexist;  // 1 when the terminal has both "so" and "se"
extern int eolexist;  // 0 when the terminal has no "ce"
extern char os[16];   // "UNIX" once the terminal is opened

// Set by the hang-up and termination handlers; a blocked read that is
// interrupted then ends the input as if the terminal had gone away.
extern volatile sig_atomic_t hupsig;
// Set by the size-change handler; the next key read applies the size.
extern volatile sig_atomic_t winchsig;

// Descriptors the driver reads and writes (0 and 1 unless a test points
// them at a pseudo-terminal of its own).
extern int tt_infd, tt_outfd;
// Standard input as the program was given it: 0, or a copy of it once the
// terminal has taken its place (see the open).
extern int tt_stdin;

int ttopen();   // enter raw mode; 0, or -1 on failure
int ttclose();  // leave raw mode; 0, or -1 on failure
int ttsize(int* rows, int* cols); // the size now, message line included; FALSE when it cannot be told
int ttputc(int c);
int ttflush();  // 0 when everything was written, 1 when output was lost
int ttgetc();   // next key code; 7 once the input has gone
int typahead(); // non-zero when codes or bytes are waiting
int ttabort(int byte); // the driver's take_abort: see term.h
int waitinput(int ms); // 0 when nothing came within ms milliseconds (counted in tenths of a second)

// Puts the terminal back as it was found with nothing but system calls:
// the last resort of a process that is dying from a fault.
void ttrestore_now();

int grabwait();   // next raw byte, waiting as long as needed; -1 when input has gone, -2 on a size change
int grabnowait(); // next raw byte within esctime; -1 on time-out or when input has gone
// After the paste start marker: the pasted bytes up to the end marker,
// into out; FALSE when the input ended before the marker.
int grabpaste(std::string* out);
void qin(int code);
void qrep(int code);

void putpad(const char* s);
int spal(char* text); // a "KEYMAP "/"CLRMAP " palette text; 1 when malformed

// --- For tests only ---------------------------------------------------------

// Capability strings by name ("cl", "c3", ...); null when absent.
const char* tcap_string(const char* name);
