// Display columns: the one width rule every column count uses.
#pragma once

struct Line;

int nextcol(int col, int c);     // the column after byte c shown at column col
int getccol(int bflg);           // point's column; bflg: stop at the first non-blank
int charstep(const Line* lp, int* i, int col); // column after the character at *i; moves *i past it
int findcol(Line* lp, int off);  // column of an offset in a line
int setccol(int pos);            // point to the first byte at column >= pos
// The offset of the byte of lp shown at column col (lp->used past the
// end); *startcol gets the column that byte starts at.
int col_start(const Line* lp, int col, int* startcol);

// Column counts remember places in lines. Whatever changes the bytes of a
// line from `off` on calls col_changed; a line about to be freed, or any
// line when lp is null, is forgotten with col_forget.
void col_changed(const Line* lp, int off);
void col_forget(const Line* lp);
void col_moved(const Line* from, const Line* to); // to took from's place, same text
