/*
 * Edits text at the current window's point by changing lines in a ring, then repairs what refers
 * to them: points, marks and top lines of windows, saved buffer positions, pins, and the
 * remembered line numbers and columns. A line that outgrows its block is replaced by a new record,
 * so a line pointer kept across an edit may be stale. An insertion, line split or deletion first
 * refuses in view mode, then calls lchange, changes the bytes and moves the positions. Undo gets a
 * line number taken before the text moves, and deleted bytes while they are still in place.
 */
#include "text/line.h"

#include <cstring>

#include "text/alloc.h"
#include "text/bug.h"
#include "text/column.h"
#include "text/flags.h"
#include "text/kill.h"
#include "text/linenum.h"
#include "text/undo.h"
#include "text/upcall.h"
#include "text/utf8.h"

static constexpr int CR = 13;

// Rounds up to a multiple of 16: 1 and 16 give 16, 17 gives 32.
static int roundup16(long n) { return (int)((n + 15) & ~15L); }

// A line with room for `size` bytes, `used` of them counted as text.
static Line* newline_block(int used, int size)
{
    Line* lp = (Line*)room(sizeof(Line) + (std::size_t)size);
    if (lp == nullptr) {
        upcall.force_message("%Out of memory");
        return nullptr;
    }
    lp->next = lp->prev = nullptr;
    lp->size = size;
    lp->used = used;
    return lp;
}

// The line comes back unlinked, with its text bytes unset and no spare room; the caller fills and
// links it.
Line* lalloc(int n) { return newline_block(n, n); }

Line* lalloc_packed(int n)
{
    // Rounds the whole record up to the alignment of Line. With an alignment of 4, n = 5 gives
    // size 8 and used 5.
    std::size_t bytes = (sizeof(Line) + (std::size_t)n + alignof(Line) - 1) & ~(alignof(Line) - 1);
    Line* lp = (Line*)room_packed(bytes);
    if (lp == nullptr) {
        upcall.force_message("%Out of memory");
        return nullptr;
    }
    lp->next = lp->prev = nullptr;
    lp->size = (int)(bytes - sizeof(Line)); // the rounding is room to grow in place
    lp->used = n;
    return lp;
}

// With the header as `at`, this appends at the end of the buffer. at->prev must be used up before
// the last line overwrites it.
static void link_before(Line* at, Line* lp)
{
    lp->next = at;
    lp->prev = at->prev;
    at->prev->next = lp;
    at->prev = lp;
}

// Puts `nlp` in the ring in place of `olp` (which is left unlinked).
static void link_instead(Line* olp, Line* nlp)
{
    nlp->next = olp->next;
    nlp->prev = olp->prev;
    olp->prev->next = nlp;
    olp->next->prev = nlp;
}

// A replaced line may still be named by the current buffer's saved fields;
// they are not in use while it is shown, but must never dangle.
static void move_saved(Buffer* bp, Line* olp, Line* nlp, int delta)
{
    // delta is where the text of olp begins within nlp: 0 for a plain replacement, the first
    // line's length for the second line of a join.
    if (bp->point_line == olp) {
        bp->point_line = nlp;
        bp->point_off += delta;
    }
    for (int i = 0; i < NMARKS; ++i)
        if (bp->mark_line[i] == olp) {
            bp->mark_line[i] = nlp;
            bp->mark_off[i] += delta;
        }
}

static bool viewmode() { return (curbp->modes & MDVIEW) != 0; }

// The pins are linked through records their callers own, so each must be unpinned before its
// storage goes away.
static LinePin* pins;
// Counts changes to the text or links of buffers that are being executed.
unsigned long running_text_changes;

void pin_line(LinePin* pin, Buffer* bp, Line* lp)
{
    *pin = {bp, lp, false, pins};
    pins = pin;
}

void unpin_line(LinePin* pin)
{
    // Walks the links rather than the pins, so the first pin needs no special case. A pin that is
    // not in the list is left alone.
    for (LinePin** at = &pins; *at; at = &(*at)->next)
        if (*at == pin) {
            *at = pin->next;
            return;
        }
}

// A line that stays in the text under another record.
static void pins_replaced(Line* olp, Line* nlp)
{
    for (LinePin* p = pins; p; p = p->next)
        if (p->line == olp)
            p->line = nlp;
}

// A line that leaves the text; `to` is the one that followed it.
static void pins_gone(Line* lp, Line* to)
{
    for (LinePin* p = pins; p; p = p->next)
        if (p->line == lp) {
            p->line = to;
            p->moved_on = true;
        }
}

