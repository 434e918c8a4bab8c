#include "edit/region.h"

#include <climits>
#include <cstring>

#include "display/display.h"
#include "display/interrupt.h"
#include "display/mlwrite.h"
#include "edit/entry.h"
#include "edit/motion.h"
#include "edit/word.h"
#include "text/bug.h"
#include "text/chartab.h"
#include "text/column.h"
#include "text/flags.h"
#include "text/kill.h"
#include "text/line.h"
#include "text/linenum.h"
#include "text/records.h"
#include "text/undo.h"
#include "text/utf8.h"

static constexpr int CR = 13;

int getregion(Region* rp)
{
    Line* mline = curwp->mark_line[0];
    if (mline == nullptr) {
        mlwrite("No mark set in this window");
        return FALSE;
    }
    Line* pline = curwp->point_line;
    int poff = curwp->point_off;
    int moff = curwp->mark_off[0];
    if (pline == mline) {
        rp->line = pline;
        rp->offset = poff < moff ? poff : moff;
        rp->size = poff < moff ? moff - poff : poff - moff;
        return TRUE;
    }

    // Search both ways at once: a nearby mark is found quickly even in a
    // very large buffer.
    Line* hp = curbp->header;
    Line* flp = pline;
    Line* blp = pline;
    long fsize = (long)pline->used - poff + 1;
    long bsize = poff;
    for (;;) {
        if (flp == hp && blp->prev == hp) {
            BUG_STOP("the mark is not in the current buffer");
            mlwrite("Bug: lost mark");
            return FALSE;
        }
        if (flp != hp) {
            flp = flp->next;
            if (flp == mline) {
                rp->line = pline;
                rp->offset = poff;
                rp->size = fsize + moff;
                return TRUE;
            }
            fsize += flp->used + 1;
        }
        if (blp->prev != hp) {
            blp = blp->prev;
            bsize += blp->used + 1;
            if (blp == mline) {
                rp->line = blp;
                rp->offset = moff;
                rp->size = bsize - moff;
                return TRUE;
            }
        }
    }
}

int reglines()
{
    Region r;
    if (getregion(&r) != TRUE)
        return 0;
    long s = r.size + r.offset;
    int count = 0;
    for (Line* lp = r.line; s > 0; lp = lp->next) {
        s -= lp->used + 1;
        ++count;
    }
    curwp->point_line = r.line;
    curwp->point_off = r.offset;
    curwp->flags |= WIN_MOVE;
    return count;
}

char* regtostr(char* dst, const Region* rp)
{
    Line* lp = rp->line;
    int off = rp->offset;
    char* p = dst;
    for (long n = rp->size; n > 0; --n) {
        if (off == lp->used) {
            *p++ = CR;
            lp = lp->next;
            off = 0;
        } else {
            *p++ = lp->text[off++];
        }
    }
    *p = 0;
    return dst;
}

char* getreg(char* dst)
{
    Region r;
    if (getregion(&r) != TRUE)
        return std::strcpy(dst, "ERROR");
    if (r.size > NSTRING - 1)
        r.size = NSTRING - 1;
    return regtostr(dst, &r);
}

// Every kill starts a fresh kill buffer unless it directly follows a kill.
static void startkill()
{
    if (!(lastflag & CF_KILL))
        next_kill();
    thisflag |= CF_KILL;
}

int killregion(int, int)
{
    if (curbp->modes & MDVIEW)
        return rdonly();
    Region r;
    int s = getregion(&r);
    if (s != TRUE)
        return s;
    startkill();
    undo_insert(OP_CPOS, 0, nullptr);
    curwp->point_line = r.line;
    curwp->point_off = r.offset;
    curwp->flags |= WIN_MOVE;
    return ldelete(r.size, TRUE);
}

int copyregion(int, int)
{
    Region r;
    int s = getregion(&r);
    if (s != TRUE)
        return s;
    startkill();
    Line* lp = r.line;
    int off = r.offset;
    for (long n = r.size; n > 0; --n) {
        if (off == lp->used) {
            s = kinsert(0, CR);
            lp = lp->next;
            off = 0;
        } else {
            s = kinsert_byte(0, lgetc(lp, off++));
        }
        if (s != TRUE)
            return s;
    }
    mlwrite("[region copied]");
    return TRUE;
}

// Changes letters in place; each change is recorded at its own position so
// that undo puts back exactly the old character.
static int caseregion(bool toupper)
{
    if (curbp->modes & MDVIEW)
        return rdonly();
    Region r;
    int s = getregion(&r);
    if (s != TRUE)
        return s;
    lchange(WIN_HARD);
    Line* oline = curwp->point_line;
    int ooff = curwp->point_off;
    Line* lp = r.line;
    int off = r.offset;
    for (long n = r.size; n > 0; --n) {
        if (off == lp->used) {
            lp = lp->next;
            off = 0;
            continue;
        }
        int c = lgetc(lp, off);
        if (utf8 && c >= 0x80) {
            // The whole character at once, its bytes counted off the region.
            int next = u8_next(lp->text, lp->used, off);
            recase_char(lp, off, toupper);
            n -= next - off - 1;
            off = next;
            continue;
        }
        bool change = toupper ? is_lower(c) : is_upper(c);
        if (change) {
            curwp->point_line = lp;
            curwp->point_off = off;
            char old = (char)c;
            lp->text[off] = (char)(toupper ? upperc(c) : lowerc(c));
            col_changed(lp, off);
            undo_insert(OP_REPC, 1, &old);
        }
        ++off;
    }
    curwp->point_line = oline;
    curwp->point_off = ooff;
    return TRUE;
}

