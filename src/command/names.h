// The command-name table: one row per command with its name, its function
// and its default keys. `names` (sorted, binary-searched) and the default
// contents of `keytab` are both built from these rows.
#pragma once

#include <array>

#include "text/flags.h"

// A default key in key notation, with the slot it takes in the binding
// table at start (the table's order shows after an unbind moves its last
// entry into a freed place).
struct DefaultKey {
    const char* key;
    int slot;
};

struct CommandName {
    const char* name;
    CommandFn function;
    std::array<DefaultKey, 4> keys; // default keys; unused entries have a null key
};

constexpr int NDEFKEYS = 167; // default keys, in slots 0 to NDEFKEYS - 1

extern const CommandName names[]; // sorted by name, ended by {"", nullptr}
extern const int numfunc;         // rows before the terminator

const CommandName* fncmatch(const char* name); // binary search; null when absent
const char* getfname(CommandFn fn);             // first name of a function, or null
