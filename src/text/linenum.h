#pragma once

#include "text/records.h"

int undo_lineno(Line* lp);
// The line numbered `num` in the current buffer (the header for one past
// the last line), or null when there is no such line.
Line* findline(int num);

// Line numbers are cached per buffer so that recording stays cheap in
// big buffers; the primitives report relinked lines to keep the cache
// right. Code that relinks lines by other means calls undo_forget_lines.
void undo_line_linked(Line* lp);                 // lp was linked in before lp->next
void undo_line_unlinked(Line* lp, Line* next);   // lp is about to leave; next follows it
void undo_line_replaced(Line* olp, Line* nlp);   // nlp took olp's place
void undo_line_merged(Line* mp, Line* into);     // mp is about to leave, joined onto into
void undo_forget_lines();
