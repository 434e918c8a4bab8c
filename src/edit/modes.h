// Display columns (the one width rule every column count uses), the mode
// and colour commands, the position report, the message-line commands and
// fence matching.
#pragma once

struct Line;

int nextcol(int col, int c);     // the column after byte c shown at column col
int getccol(int bflg);           // point's column; bflg: stop at the first non-blank
int charstep(const Line* lp, int* i, int col); // column after the character at *i; moves *i past it
int findcol(Line* lp, int off);  // column of an offset in a line
int setccol(int pos);            // point to the first byte at column >= pos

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
