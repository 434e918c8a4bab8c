// Line editing primitives: every change to buffer text goes through these,
// and each keeps every window's point, marks and top line valid.
#pragma once

#include "text/records.h"

Line* lalloc(int n);
Line* lalloc_packed(int n); // the same, tightly packed: for lines read in bulk
void lfree(Line* lp);
void lchange(unsigned flag);
int linsert(int n, int c);
int linstr(const char* text);
int lowrite(int c);
int lover(const char* text);
int lnewline();
// A count of `n` repetitions that each need `each` bytes: TRUE when that
// could fit in memory, else "%Not enough memory for a count of n" and FALSE.
int countfits(long long n, long long each);
// About what one line costs beyond its text: record, allocator, undo.
constexpr long long LINECOST = 64;
int ldelete(long n, int kflag);
int ldelnewline();
char* getctext(char* dst);
int addline(Buffer* bp, const char* text);