// `chain` ends in null, unlike a buffer's ring. Pins on its lines go to `to` and are marked as
// moved on, just as if the lines had been deleted.
void pins_hidden(Buffer* bp, Line* chain, Line* to)
{
    for (LinePin* p = pins; p; p = p->next)
        if (p->buffer == bp)
            for (Line* lp = chain; lp; lp = lp->next)
                if (p->line == lp) {
                    p->line = to;
                    p->moved_on = true;
                    break;
                }
    lines_relinked(bp);
}

void pins_cleared(Buffer* bp)
{
    for (LinePin* p = pins; p; p = p->next)
        if (p->buffer == bp) {
            p->line = bp->header;
            p->moved_on = true;
        }
    lines_relinked(bp);
}

void lines_relinked(Buffer* bp)
{
    if (bp->exec_count > 0)
        ++running_text_changes;
}

// One counter serves all buffers, so a stamp taken from it is not shared by two changes.
unsigned long text_changes;

// Marks the current buffer changed and tells its windows what to redraw. Callers pass WIN_EDIT for
// a change within one line and WIN_HARD when lines come or go.
void lchange(unsigned flag)
{
    curbp->change_stamp = ++text_changes;
    lines_relinked(curbp);
    // WIN_EDIT will do only for a single window; other windows may have their point on a different
    // line from the changed one.
    if (curbp->window_count != 1)
        flag = WIN_HARD;
    if ((curbp->flags & BUF_CHANGED) == 0) {
        curbp->flags |= BUF_CHANGED;
        flag |= WIN_MODE;
    }
    allwindows([&](Window* wp) {
        if (wp->buffer == curbp)
            wp->flags |= flag;
    });
}

// A window whose top line is the header would start below the new line, which is linked in front
// of the header, and so would not show it.
void added_at_end(Buffer* bp, Line* nlp)
{
    allwindows([&](Window* wp) {
        if (wp->buffer == bp && wp->top_line == bp->header) {
            wp->top_line = nlp;
            wp->flags |= WIN_HARD;
        }
    });
}

// For lines that no window, buffer or pin refers to, since nothing is repaired here. Only the next
// links are kept right while it runs, and the ring's own head is freed last.
void lfree_ring(Line* ring)
{
    while (ring->next != ring) {
        Line* lp = ring->next;
        ring->next = lp->next;
        rfree(lp);
    }
    rfree(ring);
}

// Positions on the line go to offset 0 of the line after it, which may be the header. The line
// must be linked and must not be the header itself.
void lfree(Line* lp)
{
    Line* nlp = lp->next;
    allwindows([&](Window* wp) {
        if (wp->top_line == lp)
            wp->top_line = nlp;
        if (wp->point_line == lp) {
            wp->point_line = nlp;
            wp->point_off = 0;
        }
        for (int i = 0; i < NMARKS; ++i)
            if (wp->mark_line[i] == lp) {
                wp->mark_line[i] = nlp;
                wp->mark_off[i] = 0;
            }
    });
    for (Buffer* bp = bheadp; bp; bp = bp->next) {
        if (bp->window_count != 0)
            continue;
        if (bp->point_line == lp) {
            bp->point_line = nlp;
            bp->point_off = 0;
        }
        for (int i = 0; i < NMARKS; ++i)
            if (bp->mark_line[i] == lp) {
                bp->mark_line[i] = nlp;
                bp->mark_off[i] = 0;
            }
    }
    // These memories are keyed by the line's address, which a later allocation may get again, so
    // they have to drop it before it is freed.
    lnum_unlinked(lp, nlp);
    col_forget(lp);
    pins_gone(lp, nlp);
    lp->prev->next = nlp;
    nlp->prev = lp->prev;
    rfree(lp);
}

