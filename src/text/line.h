// Line editing primitives: every change to buffer text goes through these,
// and each keeps every window's point, marks and top line valid.
#pragma once

#include "text/records.h"

// Counts every change to any buffer's text (the recovery copies pace
// themselves by it).
extern unsigned long text_changes;

Line* lalloc(int n);
Line* lalloc_packed(int n); // the same, tightly packed: for lines read in bulk
void lfree(Line* lp);
void lchange(unsigned flag);
int linsert(int n, int c);
int linstr(const char* text);
int lowrite(int c);
int lover(const char* text);
int lnewline();
int ldelete(long n, int kflag);
int ldelnewline();
// Moves every line of the ring headed by `ring` (the header stays, empty)
// in before the point line, whose offset must be 0; `bytes` counts each
// line with its line break. One undo record takes them all out again.
int linsert_lines(Line* ring, long bytes);
char* getctext(char* dst);
int addline(Buffer* bp, const char* text);
