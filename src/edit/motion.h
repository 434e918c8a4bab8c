// Cursor motion and marks: the point of the current window moves by
// character, line, paragraph, page, to a numbered line or either end;
// the window's 16 marks are set, removed, exchanged and visited.
#pragma once

#include "text/linenum.h"

struct Buffer;
struct Line;

extern int curgoal;       // goal column kept across consecutive line motions
extern int overlap;       // lines kept in view when paging
extern char paralead[128]; // a line starting with one of these starts a paragraph
extern char fmtlead[128];  // a line starting with one of these stands alone

int forwchar(int f, int n);
int backchar(int f, int n);
int gotobol(int f, int n);
int gotoeol(int f, int n);
int forwline(int f, int n);
int backline(int f, int n);
int gotobob(int f, int n);
int gotoeob(int f, int n);
int gotoline(int f, int n);
int forwpage(int f, int n);
int backpage(int f, int n);
int gotobop(int f, int n);
int gotoeop(int f, int n);
int setmark(int f, int n);
int remmark(int f, int n);
int swapmark(int f, int n);
int gotomark(int f, int n);

// Bytes that n characters take from offset off of lp on (a line break is
// one); n itself in 8-bit mode.
long charspan(const Line* lp, int off, long n);
int getgoal(Line* lp);                  // offset in lp nearest the goal column

int nextup(int f, int n);
int nextdown(int f, int n);