// Inserts n bytes at the point: n copies of c, or the bytes at s.
static int insert_run(int n, int c, const char* s)
{
    if (viewmode())
        return rdonly();
    if (n == 0)
        return TRUE;
    if (n < 0)
        return FALSE;

    Line* lp = curwp->point_line;
    int doff = curwp->point_off;
    // Checked before lchange, so that a refused insertion does not mark the buffer changed.
    if ((long)lp->used + n > MAXLINE) {
        upcall.message("%%Line too long");
        return FALSE;
    }
    bool rec = s == nullptr && undo_wanted(); // a run is recorded by its caller
    int lineno = rec ? lnum_of(lp) : 0;
    lchange(WIN_EDIT);

    // The header holds no text, so an insertion at the end of the buffer makes a new last line in
    // front of it.
    if (lp == curbp->header) {
        if (doff != 0) {
            BUG_STOP("insertion at the end of the buffer past offset 0");
            upcall.message("bug: linsert");
            return FALSE;
        }
        Line* nlp = newline_block(n, roundup16(n));
        if (nlp == nullptr)
            return FALSE;
        if (s)
            std::memcpy(nlp->text, s, (std::size_t)n);
        else
            std::memset(nlp->text, c, (std::size_t)n);
        link_before(lp, nlp);
        lnum_linked(nlp);
        added_at_end(curbp, nlp);
        curwp->point_line = nlp;
        curwp->point_off = n;
        if (rec) {
            char ch = (char)c;
            // The last argument tells undo that the text made a new line at the end of the buffer,
            // rather than going into an existing one.
            undo_push(OP_INSC, n, &ch, lineno, 0, true);
        }
        return TRUE;
    }

    col_changed(lp, doff);
    Line* nlp = lp;
    if (lp->used + n > lp->size) {
        // A long line grows by an eighth at a time: typing at its end then
        // copies it now and then, not every sixteen keys.
        long room = (long)lp->used + n;
        if (lp->used >= 4096)
            room += lp->used / 8;
        // With 8000 bytes used and one inserted, room is 8001 + 1000 = 9001, rounded up to 9008,
        // so about a thousand more keys need no copy.
        nlp = newline_block(lp->used + n, roundup16(room < MAXLINE ? room : MAXLINE));
        if (nlp == nullptr)
            return FALSE;
        // Copies the two halves with a gap of n bytes between them, which is filled below for both
        // cases.
        std::memcpy(nlp->text, lp->text, (std::size_t)doff);
        std::memcpy(nlp->text + doff + n, lp->text + doff, (std::size_t)(lp->used - doff));
        link_instead(lp, nlp);
    } else {
        std::memmove(lp->text + doff + n, lp->text + doff, (std::size_t)(lp->used - doff));
        // Only needed in place; a new block was given its final length when it was made.
        lp->used += n;
    }
    if (s)
        std::memcpy(nlp->text + doff, s, (std::size_t)n);
    else
        std::memset(nlp->text + doff, c, (std::size_t)n);

    allwindows([&](Window* wp) {
        if (wp->top_line == lp)
            wp->top_line = nlp;
        if (wp->point_line == lp) {
            wp->point_line = nlp;
            // The current point ends up after the new text, while other windows' points and all
            // marks at that very offset stay in front of it. Inserting 3 bytes at 5 takes the
            // current point from 5 to 8, leaves another window's 5 alone and moves its 6 to 9.
            if (wp == curwp || wp->point_off > doff)
                wp->point_off += n;
        }
        for (int i = 0; i < NMARKS; ++i)
            if (wp->mark_line[i] == lp) {
                wp->mark_line[i] = nlp;
                if (wp->mark_off[i] > doff)
                    wp->mark_off[i] += n;
            }
    });
    // The old address is still needed to find what refers to it, so the old record is freed last.
    if (nlp != lp) {
        move_saved(curbp, lp, nlp, 0);
        lnum_replaced(lp, nlp);
        col_moved(lp, nlp); // the text before doff came along
        pins_replaced(lp, nlp);
        rfree(lp);
    }
    if (rec) {
        char ch = (char)c;
        undo_push(OP_INSC, n, &ch, lineno, doff);
    }
    return TRUE;
}

int linsert(int n, int c) { return insert_run(n, c, nullptr); }

int linstr(const char* text) { return text ? linstr(std::string_view(text)) : TRUE; }

