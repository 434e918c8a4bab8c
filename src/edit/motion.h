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
void motion_init();        // start values of the four above

int forwchar(int f, int n); // forward-character
int backchar(int f, int n); // backward-character
int gotobol(int f, int n);  // beginning-of-line
int gotoeol(int f, int n);  // end-of-line
int forwline(int f, int n); // next-line
int backline(int f, int n); // previous-line
int gotobob(int f, int n);  // beginning-of-file
int gotoeob(int f, int n);  // end-of-file
int gotoline(int f, int n); // goto-line
int forwpage(int f, int n); // next-page
int backpage(int f, int n); // previous-page
int gotobop(int f, int n);  // previous-paragraph
int gotoeop(int f, int n);  // next-paragraph
int setmark(int f, int n);  // set-mark
int remmark(int f, int n);  // remove-mark
int swapmark(int f, int n); // exchange-point-and-mark
int gotomark(int f, int n); // goto-mark

// Bytes that n characters take from offset off of lp on (a line break is
// one); n itself in 8-bit mode.
long charspan(const Line* lp, int off, long n);
int getgoal(Line* lp);                  // offset in lp nearest the goal column

int nextup(int f, int n);   // scroll-next-up
int nextdown(int f, int n); // scroll-next-down
