// Start-up, the edit loop, the execution of one key, keyboard macro
// commands and leaving the editor.
#pragma once

#include "display/input.h"
#include "text/flags.h"

extern int prefix, prenum, predef;
extern int eexitval;

int quelt_main(int argc, char** argv);
int quelt_init(); // start-up up to the command line: terminal, edinit, tables
int run_editor(); // edit loop plus exit confirmation; returns the exit status
int dcline(int argc, char** argv);
int execute(int c, int f, int n);
void clean();

int quit(int f, int n);      // exit-quelt
int quickexit(int f, int n); // quick-exit
int ctlxlp(int f, int n);    // begin-macro
int ctlxrp(int f, int n);    // end-macro
int ctlxe(int f, int n);     // execute-macro
int nullproc(int f, int n);  // nop
int unarg(int f, int n);     // universal-argument