// breaks, when given, has one flag for each byte of text, and a nonzero flag makes that byte a
// line break; a 13 without a flag then goes in as text. Without breaks, each 13 is a line break.
int linstr(std::string_view text, const char* breaks)
{
    if (text.empty())
        return TRUE;
    bool rec = undo_wanted();
    // The start is noted now, since the insertion moves the point and may replace its line.
    int lineno = rec ? lnum_of(curwp->point_line) : 0;
    int pos = curwp->point_off;
    bool at_end = curwp->point_line == curbp->header;

    // The old value is put back at the end rather than 0, so this also works when called while
    // undoing is already set.
    int saved = undoing;
    undoing = 1;
    int status = TRUE;
    long done = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool brk = breaks ? breaks[i] != 0 : c == CR;
        // A run without line breaks goes in with one move of the line's
        // tail (undo records nothing while undoing is set; the whole
        // string is one record below); byte by byte only if that fails.
        std::size_t run = 0;
        // A text of ab, 13, cd goes in as the run ab, a new line and the run cd, which makes done
        // 5.
        while (!brk && i + run < text.size() && run < (std::size_t)MAXLINE &&
               !(breaks ? breaks[i + run] != 0 : text[i + run] == CR))
            ++run;
        if (run > 1 && insert_run((int)run, 0, text.data() + i) == TRUE) {
            done += (long)run;
            // The loop's own ++i takes the last step of the run.
            i += run - 1;
            continue;
        }
        // After a failed run, single bytes go in until one fails too, so as much as fits is
        // inserted.
        status = brk ? lnewline() : linsert(1, (unsigned char)c);
        if (status != TRUE) {
            if (status == FALSE)
                upcall.message("%%Can not insert string");
            break;
        }
        ++done;
    }
    undoing = saved;
    // Only what actually went in is recorded.
    if (rec && done > 0)
        undo_push(OP_ISTR, done, nullptr, lineno, pos, at_end);
    return status;
}

// The character at the point (a byte in 8-bit mode; in UTF-8 mode a
// character with its marks) gives way to s[0..n), except a tab before a
// stop, which the text goes in front of.
static int overwrite(const char* s, int n)
{
    Line* lp = curwp->point_line;
    int off = curwp->point_off;
    // At the end of a line there is nothing to give way, and the text is simply added.
    if (off < lp->used) {
        // With tab stops of 8, a tab at offset 3 stays and the text goes in front of it; at offset
        // 7 the tab has one column left and is replaced.
        bool keep_tab = lgetc(lp, off) == '\t' && tabsize != 0 && off % tabsize != tabsize - 1;
        if (!keep_tab)
            ldelete(utf8 ? u8_next(lp->text, lp->used, off) - off : 1, FALSE);
    }
    int status = TRUE;
    for (int k = 0; k < n && status == TRUE; ++k)
        status = linsert(1, (unsigned char)s[k]);
    return status;
}

int lowrite(int c)
{
    char b = (char)c;
    return overwrite(&b, 1);
}

// Overwrites with text one character at a time. A 13 splits the line and replaces nothing; a null
// text does nothing and succeeds.
int lover(const char* text)
{
    if (text == nullptr)
        return TRUE;
    int status = TRUE;
    int len = (int)std::strlen(text);
    for (const char* p = text; *p; ++p) {
        if (utf8 && *p != CR) {
            int at = (int)(p - text);
            int n = u8_next(text, len, at) - at;
            status = overwrite(p, n);
            // The loop's ++p takes the last step, so p lands on the next character.
            p += n - 1;
        } else {
            status = (*p == CR) ? lnewline() : lowrite((unsigned char)*p);
        }
        if (status != TRUE) {
            upcall.message("%%Out of memory while overwriting");
            break;
        }
    }
    return status;
}

int countfits(long long n, long long each)
{
    if (could_fit(n, each))
        return TRUE;
    upcall.message("%%Not enough memory for a count of %D", (long)n);
    return FALSE;
}

// The text before the point moves to a new line placed in front, and the old record keeps the
// rest. On the header, this puts an empty line at the end of the buffer.
int lnewline()
{
    if (viewmode())
        return rdonly();
    Line* lp = curwp->point_line;
    int doff = curwp->point_off;
    bool rec = undo_wanted();
    int lineno = rec ? lnum_of(lp) : 0;
    lchange(WIN_HARD);

    Line* nlp = lalloc(doff);
    if (nlp == nullptr)
        return FALSE;
    std::memcpy(nlp->text, lp->text, (std::size_t)doff);
    std::memmove(lp->text, lp->text + doff, (std::size_t)(lp->used - doff));
    lp->used -= doff;
    // What is left of the line now starts at offset 0, so none of its remembered columns hold any
    // more.
    col_forget(lp);
    link_before(lp, nlp);
    lnum_linked(nlp);
    if (lp == curbp->header)
        added_at_end(curbp, nlp);

    allwindows([&](Window* wp) {
        if (wp->top_line == lp)
            wp->top_line = nlp;
        // Splitting abcdef at 2 gives ab in nlp and cdef in lp: a position at 1 goes to nlp
        // unchanged, 2 becomes 0 in lp and 4 becomes 2.
        if (wp->point_line == lp) {
            if (wp->point_off < doff)
                wp->point_line = nlp;
            else
                wp->point_off -= doff;
        }
        for (int i = 0; i < NMARKS; ++i)
            if (wp->mark_line[i] == lp) {
                if (wp->mark_off[i] < doff)
                    wp->mark_line[i] = nlp;
                else
                    wp->mark_off[i] -= doff;
            }
    });
    if (rec) {
        char ch = CR;
        undo_push(OP_INSC, 1, &ch, lineno, doff);
    }
    return TRUE;
}

