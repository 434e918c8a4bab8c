// The line-number cache: the number of a line of the current buffer and
// the line with a given number, found by a short walk from the line last
// asked about. Recording undo and showing line numbers both ask often.
#pragma once

#include "text/records.h"

int lnum_of(Line* lp); // number of lp in the current buffer, counting from 1
// The line numbered `num` in the current buffer (the header for one past
// the last line), or null when there is no such line.
Line* lnum_find(int num);

// The line primitives report relinked lines to keep the cache right.
// Code that relinks lines by other means calls lnum_forget.
void lnum_linked(Line* lp);                 // lp was linked in before lp->next
void lnum_unlinked(Line* lp, Line* next);   // lp is about to leave; next follows it
void lnum_replaced(Line* olp, Line* nlp);   // nlp took olp's place
void lnum_merged(Line* mp, Line* into);     // mp is about to leave, joined onto into
// Forgets the cached numbers; the line count only when it is bp's (any
// buffer's when bp is null).
void lnum_forget(Buffer* bp = nullptr);
// Freeing another buffer's lines through the primitives miscounts the
// current one's: its count is saved before and put back after.
int lnum_count_save();
void lnum_count_restore(Buffer* bp, int saved);
void lnum_known(Buffer* bp, int lines); // bp holds exactly `lines` lines
void lnum_appended(Buffer* bp);         // a line was linked in at bp's end

int getlinenum(Buffer* bp, Line* lp);   // 1-based; the header gives lines + 1
