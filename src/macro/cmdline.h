// Command lines: splitting them into tokens, running them, and the rule
// that every prompt takes its answer from the running command line.
#pragma once

#include "text/flags.h"

extern const char* execstr; // the unread rest of that command line
extern int execlevel;       // depth of skipped !if blocks; lines are not run while above 0
extern int cmdstatus;       // status of the last command run from a command line
void cmdline_init();        // start values: no command line running

// Splits the next token off src into tok (at most size - 1 characters kept);
// returns the rest of src.
const char* token(const char* src, char* tok, int size);

// The next argument: from the command line while clexec is set (evaluated),
// else asked on the message line.
int nextarg(const char* prompt, char* buf, int size, int terminator);

// The next argument of the command line, evaluated; tok holds 128 bytes.
int macarg(char* tok);

int docmd(const char* cline);

int execcmd(int f, int n);  // execute-command-line
int namedcmd(int f, int n); // execute-named-command
