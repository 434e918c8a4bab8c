// Key bindings: the binding table, the hooks, key notation and the
// running of a binding.
#pragma once

#include "command/names.h"
#include "display/keyseq.h"
#include "text/records.h"

enum BindKind { BIND_EMPTY = 0, BIND_COMMAND = 1, BIND_PROCEDURE = 2 };

struct KeyBinding {
    int code;
    int kind;
    void* target; // CommandFn (BIND_COMMAND) or Buffer* (BIND_PROCEDURE)
};

extern KeyBinding keytab[NBINDS];
extern KeyBinding readhook, wraphook, cmdhook, writehook, bufhook, exbhook, exithook;

void bind_init(); // default bindings, hook start values, special keys
KeyBinding* getbind(int code);
int execkey(KeyBinding* kp, int f, int n);
void unbind_buf(Buffer* bp); // drops its key bindings and clears hooks naming it
const char* getfname(const KeyBinding* kp); // command or procedure name, or null
const char* transbind(const char* key);     // name bound to a key in notation, or "ERROR"

inline CommandFn bind_fn(const KeyBinding* kp) { return (CommandFn)kp->target; }

// KEY_META or KEY_CTLX when kp binds the meta or ^X prefix, else 0.
inline int bound_prefix(const KeyBinding* kp)
{
    return kp && kp->kind == BIND_COMMAND ? prefix_flag(bind_fn(kp)) : 0;
}
