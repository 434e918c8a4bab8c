// Running buffers and files as macros: directives, stored procedures,
// error reports and the step-by-step debugger.
#pragma once

#include "text/records.h"

// One declared parameter of a stored procedure; the buffer owns the list.
struct ParamName {
    ParamName* next;
    char name[NVSIZE]; // with its "%", at most 15 characters
};

extern char rval[128];     // value of the last !return
extern int mstore;         // lines are being stored into bstore
extern Buffer* bstore;     // the procedure receiving stored lines
extern char golabel[128];  // label of the last !goto
extern int macbug;         // the debugger stops before each line
void exec_init();          // start values: nothing returned, stored or debugged

int dobuf(Buffer* bp);
bool is_directive(const char* word); // a directive's full name, without its "!"
int dofile(const char* fname);
void errormesg(const char* mesg, Buffer* bp, Line* lp);

int storeproc(int f, int n); // store-procedure
int execproc(int f, int n);  // execute-procedure, run
int execbuf(int f, int n);   // execute-buffer
int execfile(int f, int n);  // execute-file, source
