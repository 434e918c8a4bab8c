// Running commands by name.
#pragma once

extern int clexec; // a command line is being executed: prompts take its arguments

int namedcmd(int f, int n); // execute-named-command