int lowerregion(int, int) { return caseregion(false); }
int upperregion(int, int) { return caseregion(true); }

// Offsets of lines kept while narrowed start again at 1; undo records made
// before narrowing would name the wrong lines, so they are dropped, and
// those made while narrowed are shifted by the lines that come back above.
int narrow(int, int)
{
    if (curbp->flags & BUF_NARROWED) {
        mlwrite("%%This buffer is already narrowed");
        return FALSE;
    }
    Region r;
    int s = getregion(&r);
    if (s != TRUE)
        return s;
    Line* rl = r.line;
    curwp->point_line = rl;
    curwp->point_off = 0;
    long sz = r.size + r.offset;
    if (sz <= rl->used) {
        mlwrite("%%Must narrow at least 1 full line");
        return FALSE;
    }

    Buffer* bp = curbp;
    Line* hp = bp->header;
    undo_zot(bp);
    lnum_forget(curbp);

    // The line holding the region's end is the first one not kept.
    Line* el = rl;
    while (sz > el->used) {
        sz -= el->used + 1;
        el = el->next;
    }

    if (rl != hp->next) {
        bp->narrow_top = hp->next;
        rl->prev->next = nullptr;
        rl->prev = hp;
        hp->next = rl;
    }
    if (el != hp) {
        bp->narrow_bottom = el;
        Line* last = hp->prev;
        el->prev->next = hp;
        hp->prev = el->prev;
        last->next = nullptr;
    }
    // A macro standing on a hidden line goes on with the first line after it.
    pins_hidden(bp, bp->narrow_top, rl);
    pins_hidden(bp, bp->narrow_bottom, hp);

    allwindows([&](Window* wp) {
        if (wp->buffer != bp)
            return;
        wp->top_line = rl;
        wp->point_line = rl;
        wp->point_off = 0;
        for (int i = 0; i < NMARKS; ++i) {
            wp->mark_line[i] = rl;
            wp->mark_off[i] = 0;
        }
        wp->flags |= WIN_HARD | WIN_MODE;
    });
    bp->flags |= BUF_NARROWED;
    mlwrite("[Buffer is narrowed]");
    return TRUE;
}

int widen(int, int)
{
    Buffer* bp = curbp;
    if (!(bp->flags & BUF_NARROWED)) {
        mlwrite("%%This buffer is not narrowed");
        return FALSE;
    }
    Line* hp = bp->header;
    if (bp->narrow_top) {
        long above = 1;
        Line* tl = bp->narrow_top;
        for (; tl->next; tl = tl->next)
            ++above;
        Line* first = hp->next;
        tl->next = first;
        first->prev = tl;
        hp->next = bp->narrow_top;
        bp->narrow_top->prev = hp;
        bp->narrow_top = nullptr;
        for (UndoRecord* up = bp->undo_head; up; up = up->next)
            up->line_no = (int)(up->line_no + above);
    }
    if (bp->narrow_bottom) {
        Line* bl = bp->narrow_bottom;
        if (curwp->point_line == hp) {
            curwp->point_line = bl;
            curwp->point_off = 0;
        }
        for (int i = 0; i < NMARKS; ++i)
            if (curwp->mark_line[i] == hp) {
                curwp->mark_line[i] = bl;
                curwp->mark_off[i] = 0;
            }
        Line* last = hp->prev;
        Line* tail = bl;
        while (tail->next)
            tail = tail->next;
        last->next = bl;
        bl->prev = last;
        tail->next = hp;
        hp->prev = tail;
        bp->narrow_bottom = nullptr;
        // Typing at the narrowed end began a new last line; with the lines
        // below back, that line is no longer last, so its undo takes its
        // line break along explicitly or a blank line would stay behind.
        for (UndoRecord* up = bp->undo_head; up; up = up->next)
            if (up->made_line) {
                up->made_line = false;
                ++up->count;
            }
    }
    lnum_forget(curbp);
    lines_relinked(bp);
    allwindows([&](Window* wp) {
        if (wp->buffer == bp)
            wp->flags |= WIN_HARD | WIN_MODE;
    });
    bp->flags &= ~BUF_NARROWED;
    mlwrite("[Buffer is widened]");
    return TRUE;
}