// Pins on two lines being joined into `into`. The line that goes away is
// the second one, unless the first was empty: then it is the first.
static void join_pins(Line* lp, Line* mp, Line* into)
{
    // Reads lp->used and mp->next, so it must be called before the lengths are changed and before
    // either line is freed.
    if (lp->used == 0) {
        pins_gone(lp, into);
        pins_replaced(mp, into);
    } else {
        pins_replaced(lp, into);
        pins_gone(mp, mp->next);
    }
}

// Joins the point line with the next one. *joined tells whether a line
// break really went away (there is none after a non-empty last line).
static int join(bool* joined)
{
    *joined = false;
    Line* lp = curwp->point_line;
    Line* mp = lp->next;
    bool rec = undo_wanted();
    int lineno = rec ? lnum_of(lp) : 0;
    int pos = curwp->point_off;
    char ch = CR;

    if (lp == curbp->header)
        return FALSE;
    // On the last line there is no text to bring up. An empty one is removed whole, which moves
    // the point to the header; a non-empty one stays as it is, and that counts as success.
    if (mp == curbp->header) {
        if (lp->used == 0) {
            if (rec)
                undo_push(OP_DELC, 1, &ch, lineno, pos);
            lfree(lp);
            *joined = true;
        }
        return TRUE;
    }
    if ((long)lp->used + mp->used > MAXLINE) {
        upcall.message("%%Line too long");
        return FALSE;
    }

    int lused = lp->used;
    col_changed(lp, lused);
    col_forget(mp);
    // The second line fits into the spare room of the first, so lp keeps its record. Joining abc
    // and de turns offset 1 on mp into 4 on lp.
    if (lp->size - lp->used >= mp->used) {
        if (rec)
            undo_push(OP_DELC, 1, &ch, lineno, pos);
        std::memcpy(lp->text + lused, mp->text, (std::size_t)mp->used);
        allwindows([&](Window* wp) {
            if (wp->top_line == mp)
                wp->top_line = lp;
            if (wp->point_line == mp) {
                wp->point_line = lp;
                wp->point_off += lused;
            }
            for (int i = 0; i < NMARKS; ++i)
                if (wp->mark_line[i] == mp) {
                    wp->mark_line[i] = lp;
                    wp->mark_off[i] += lused;
                }
        });
        move_saved(curbp, mp, lp, lused);
        join_pins(lp, mp, lp);
        // Raised only now, since join_pins has to see whether the first line was empty.
        lp->used += mp->used;
        lnum_merged(mp, lp);
        lp->next = mp->next;
        mp->next->prev = lp;
        rfree(mp);
        *joined = true;
        return TRUE;
    }

    Line* nlp = lalloc(lused + mp->used);
    if (nlp == nullptr)
        return FALSE;
    // Recorded only once the new line exists, so a failed allocation leaves no undo record for a
    // join that did not happen.
    if (rec)
        undo_push(OP_DELC, 1, &ch, lineno, pos);
    std::memcpy(nlp->text, lp->text, (std::size_t)lused);
    std::memcpy(nlp->text + lused, mp->text, (std::size_t)mp->used);
    nlp->next = mp->next;
    nlp->prev = lp->prev;
    lp->prev->next = nlp;
    mp->next->prev = nlp;
    allwindows([&](Window* wp) {
        if (wp->top_line == lp || wp->top_line == mp)
            wp->top_line = nlp;
        if (wp->point_line == lp)
            wp->point_line = nlp;
        else if (wp->point_line == mp) {
            wp->point_line = nlp;
            wp->point_off += lused;
        }
        for (int i = 0; i < NMARKS; ++i) {
            if (wp->mark_line[i] == lp)
                wp->mark_line[i] = nlp;
            else if (wp->mark_line[i] == mp) {
                wp->mark_line[i] = nlp;
                wp->mark_off[i] += lused;
            }
        }
    });
    move_saved(curbp, lp, nlp, 0);
    move_saved(curbp, mp, nlp, lused);
    // The new record takes over the line number of lp; mp then counts as merged into it, one line
    // fewer.
    lnum_replaced(lp, nlp);
    lnum_merged(mp, nlp);
    col_forget(lp);
    join_pins(lp, mp, nlp);
    rfree(lp);
    rfree(mp);
    *joined = true;
    return TRUE;
}

