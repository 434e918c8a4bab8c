// Finding the startup file, the help file and macro files on disk.
#pragma once

extern const char* const pathname[5];

// The path of a readable file, or null; either the name itself or a
// static buffer the next call overwrites.
const char* flook(const char* name, int hflag);

// The startup file to run for `name` (empty: the default ".queltrc"), or
// null when there is none or it is unsafe to run implicitly (reported).
const char* startup_path(const char* name);

// Runs the startup file found for `name` (empty: the default one); TRUE
// when there is none to run.
int startup(const char* name);