int indent_region(int, int n)
{
    if (curbp->modes & MDVIEW)
        return rdonly();
    if (n < 0)
        return FALSE;
    int k = reglines();
    bool cmode = (curbp->modes & MDCMOD) != 0;
    for (int i = 0; i < k; ++i) {
        curwp->point_off = 0;
        Line* lp = curwp->point_line;
        bool directive = cmode && lp->used > 0 && lp->text[0] == '#';
        if (!directive && lp != curbp->header) {
            int s = linsert(n, '\t');
            if (s != TRUE)
                return s;
        }
        forwline(FALSE, 1);
    }
    curwp->point_off = 0;
    thisflag &= ~CF_LINE;
    lchange(WIN_EDIT);
    return TRUE;
}

int undent_region(int, int n)
{
    if (curbp->modes & MDVIEW)
        return rdonly();
    int k = reglines();
    for (int i = 0; i < k; ++i) {
        for (int j = 0; j < n; ++j) { // a line without a leading tab has no more to give
            curwp->point_off = 0;
            Line* lp = curwp->point_line;
            if (lp->used == 0 || lp->text[0] != '\t')
                break;
            ldelete(1, FALSE);
        }
        forwline(FALSE, 1);
    }
    thisflag &= ~CF_LINE;
    lchange(WIN_EDIT);
    return TRUE;
}

// The region-line frame shared by the tab converters and trimming:
// without an argument the count is the region's line count, walked from
// its start; a negative count walks upwards.
template <class Fn> static void eachline(int f, int n, Fn convert)
{
    if (!f)
        n = reglines();
    int step = n > 0 ? 1 : -1;
    // Past either end of the buffer there is nothing more to convert.
    while (n != 0 && !interrupted()) {
        convert();
        if (forwline(TRUE, step) != TRUE)
            break;
        n -= step;
    }
}

// Replaces the tab at the point by spaces up to the next stop counted from
// `col`; the point stays on the first space.
static int expandtab(int col)
{
    int k = tabsize - col % tabsize;
    int s = ldelete(1, FALSE);
    if (s == TRUE)
        s = linsert(k, ' ');
    if (s == TRUE)
        curwp->point_off -= k;
    return s;
}

int detab(int f, int n)
{
    if (curbp->modes & MDVIEW)
        return rdonly();
    if (tabsize == 0)
        return FALSE;
    int status = TRUE;
    eachline(f, n, [&] {
        curwp->point_off = 0;
        int col = 0; // one per character; in UTF-8 mode display columns
        while (status == TRUE && curwp->point_off < curwp->point_line->used) {
            if (lgetc(curwp->point_line, curwp->point_off) == '\t')
                status = expandtab(utf8 ? col : curwp->point_off);
            if (utf8)
                col = charstep(curwp->point_line, &curwp->point_off, col);
            else
                ++curwp->point_off;
        }
    });
    curwp->point_off = 0;
    thisflag &= ~CF_LINE;
    lchange(WIN_EDIT);
    return status;
}

int entab(int f, int n)
{
    if (curbp->modes & MDVIEW)
        return rdonly();
    if (tabsize == 0)
        return FALSE;
    int status = TRUE;
    eachline(f, n, [&] {
        curwp->point_off = 0;
        int c = 0;  // column, one per character stepped over (UTF-8: its width)
        int s = -1; // column where the current run of blanks began
        while (status == TRUE && curwp->point_off < curwp->point_line->used) {
            if (s >= 0 && c >= s - s % tabsize + tabsize) {
                if (c - s > 1) {
                    curwp->point_off -= c - s;
                    status = ldelete(c - s, FALSE);
                    if (status == TRUE)
                        status = linsert(1, '\t');
                    if (status != TRUE)
                        break;
                }
                s = -1;
            }
            int ch = lgetc(curwp->point_line, curwp->point_off);
            if (ch == '\t') {
                status = expandtab(c);
                if (status != TRUE)
                    break;
                ch = ' ';
            }
            if (ch == ' ') {
                if (s == -1)
                    s = c;
            } else {
                s = -1;
            }
            if (utf8 && ch != ' ') {
                c = charstep(curwp->point_line, &curwp->point_off, c);
                continue;
            }
            ++c;
            ++curwp->point_off;
        }
    });
    curwp->point_off = 0;
    thisflag &= ~CF_LINE;
    lchange(WIN_EDIT);
    return status;
}

// Trailing blanks right of the point go through the deletion primitive, so
// other positions inside them move to the new line end and undo can bring
// them back; nothing reaches the kill ring.
int trim(int f, int n)
{
    if (curbp->modes & MDVIEW)
        return rdonly();
    int status = TRUE;
    eachline(f, n, [&] {
        Line* lp = curwp->point_line;
        int end = lp->used;
        while (end > curwp->point_off && (lp->text[end - 1] == ' ' || lp->text[end - 1] == '\t'))
            --end;
        if (end < lp->used && status == TRUE) {
            int off = curwp->point_off;
            curwp->point_off = end;
            status = ldelete(lp->used - end, FALSE);
            curwp->point_off = off;
        }
    });
    lchange(WIN_EDIT);
    thisflag &= ~CF_LINE;
    return status;
}