int ldelnewline()
{
    if (viewmode())
        return rdonly();
    bool joined;
    return join(&joined);
}

// Splices the lines of ring in front of the point line, whatever the point's offset. The ring's
// head is not text: it is left as an empty ring and stays the caller's, while the lines now belong
// to the buffer. `bytes` is the length undo records, which linstr counts with one for each line
// break.
int linsert_lines(Line* ring, long bytes)
{
    if (viewmode())
        return rdonly();
    if (ring->next == ring)
        return TRUE;
    Line* at = curwp->point_line;
    bool rec = undo_wanted();
    int lineno = rec ? lnum_of(at) : 0;
    lchange(WIN_HARD);
    Line* first = ring->next;
    Line* last = ring->prev;
    first->prev = at->prev;
    at->prev->next = first;
    last->next = at;
    at->prev = last;
    ring->next = ring->prev = ring;
    lnum_forget();
    if (rec)
        undo_push(OP_ISTR, bytes, nullptr, lineno, 0);
    return TRUE;
}

// Moves positions on `lp` after a deletion of `c` bytes at `d`.
static void close_gap(Line* lp, int d, int c)
{
    // Deleting 3 bytes at 4 takes offset 9 to 6, pulls 5 back to 4 and leaves 2 alone.
    auto fix = [&](int& off) {
        if (off >= d + c)
            off -= c;
        else if (off > d)
            off = d;
    };
    allwindows([&](Window* wp) {
        if (wp->point_line == lp)
            fix(wp->point_off);
        for (int i = 0; i < NMARKS; ++i)
            if (wp->mark_line[i] == lp)
                fix(wp->mark_off[i]);
    });
}

// Deletes n bytes forward, or -n backward when n is negative, with a line break counting as one.
// Deleted text goes to the kill buffer when kflag is set. Reaching an end of the buffer returns
// FALSE, and what was deleted up to there stays deleted.
int ldelete(long n, int kflag)
{
    if (viewmode())
        return rdonly();
    bool rec = undo_wanted();

    // Each pass takes the rest of one line or one line break, and reads the point again because a
    // join may have replaced its line. With abc above de, the point at 1 and n = 4, the passes
    // take bc, the break and d, leaving ae.
    while (n > 0) {
        Line* lp = curwp->point_line;
        int doff = curwp->point_off;
        if (lp == curbp->header)
            return FALSE;
        long c = lp->used - doff;
        if (c > n)
            c = n;
        if (c == 0) {
            lchange(WIN_HARD);
            bool joined;
            if (join(&joined) != TRUE)
                return FALSE;
            if (!joined) // end of a non-empty last line: nothing more to delete
                return TRUE;
            if (kflag && kinsert(0, CR) != TRUE)
                return FALSE;
            --n;
            continue;
        }
        lchange(WIN_EDIT);
        // The bytes are saved while they are still in the line. If the kill buffer cannot grow,
        // this line's text has not been touched yet.
        if (kflag)
            for (long i = 0; i < c; ++i)
                if (kinsert_byte(0, lp->text[doff + i]) != TRUE)
                    return FALSE;
        if (rec)
            undo_push(OP_DSTR, c, lp->text + doff, lnum_of(lp), doff);
        col_changed(lp, doff);
        std::memmove(lp->text + doff, lp->text + doff + c, (std::size_t)(lp->used - doff - c));
        lp->used -= (int)c;
        close_gap(lp, doff, (int)c);
        n -= c;
    }

    while (n < 0) {
        Line* lp = curwp->point_line;
        int doff = curwp->point_off;
        if (lp == curbp->header->next && doff == 0)
            return FALSE;
        long c = doff;
        if (c > -n)
            c = -n;
        if (c == 0) {
            lchange(WIN_HARD);
            Line* prev = lp->prev;
            // A break is deleted backward by stepping to the end of the line before and joining
            // forward from there.
            curwp->point_line = prev;
            curwp->point_off = prev->used;
            curwp->flags |= WIN_MOVE;
            bool joined;
            if (join(&joined) != TRUE)
                return FALSE;
            // From the header the step back only reaches the end of a non-empty last line. No
            // break went away then, so none is killed, though the step still counts.
            if (joined && kflag && kinsert(1, CR) != TRUE)
                return FALSE;
            ++n;
            continue;
        }
        lchange(WIN_EDIT);
        int start = doff - (int)c;
        // Prepending goes from the last byte to the first, so that the kill buffer reads in text
        // order: for abc it gets c, b, a.
        if (kflag)
            for (long i = c - 1; i >= 0; --i)
                if (kinsert_byte(1, lp->text[start + i]) != TRUE)
                    return FALSE;
        if (rec)
            undo_push(OP_DSTR, c, lp->text + start, lnum_of(lp), start);
        col_changed(lp, start);
        std::memmove(lp->text + start, lp->text + doff, (std::size_t)(lp->used - doff));
        lp->used -= (int)c;
        close_gap(lp, start, (int)c);
        n += c;
    }
    return TRUE;
}

