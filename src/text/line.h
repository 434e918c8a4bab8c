// Line editing primitives: every change to buffer text goes through these,
// and each keeps every window's point, marks and top line valid.
#pragma once

#include <string_view>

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
// Every byte, NUL bytes too. A 13 is a line break, unless `breaks` tells
// for each byte whether it is one (non-zero) or a byte of the line.
int linstr(std::string_view text, const char* breaks = nullptr);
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
// One replacement within a line: `del` bytes at `off` (an offset in the
// line as it was) give way to the next `ins` bytes of the new text, put in
// as `pieces` insertions one after another (each its own undo record).
struct LineEdit {
    int off, del, ins, pieces;
};
// Makes `count` such replacements (in order of offset, not overlapping) in
// lp, a line of the current buffer, building its new text once. Every
// point and mark, the undo records and what the display and caches learn
// come out as from a deletion and then the insertions at each place in
// turn; the current window's point moves like any other (its caller puts
// it where the edits leave it). piece_len holds the lengths of all the
// pieces, none empty. *nlp gets the line as it is now (lp, or its new
// copy). FALSE, with nothing changed, when the line would get too long or
// memory is short: the edits can still be made one by one.
int lreplace(Line* lp, const LineEdit* ed, int count, const char* text, const int* piece_len, Line** nlp);
// Moves every line of the ring headed by `ring` (the header stays, empty)
// in before the point line, whose offset must be 0; `bytes` counts each
// line with its line break. One undo record takes them all out again.
int linsert_lines(Line* ring, long bytes);
// Frees a ring of lines that no buffer holds (read, not yet put in), its
// header too.
void lfree_ring(Line* ring);
char* getctext(char* dst);
int addline(Buffer* bp, const char* text);
// Lines put in before the header of bp, from nlp on: a window whose top
// was the header (an empty buffer, or one scrolled to its end) starts at
// nlp, so no window loses sight of them whether or not the display was
// brought up to date in between.
void added_at_end(Buffer* bp, Line* nlp);

// A line named from outside the windows (the line a running macro stands
// on), kept valid by the primitives as they keep window points valid: a
// replaced line is followed to its new copy; when the line is deleted, or
// hidden by narrowing, the pin names the line that followed it (the
// header at the end of the buffer) and `moved_on` is set.
struct LinePin {
    Buffer* buffer;
    Line* line;
    bool moved_on;
    LinePin* next;
};
void pin_line(LinePin* pin, Buffer* bp, Line* lp);
void unpin_line(LinePin* pin);
// The pins of bp on lines of `chain` (linked by next up to nullptr, just
// hidden by narrowing) move on to `to`.
void pins_hidden(Buffer* bp, Line* chain, Line* to);
// Every pin of bp moves on to its header: its lines are gone.
void pins_cleared(Buffer* bp);
// Counts the changes to the text of buffers being run as macros, so that
// a run knows when its lines must be looked at again.
extern unsigned long running_text_changes;
void lines_relinked(Buffer* bp); // lines of bp were hidden, shown or dropped
