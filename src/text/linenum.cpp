#include "text/linenum.h"

#include <cstdlib>

#include "text/column.h"
#include "text/records.h"

// The last line whose number was computed: recording happens at the point,
// which rarely moves far between changes, so a walk from here is short.
// The ring's first line and the narrowing chains are kept too: when any
// of them changed behind our back the cache is not trusted.
static struct {
    Buffer* bp;
    Line* lp;
    int num;
    Line* first;
    Line* ntop;
    Line* nbot;
} lcache;

// The number of lines of one buffer, so that lines near its end are
// numbered from there: the end of a large file is as near as its start.
// Kept by the same reports as the cache above, with the same checks.
static struct {
    Buffer* bp;
    int lines;
    Line* first;
    Line* ntop;
    Line* nbot;
} lcount;

static bool count_ok(Buffer* bp)
{
    return lcount.bp == bp && lcount.first == bp->header->next && lcount.ntop == bp->narrow_top &&
           lcount.nbot == bp->narrow_bottom;
}

static void count_set(Buffer* bp, int lines)
{
    lcount = {bp, lines, bp->header->next, bp->narrow_top, bp->narrow_bottom};
}

// The current buffer gained (+1) or lost (-1) a line; `first` is its first
// line afterwards.
static void count_add(int delta, Line* first)
{
    if (lcount.bp != curbp)
        return;
    lcount.lines += delta;
    lcount.first = first;
}

void lnum_known(Buffer* bp, int lines) { count_set(bp, lines); }

int lnum_count_save() { return lcount.bp ? lcount.lines : -1; }

void lnum_count_restore(Buffer* bp, int saved)
{
    if (saved >= 0 && lcount.bp == bp)
        count_set(bp, saved);
}

void lnum_appended(Buffer* bp)
{
    if (lcount.bp == bp) {
        ++lcount.lines;
        lcount.first = bp->header->next;
    }
}

void lnum_forget(Buffer* bp)
{
    lcache.bp = nullptr;
    if (bp == nullptr || lcount.bp == bp)
        lcount.bp = nullptr;
    col_forget(nullptr); // lines were freed or relinked in bulk
}

static void cache_set(Buffer* bp, Line* lp, int num)
{
    if (lp == bp->header) { // its number moves with every appended line
        if (lp->prev == lp) {
            lcache.bp = nullptr;
            return;
        }
        lp = lp->prev;
        --num;
    }
    lcache = {bp, lp, num, bp->header->next, bp->narrow_top, bp->narrow_bottom};
}

static bool cache_ok(Buffer* bp)
{
    return lcache.bp == bp && lcache.first == bp->header->next && lcache.ntop == bp->narrow_top &&
           lcache.nbot == bp->narrow_bottom;
}

static void cache_refresh_first()
{
    if (lcache.bp)
        lcache.first = lcache.bp->header->next;
}

void lnum_linked(Line* lp)
{
    count_add(1, curbp->header->next);
    if (lcache.bp == nullptr)
        return;
    if (lcache.lp == lp->next)
        ++lcache.num;
    else if (lcache.lp != lp->prev && lp->next != lcache.bp->header)
        lcache.bp = nullptr; // somewhere unknown: maybe above the cached line
    cache_refresh_first();
}

void lnum_unlinked(Line* lp, Line* next)
{
    count_add(-1, curbp->header->next == lp ? next : curbp->header->next);
    if (lcache.bp == nullptr)
        return;
    if (lcache.lp == lp) {
        if (next != lcache.bp->header) {
            lcache.lp = next; // next inherits lp's number
        } else if (lp->prev != lcache.bp->header) {
            // The last line goes (undoing lines opened at the end): the
            // one before it is next to be asked for.
            lcache.lp = lp->prev;
            --lcache.num;
        } else {
            lcache.bp = nullptr;
        }
    } else if (lcache.lp == next) {
        --lcache.num;
    } else if (lcache.lp != lp->prev && next != lcache.bp->header) {
        lcache.bp = nullptr;
    }
    if (lcache.bp) // the first line may be the one leaving
        lcache.first = lcache.bp->header->next == lp ? next : lcache.bp->header->next;
}

void lnum_replaced(Line* olp, Line* nlp)
{
    if (lcount.bp == curbp)
        lcount.first = curbp->header->next == olp ? nlp : curbp->header->next;
    if (lcache.bp == nullptr)
        return;
    if (lcache.lp == olp)
        lcache.lp = nlp;
    cache_refresh_first();
}

void lnum_merged(Line* mp, Line* into)
{
    count_add(-1, curbp->header->next);
    if (lcache.bp == nullptr)
        return;
    if (lcache.lp == mp) {
        lcache.lp = into;
        --lcache.num;
    } else if (lcache.lp == mp->next) {
        --lcache.num;
    } else if (lcache.lp != into && mp->next != lcache.bp->header) {
        lcache.bp = nullptr;
    }
}

int lnum_of(Line* target)
{
    Buffer* bp = curbp;
    Line* hp = bp->header;
    bool cached = cache_ok(bp);
    bool counted = count_ok(bp);
    int num;
    // Search outwards from the target for a line whose number is known:
    // the cached one, the first line, or (with the count) the header.
    Line* fw = target;
    Line* bw = target;
    for (int dist = 0;; ++dist) {
        if (cached && fw == lcache.lp) {
            num = lcache.num - dist;
            break;
        }
        if (cached && bw == lcache.lp) {
            num = lcache.num + dist;
            break;
        }
        if (counted && fw == hp) {
            num = lcount.lines + 1 - dist;
            break;
        }
        if (bw->prev == hp) {
            num = 1 + dist;
            break;
        }
        if (fw != hp)
            fw = fw->next;
        bw = bw->prev;
        if (bw == nullptr || bw == target) {
            // Not a line of this buffer (a window not yet moved to it):
            // numbered after its last line, as a walk from the top finds.
            num = 1;
            for (Line* lp = hp->next; lp != hp; lp = lp->next)
                ++num;
            cache_set(bp, target, num);
            return num;
        }
    }
    if (target == hp)
        count_set(bp, num - 1);
    cache_set(bp, target, num);
    return num;
}

// The line numbered `num` in the current buffer (the header for one past
// the last line), or null when there is no such line.
Line* lnum_find(int num)
{
    Buffer* bp = curbp;
    Line* hp = bp->header;
    if (num < 1)
        return nullptr;
    Line* lp = hp->next;
    int at = 1;
    int dist = num - 1;
    if (cache_ok(bp) && std::abs(num - lcache.num) < dist) {
        lp = lcache.lp;
        at = lcache.num;
        dist = std::abs(num - lcache.num);
    }
    if (count_ok(bp) && std::abs(lcount.lines + 1 - num) < dist) {
        lp = hp;
        at = lcount.lines + 1;
    }
    while (at > num) {
        lp = lp->prev;
        --at;
    }
    while (at < num) {
        if (lp == hp)
            return nullptr;
        lp = lp->next;
        ++at;
    }
    cache_set(bp, lp, num);
    return lp;
}

int getlinenum(Buffer* bp, Line* target)
{
    // The current buffer's line numbers are kept cheap by the cache the
    // line primitives maintain (the point's line, for the position display).
    if (bp == curbp && target)
        return lnum_of(target);
    int num = 1;
    for (Line* lp = bp->header->next; lp != bp->header; lp = lp->next, ++num)
        if (lp == target)
            return num;
    return num;
}