// dst must hold NSTRING bytes; a longer line is cut to NSTRING - 1.
char* getctext(char* dst)
{
    Line* lp = curwp->point_line;
    int n = lp->used < NSTRING - 1 ? lp->used : NSTRING - 1;
    std::memcpy(dst, lp->text, (std::size_t)n);
    dst[n] = 0;
    return dst;
}

// Appends a line to any buffer, current or not. It neither marks the buffer changed nor records
// undo, and it ignores view mode.
int addline(Buffer* bp, const char* text)
{
    int n = (int)std::strlen(text);
    Line* lp = lalloc(n);
    if (lp == nullptr)
        return FALSE;
    std::memcpy(lp->text, text, (std::size_t)n);
    link_before(bp->header, lp);
    lnum_appended(bp);
    added_at_end(bp, lp);
    // A saved point on the header goes to the new line, so a buffer filled this way from empty
    // opens at its first line.
    if (bp->point_line == bp->header)
        bp->point_line = lp;
    return TRUE;
}

// Where a position of a line moves to through replacements made one by one
// (deletion first: a position within the deleted bytes or just after them
// goes to its start; then insertion: only positions after it move on).
static int through_edits(int p, const LineEdit* ed, int count)
{
    // Edit offsets are those of the original line; shift turns them into offsets after the earlier
    // edits. Take an edit at 2 with del 3 and ins 1, then one at 8 with ins 2: position 9 becomes
    // 6, then 7, and the second edit, now at 6, makes it 9.
    long shift = 0;
    for (int i = 0; i < count; ++i) {
        long d = ed[i].off + shift;
        // The edits are in ascending order, so the first one past p ends the walk.
        if (d > p)
            break;
        if (ed[i].del > 0) {
            if (p >= d + ed[i].del)
                p -= ed[i].del;
            else if (p > d)
                p = (int)d;
        }
        if (p > d)
            p += ed[i].ins;
        shift += ed[i].ins - ed[i].del;
    }
    return p;
}

