// The command-name table: one row per command with its name, its function
// and its default keys. `names` (sorted, binary-searched) and the default
// contents of `keytab` are both built from these rows.
#pragma once

#include <array>

using CommandFn = int (*)(int f, int n);

struct CommandName {
    const char* name;
    CommandFn function;
    std::array<const char*, 4> keys; // default keys in key notation; unused slots null
};

extern const CommandName names[]; // sorted by name, ended by {"", nullptr}
extern const int numfunc;         // rows before the terminator

const CommandName* fncmatch(const char* name); // binary search; null when absent
const char* getfname(CommandFn fn);             // first name of a function, or null
