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
int ldelete(long n, int kflag);
int ldelnewline();
char* getctext(char* dst);
int addline(Buffer* bp, const char* text);