// Makes several replacements in one line with a single copy. The edits must be in ascending order
// and must not overlap, with offsets in the original line. text holds the inserted bytes of all
// edits end to end, and piece_len the lengths of their pieces in the same order, which undo
// records one by one. *nlp_out receives the record that holds the line afterwards, or lp when
// nothing was done.
int lreplace(Line* lp, const LineEdit* ed, int count, const char* text, const int* piece_len, Line** nlp_out)
{
    *nlp_out = lp;
    if (viewmode())
        return rdonly();
    if (count <= 0)
        return TRUE;
    // The longest the line gets on the way, as each insertion follows its deletion.
    long len = lp->used, longest = len;
    long changes = 0;
    // An edit that keeps the length fits both. A mix of growing and shrinking edits fits neither:
    // in place, either copying direction could overwrite bytes not yet moved, so it gets a new
    // block.
    bool shrinks = true, grows = true;
    for (int i = 0; i < count; ++i) {
        len += ed[i].ins - ed[i].del;
        if (len > longest)
            longest = len;
        changes += (ed[i].del > 0) + ed[i].pieces;
        shrinks = shrinks && ed[i].ins <= ed[i].del;
        grows = grows && ed[i].ins >= ed[i].del;
    }
    // Nothing has been changed so far; this and a failed allocation below return FALSE without a
    // message.
    if (longest > MAXLINE)
        return FALSE;
    int newlen = (int)len;
    bool in_place = shrinks || (grows && newlen <= lp->size);
    Line* nlp = lp;
    if (!in_place) {
        // From the packed store, like the lines of a file: a replacement
        // all over a big file makes as many new lines as reading it did.
        long want = newlen;
        if (newlen >= 4096)
            want += newlen / 8;
        std::size_t bytes = (sizeof(Line) + (std::size_t)(want < MAXLINE ? want : MAXLINE) + alignof(Line) - 1) &
                            ~(alignof(Line) - 1);
        nlp = (Line*)room_packed(bytes);
        if (nlp == nullptr)
            return FALSE;
        nlp->size = (int)(bytes - sizeof(Line));
        nlp->used = newlen;
    }

    // The records the edits one by one would push, oldest first; the
    // deleted bytes are still in lp.
    if (undo_wanted()) {
        int lineno = lnum_of(lp);
        long shift = 0;
        const int* pl = piece_len;
        for (int i = 0; i < count; ++i) {
            // The deleted bytes are found at the original offset, while undo is given the offset
            // as it stands after the earlier edits. After an edit with del 3 and ins 1, one at 8
            // is recorded at 6.
            int at = (int)(ed[i].off + shift);
            if (ed[i].del > 0)
                undo_push(OP_DSTR, ed[i].del, lp->text + ed[i].off, lineno, at);
            for (int k = 0; k < ed[i].pieces; ++k) {
                undo_push(OP_ISTR, *pl, nullptr, lineno, at);
                at += *pl++;
            }
            shift += ed[i].ins - ed[i].del;
        }
    }
    lchange(WIN_EDIT);
    // As many changes as the edits one by one would count.
    text_changes += (unsigned long)(changes - 1);
    curbp->change_stamp = text_changes;
    if (curbp->exec_count > 0)
        running_text_changes += (unsigned long)(changes - 1);
    // Columns before the first edit stay valid.
    col_changed(lp, ed[0].off);

    if (nlp != lp || shrinks) {
        // Front to back: the text never moves right, or lands in a new block.
        char* dst = nlp->text;
        const char* t = text;
        int src = 0;
        for (int i = 0; i < count; ++i) {
            // keep is the untouched text between two edits. For hello with 3 bytes at 1 replaced
            // by a, the steps copy h, a and the remaining o, giving hao.
            int keep = ed[i].off - src;
            std::memmove(dst, lp->text + src, (std::size_t)keep);
            dst += keep;
            if (ed[i].ins > 0)
                std::memcpy(dst, t, (std::size_t)ed[i].ins);
            dst += ed[i].ins;
            t += ed[i].ins;
            src = ed[i].off + ed[i].del;
        }
        std::memmove(dst, lp->text + src, (std::size_t)(lp->used - src));
    } else {
        // Back to front: the text only moves right, within the block.
        char* dst = lp->text + newlen;
        const char* t = text;
        for (int i = 0; i < count; ++i)
            t += ed[i].ins;
        int src = lp->used;
        for (int i = count - 1; i >= 0; --i) {
            int from = ed[i].off + ed[i].del;
            dst -= src - from;
            std::memmove(dst, lp->text + from, (std::size_t)(src - from));
            t -= ed[i].ins;
            dst -= ed[i].ins;
            if (ed[i].ins > 0)
                std::memcpy(dst, t, (std::size_t)ed[i].ins);
            src = ed[i].off;
        }
    }

    allwindows([&](Window* wp) {
        if (wp->top_line == lp)
            wp->top_line = nlp;
        if (wp->point_line == lp) {
            wp->point_line = nlp;
            wp->point_off = through_edits(wp->point_off, ed, count);
        }
        for (int i = 0; i < NMARKS; ++i)
            if (wp->mark_line[i] == lp) {
                wp->mark_line[i] = nlp;
                wp->mark_off[i] = through_edits(wp->mark_off[i], ed, count);
            }
    });
    // The copying above still needed the old text, so the new record joins the ring only now, and
    // the old one is freed after everything that named it has moved.
    if (nlp != lp) {
        link_instead(lp, nlp);
        move_saved(curbp, lp, nlp, 0);
        lnum_replaced(lp, nlp);
        col_moved(lp, nlp);
        pins_replaced(lp, nlp);
        rfree(lp);
    } else {
        // Set this late because the copying above measures the tail by the old length.
        lp->used = newlen;
    }
    *nlp_out = nlp;
    return TRUE;
}
