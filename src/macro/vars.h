// Macro variables: user variables in a chain of tables (the global one
// and one per running macro) and the environment variables that read and
// change the editor's own state.
#pragma once

#include "text/records.h"

struct UserVar {
    char name[NVSIZE + 1]; // empty: a free slot
    char* value;           // owned; null until first set
};

struct VarTable {
    VarTable* next;  // next table outwards; null after the global one
    int size;
    Buffer* owner;   // the buffer whose run made it; null for the global table
    UserVar slots[]; // filled from the front, never emptied while the table lives
};

extern VarTable* uv_head;   // innermost run's table
extern VarTable* uv_global; // the global table, last in the chain

// What findvar found: kind TK_VAR (user), TK_ENV (environment) or -1.
struct VarDesc {
    int kind;
    int index;
    VarTable* table;
};

struct EnvVar {
    const char* name;
    const char* (*get)();
    int (*set)(const char* value); // null: read-only
};
extern const EnvVar envars[];
extern const int nevars;

void varinit();
void varclean(VarTable* tp);
VarTable* uv_alloc(int size, Buffer* owner); // a table with all slots free, or null

// scope 0 only finds; 1 finds or creates in the innermost table; 2 finds
// or creates in the global table.
void findvar(const char* name, VarDesc* vd, int size, int scope);
const char* gtusr(const char* name);
const char* gtenv(const char* name);
int svar(VarDesc* vd, const char* value);
void pad(char* text, int width);

int setvar(int f, int n);     // set
int global_var(int f, int n); // global
int local_var(int f, int n);  // local
int dispvar(int f, int n);    // display
int desvars(int f, int n);    // describe-variables
