// Finding the startup file, the help file and macro files on disk.
#pragma once

extern const char* const pathname[5];

// The path of a readable file, or null; either the name itself or a
// static buffer the next call overwrites. Looked for in HOME (when hflag),
// the current directory, along PATH, in the fixed directories of pathname,
// then beside the program (see set_program_path).
const char* flook(const char* name, int hflag);

// The program file whose ../share/quelt/ holds its installed files; empty
// (the default) means the running program itself. For tests.
void set_program_path(const char* path);

// The startup file to run for `name` (empty: the default ".queltrc"), or
// null when there is none or it is unsafe to run implicitly (reported).
const char* startup_path(const char* name);

// Runs the startup file found for `name` (empty: the default one); TRUE
// when there is none to run.
int startup(const char* name);
