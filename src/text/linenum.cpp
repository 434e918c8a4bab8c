#include "text/linenum.h"

#include <cstdlib>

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

void lnum_forget() { lcache.bp = nullptr; }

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
    if (lcache.bp == nullptr)
        return;
    if (lcache.lp == olp)
        lcache.lp = nlp;
    cache_refresh_first();
}

void lnum_merged(Line* mp, Line* into)
{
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
    int num = -1;
    if (cache_ok(bp)) {
        // Search outwards from the target for the cached line; the header
        // ends the search in both directions.
        Line* fw = target;
        Line* bw = target;
        for (int dist = 0; fw || bw; ++dist) {
            if (fw == lcache.lp) {
                num = lcache.num - dist;
                break;
            }
            if (bw == lcache.lp) {
                num = lcache.num + dist;
                break;
            }
            if (fw)
                fw = fw == hp || fw->next == hp ? nullptr : fw->next;
            if (bw)
                bw = bw->prev == hp ? nullptr : bw->prev;
        }
    }
    if (num < 0) {
        num = 1;
        for (Line* lp = hp->next; lp != target && lp != hp; lp = lp->next)
            ++num;
    }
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
    if (cache_ok(bp) && std::abs(num - lcache.num) < num - 1) {
        lp = lcache.lp;
        at = lcache.num;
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
