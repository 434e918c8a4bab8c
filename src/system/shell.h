// Leaving the editor for a while and using other programs on its text:
// suspension, an interactive shell, one shell command, a command whose
// output is shown in a buffer, and the buffer passed through a filter.
#pragma once

// Runs one command through the shell with the terminal handed back in its
// normal modes; TRUE when the shell reported exit status 0.
int callout(const char* cmd);

// The local time as ctime writes it, without the newline (24 characters).
const char* timeset();

int bktoshell(int f, int n); // suspend-quelt
int spawncli(int f, int n);  // i-shell
int spawn(int f, int n);     // shell-command
int execprg(int f, int n);   // execute-program
int pipecmd(int f, int n);   // pipe-command
int filter(int f, int n);    // filter-buffer
