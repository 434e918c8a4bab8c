// Key bindings: the binding table, the hooks, key notation and the
// running of a binding.
#pragma once

#include "command/names.h"
#include "text/records.h"

enum BindKind { BIND_EMPTY = 0, BIND_COMMAND = 1, BIND_PROCEDURE = 2 };

struct KeyBinding {
    int code;
    int kind;
    void* target; // CommandFn (BIND_COMMAND) or Buffer* (BIND_PROCEDURE)
};

extern KeyBinding keytab[NBINDS];
extern KeyBinding readhook, wraphook, cmdhook, writehook, bufhook, exbhook, exithook;
extern int reptc, abortc, quotec, sterm, isterm;

void bind_init(); // default bindings and hook start values
KeyBinding* getbind(int code);
int execkey(KeyBinding* kp, int f, int n);
void cmdstr(int code, char* out); // key notation; out holds at least 16 bytes
int stock(const char* text);
void unbind_buf(Buffer* bp);

inline CommandFn bind_fn(const KeyBinding* kp) { return (CommandFn)kp->target; }
