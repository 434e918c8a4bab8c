/*
 * Inserts killed text at the point and swaps it for an older kill. yank replays the buffer at
 * kill_index and leaves its size in yanked and CF_YANK in thisflag; yank_pop relies on both to
 * remove that text before yanking from the slot cycle_ring has moved to.
 */
#include "edit/yank.h"

#include "display/interrupt.h"
#include "display/mlwrite.h"
#include "text/flags.h"
#include "text/kill.h"
#include "text/line.h"
#include "text/records.h"

static long yanked; // characters inserted by the latest yank

int yank(int f, int n)
{
    (void)f;
    if (curbp->modes & MDVIEW)
        return rdonly();
    if (n < 0)
        return FALSE;
    if (kbufh[kill_index] == nullptr) {
        yanked = 0;
        return TRUE;
    }
    // Remembers the line above, not the point's own line, since inserting may replace that one;
    // before->next then finds the start of the new text.
    Line* before = nullptr;
    int off = 0;
    if (yankflag) {
        before = curwp->point_line->prev;
        off = curwp->point_off;
    }
    yanked = 0;
    long long bytes = 0, breaks = 0;
    each_killed(kill_index, [&](int c) {
        ++bytes;
        breaks += c == 13;
        return true;
    });
    // Checked for all n copies together, so a count that is too large is refused before anything
    // is inserted.
    if (countfits(n, bytes + breaks * LINECOST) != TRUE)
        return FALSE;
    int status = TRUE;
    for (int i = 0; i < n && status == TRUE; ++i) {
        if (interrupted()) {
            status = intr_stop();
            break;
        }
        each_killed(kill_index, [&](int c) {
            status = c == KILL_EOL ? lnewline() : linsert(1, c);
            if (status != TRUE)
                return false;
            ++yanked;
            return true;
        });
    }
    if (yankflag) {
        curwp->point_line = before->next;
        curwp->point_off = off;
        curwp->flags |= WIN_MOVE;
    }
    thisflag |= CF_YANK;
    return status;
}

int cycle_ring(int f, int n)
{
    if (!f)
        return TRUE;
    // The ring comes round again after as many steps as it has filled
    // kill buffers: a huge count takes only what is left over.
    int filled = 0;
    for (int k = 0; k < NRING; ++k)
        filled += kbufh[k] != nullptr;
    if (filled == 0)
        return TRUE;
    // With 3 filled buffers, a count of 7 becomes 1.
    if (n > filled)
        n %= filled;
    for (int i = 0; i < n; ++i) {
        int start = kill_index;
        // Steps backwards past empty slots; adding NRING - 1 keeps the index from going negative.
        do
            kill_index = (kill_index + NRING - 1) % NRING;
        while (kbufh[kill_index] == nullptr && kill_index != start);
    }
    return TRUE;
}

int yank_pop(int f, int n)
{
    bool after_yank = (lastflag & CF_YANK) != 0;
    if (after_yank && !f) {
        f = TRUE;
        n = 1;
    }
    cycle_ring(f, n);
    if (after_yank) {
        // With yankflag the point sits before the text, so the deletion runs forward; otherwise it
        // runs backward.
        int s = ldelete(yankflag ? yanked : -yanked, FALSE);
        if (s != TRUE)
            return s;
    }
    return yank(FALSE, 1);
}

int clear_ring(int f, int n)
{
    (void)f;
    (void)n;
    for (int i = 0; i < NRING; ++i)
        next_kill();
    mlwrite("[Kill ring cleared]");
    return TRUE;
}
