#include "text/column.h"

#include <climits>

#include "text/records.h"
#include "text/utf8.h"

int nextcol(int col, int c)
{
    c &= 0xff;
    if (c == '\t' && tabsize > 0)
        return col + tabsize - col % tabsize;
    if (c < 32 || c == 127)
        return col + 2; // shown as ^X (a tab too when there are no stops)
    if (c >= 128 && (disphigh || c < 160)) // C1 bytes are never shown raw
        return col + (c >= 160 && c != 255 ? 3 : 4); // ^! and the byte less 128
    return col + 1;
}

// The column after the character at *i (a byte in 8-bit mode), drawn at
// col; *i moves past it. In UTF-8 mode a character is a sequence with its
// marks, a bad byte shows as a 4-column escape.
int charstep(const Line* lp, int* i, int col)
{
    int c = lgetc(lp, *i);
    if (!utf8 || c == '\t' || (c < 0x80 && (*i + 1 >= lp->used || lgetc(lp, *i + 1) < 0x80))) {
        ++*i;
        return nextcol(col, c);
    }
    return col + u8_charwidth(lp->text, lp->used, *i, i);
}

// Column counts walk a line from its start, which on a line of megabytes
// is too slow to do per key. A few remembered (line, offset, column)
// places let a walk start from the nearest one at or before the target;
// the line primitives drop the places a change could have moved. Each
// place also keeps the step before it, so a change right at the place
// (typing at the point) still leaves something to start from.
namespace {
struct ColPlace {
    const Line* lp; // null: unused
    int off, col;
    int prev_off, prev_col; // the step before; prev_off < 0: none
    int tabsize;
    bool disphigh, utf8;
};
constexpr int NPLACES = 4;
ColPlace places[NPLACES];
int next_victim;

// The place on lp nearest at or before offset off and column maxcol
// that the width settings allow.
const ColPlace* nearest(const Line* lp, int off, int maxcol)
{
    const ColPlace* best = nullptr;
    for (const ColPlace& p : places)
        if (p.lp == lp && p.off <= off && p.col <= maxcol && p.tabsize == tabsize && p.disphigh == (disphigh != 0) &&
            p.utf8 == (utf8 != 0) &&
            (best == nullptr || p.off > best->off))
            best = &p;
    return best;
}

void remember(const Line* lp, int off, int col, int prev_off, int prev_col)
{
    for (ColPlace& p : places)
        if (p.lp == lp && p.off == off) {
            p = {lp, off, col, prev_off, prev_col, tabsize, disphigh != 0, utf8 != 0};
            return;
        }
    places[next_victim] = {lp, off, col, prev_off, prev_col, tabsize, disphigh != 0, utf8 != 0};
    next_victim = (next_victim + 1) % NPLACES;
}

// Walks lp a character at a time from the nearest place (at most at
// column maxcol) while `more(col, next)` holds for the character's start
// and end columns; returns the offset reached, its column in *colp, and
// remembers it.
template <typename More>
int walk(const Line* lp, int limit, int maxcol, int* colp, More more)
{
    int i = 0, col = 0, pi = -1, pc = 0;
    if (const ColPlace* p = nearest(lp, limit, maxcol)) {
        i = p->off;
        col = p->col;
        pi = p->prev_off;
        pc = p->prev_col;
    }
    while (i < limit) {
        int j = i;
        int next = charstep(lp, &j, col);
        if (!more(col, next))
            break;
        pi = i;
        pc = col;
        i = j;
        col = next;
    }
    remember(lp, i, col, pi, pc);
    *colp = col;
    return i;
}
} // namespace

void col_changed(const Line* lp, int off)
{
    for (ColPlace& p : places) {
        if (p.lp != lp || p.off < off)
            continue;
        if (p.prev_off >= 0 && p.prev_off < off)
            p = {lp, p.prev_off, p.prev_col, -1, 0, p.tabsize, p.disphigh, p.utf8};
        else
            p.lp = nullptr;
    }
}

void col_forget(const Line* lp)
{
    for (ColPlace& p : places)
        if (lp == nullptr || p.lp == lp)
            p.lp = nullptr;
}

void col_moved(const Line* from, const Line* to)
{
    for (ColPlace& p : places)
        if (p.lp == from)
            p.lp = to;
}

int findcol(Line* lp, int off)
{
    int col;
    walk(lp, off, INT_MAX, &col, [](int, int) { return true; });
    return col;
}

int col_start(const Line* lp, int col, int* startcol)
{
    return walk(lp, lp->used, col, startcol, [&](int, int next) { return next <= col; });
}

int getccol(int bflg)
{
    Line* lp = curwp->point_line;
    if (!bflg)
        return findcol(lp, curwp->point_off);
    int col = 0;
    for (int i = 0; i < curwp->point_off;) {
        int c = lgetc(lp, i);
        if (c != ' ' && c != '\t')
            break;
        col = charstep(lp, &i, col);
    }
    return col;
}

int setccol(int pos)
{
    Line* lp = curwp->point_line;
    int col;
    int i = walk(lp, lp->used, pos - 1, &col, [&](int c, int) { return c < pos; });
    curwp->point_off = i;
    return col >= pos ? TRUE : FALSE;
}
