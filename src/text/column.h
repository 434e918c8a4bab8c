// Display columns: the one width rule every column count uses.
#pragma once

struct Line;

int nextcol(int col, int c);     // the column after byte c shown at column col
int getccol(int bflg);           // point's column; bflg: stop at the first non-blank
int charstep(const Line* lp, int* i, int col); // column after the character at *i; moves *i past it
int findcol(Line* lp, int off);  // column of an offset in a line
int setccol(int pos);            // point to the first byte at column >= pos
