// The mode and colour commands, the position report, the message-line
// commands and fence matching.
#pragma once

#include "text/column.h"


int adjustmode(int kind, int global);
int setmod(int f, int n);
int delmode(int f, int n);
int setgmode(int f, int n);
int delgmode(int f, int n);

int showcpos(int f, int n);
int clrmes(int f, int n);
int writemsg(int f, int n);

int getfence(int f, int n);
int fmatch(int ch);              // brief flash of the fence matching a typed closer
