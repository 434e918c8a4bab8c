// Name completion for command, buffer and file names, and the prompts
// that ask for such names.
#pragma once

#include "command/names.h"
#include "text/records.h"

enum { CMP_BUFFER = 0, CMP_COMMAND = 1, CMP_FILENAME = 2 };

// Reads a name with completion; null when aborted. The result lives in a
// static buffer that the next call overwrites. limit is the size of the
// field the name is for, its NUL included; a full reply beeps.
const char* complete(const char* prompt, const char* defval, int kind, int limit);

CommandFn getname(const char* prompt);
Buffer* getcbuf(const char* prompt, const char* defval, int createflag);
const char* gtfilename(const char* prompt);
