/*
 * Moves the point of the current window, a line and a byte offset, through a ring of lines closed
 * by the buffer's header, which also serves as the position past the last line. Single character
 * steps are the base: the paragraph motions use them to look for words and walk whole lines in
 * between. Line motions share curgoal, which getgoal turns back into an offset, while lastflag and
 * thisflag tell whether it still holds. Paired forward and backward motions hand a negative count
 * to each other.
 */
#include "edit/motion.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "display/input.h"
#include "display/display.h"
#include "display/interrupt.h"
#include "display/mlwrite.h"
#include "display/window.h"
#include "edit/modes.h"
#include "edit/word.h"
#include "text/flags.h"
#include "text/linenum.h"
#include "text/records.h"
#include "text/utf8.h"
#include "text/undo.h"

int curgoal;
int overlap;
char paralead[128];
char fmtlead[128];

void motion_init()
{
    curgoal = 0;
    overlap = 2;
    std::strcpy(paralead, " \t");
    fmtlead[0] = 0;
}

// Stepping off the end of the last line lands on the header and still succeeds; the step after
// that returns FALSE. Steps taken before a failure are kept, so a caller that must not move has to
// save the point itself.
int forwchar(int f, int n)
{
    if (n < 0)
        return backchar(f, negcount(n));
    while (n-- > 0) {
        Line* lp = curwp->point_line;
        if (curwp->point_off == lp->used) {
            if (lp == curbp->header)
                return FALSE;
            curwp->point_line = lp->next;
            curwp->point_off = 0;
            curwp->flags |= WIN_MOVE;
        } else if (utf8) {
            // Steps over a whole character, so the point does not end up between its bytes.
            curwp->point_off = u8_next(lp->text, lp->used, curwp->point_off);
        } else {
            ++curwp->point_off;
        }
    }
    return TRUE;
}

int backchar(int f, int n)
{
    if (n < 0)
        return forwchar(f, negcount(n));
    while (n-- > 0) {
        if (curwp->point_off > 0) {
            if (utf8)
                curwp->point_off = u8_prev(curwp->point_line->text, curwp->point_line->used, curwp->point_off);
            else
                --curwp->point_off;
        } else {
            // From the header this reaches the end of the last line. On the first line, or in an
            // empty buffer, prev is the header and the point stays put.
            Line* lp = curwp->point_line->prev;
            if (lp == curbp->header)
                return FALSE;
            curwp->point_line = lp;
            curwp->point_off = lp->used;
            curwp->flags |= WIN_MOVE;
        }
    }
    return TRUE;
}

// With n = 3 at the é of a line "aéb" in UTF-8 mode, é gives 2 bytes, b gives 1 and the line break
// 1, so the result is 4.
long charspan(const Line* lp, int off, long n)
{
    if (!utf8)
        return n;
    long bytes = 0;
    const Line* header = curbp->header;
    while (n > 0) {
        if (off == lp->used) {
            // A line break is one character; past the last line the count
            // stays in characters, so ldelete fails as it would.
            if (lp == header)
                return bytes + n;
            ++bytes;
            --n;
            lp = lp->next;
            off = 0;
            continue;
        }
        int next = u8_next(lp->text, lp->used, off);
        bytes += next - off;
        off = next;
        --n;
    }
    return bytes;
}

int gotobol(int, int)
{
    curwp->point_off = 0;
    return TRUE;
}

int gotoeol(int, int)
{
    curwp->point_off = curwp->point_line->used;
    return TRUE;
}

// Gives the start of the character that reaches past the goal, or the line's end if it is too
// short. With goal 5 and tab stops every 8, "ab" and a tab step through columns 1, 2 and 8, so the
// result is offset 2, the tab itself.
int getgoal(Line* lp)
{
    int col = 0;
    for (int i = 0; i < lp->used;) {
        int at = i;
        col = charstep(lp, &i, col);
        if (col > curgoal)
            return at;
    }
    return lp->used;
}

// The goal column survives only a run of consecutive line motions.
static void keepgoal()
{
    if (!(lastflag & CF_LINE))
        curgoal = getccol(FALSE);
    thisflag |= CF_LINE;
}

int forwline(int f, int n)
{
    if (n < 0)
        return backline(f, negcount(n));
    Line* header = curbp->header;
    Line* lp = curwp->point_line;
    if (lp == header)
        return FALSE;
    keepgoal();
    while (n-- > 0 && lp != header)
        lp = lp->next;
    curwp->point_line = lp;
    curwp->point_off = getgoal(lp);
    curwp->flags |= WIN_MOVE;
    return TRUE;
}

// The first line is the limit here, as the header is for forwline. In an empty buffer header->next
// is the header itself, so this fails at once.
int backline(int f, int n)
{
    if (n < 0)
        return forwline(f, negcount(n));
    Line* header = curbp->header;
    Line* lp = curwp->point_line;
    if (lp == header->next)
        return FALSE;
    keepgoal();
    while (n-- > 0 && lp->prev != header)
        lp = lp->prev;
    curwp->point_line = lp;
    curwp->point_off = getgoal(lp);
    curwp->flags |= WIN_MOVE;
    return TRUE;
}

int gotoline(int f, int n)
{
    if (!f) {
        char arg[NSTRING];
        int s = mlreply("Line to GOTO: ", arg, NSTRING);
        if (s != TRUE) {
            mlwrite("[Aborted]");
            return s;
        }
        // A long can be wider than an int, so the value is clamped rather than cut off. Text
        // without a leading number gives 0, which is refused below.
        long v = std::strtol(arg, nullptr, 10);
        n = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : (int)v;
    }
    if (n <= 0)
        return FALSE;
    curwp->point_line = curbp->header->next;
    curwp->point_off = 0;
    curwp->flags |= WIN_MOVE;
    // Land at the start of the line even right after a line motion,
    // whose goal column would otherwise carry over.
    curgoal = 0;
    return forwline(f, n - 1);
}

int gotobob(int, int)
{
    curwp->point_line = curbp->header->next;
    curwp->point_off = 0;
    curwp->flags |= WIN_MOVE;
    return TRUE;
}

int gotoeob(int, int)
{
    curwp->point_line = curbp->header;
    curwp->point_off = 0;
    curwp->flags |= WIN_MOVE;
    return TRUE;
}

static bool startsin(const Line* lp, const char* set)
{
    if (lp->used == 0)
        return false;
    // The cast matters for bytes from 0x80 up, which a signed char would turn negative and so
    // never equal to lgetc.
    for (const char* p = set; *p; ++p)
        if ((unsigned char)*p == lgetc(lp, 0))
            return true;
    return false;
}

int gotobop(int f, int n)
{
    if (n < 0)
        return gotoeop(f, negcount(n));
    Line* header = curbp->header;
    while (n-- > 0) {
        if (interrupted())
            return intr_stop();
        // Step back first, so a repeat from the start of one paragraph
        // reaches the one before it.
        while (backchar(FALSE, 1) == TRUE && !inword())
            ;
        curwp->point_off = 0;
        Line* lp = curwp->point_line;
        // A paragraph starts at the buffer's first line, at a line led by a paralead character, or
        // right after a fmtlead line. An empty line ends the walk too, and the loop below then
        // steps forward off it.
        while (lp != header->next && lp->used != 0 && !startsin(lp, paralead) &&
               !startsin(lp->prev, fmtlead))
            lp = lp->prev;
        curwp->point_line = lp;
        // The point ends on the first word character, past any indentation; killpara resets the
        // offset to 0 for that reason.
        while (!inword() && forwchar(FALSE, 1) == TRUE)
            ;
    }
    curwp->flags |= WIN_MOVE;
    return TRUE;
}

int gotoeop(int f, int n)
{
    if (n < 0)
        return gotobop(f, negcount(n));
    Line* header = curbp->header;
    while (n-- > 0) {
        if (interrupted())
            return intr_stop();
        int moved = TRUE;
        // Looks for the word that decides which paragraph is meant; if there is none ahead, the
        // point is on the header and moved is FALSE.
        while (!inword() && (moved = forwchar(FALSE, 1)) == TRUE)
            ;
        curwp->point_off = 0;
        Line* lp = curwp->point_line;
        // The line holding the word belongs to the paragraph even when
        // it is indented.
        if (moved == TRUE && lp != header)
            lp = lp->next;
        // Stops on the first line that is not part of the paragraph, so here fmtlead is tested on
        // the line itself and not on the one before.
        while (lp != header && lp->used != 0 && !startsin(lp, paralead) && !startsin(lp, fmtlead))
            lp = lp->next;
        curwp->point_line = lp;
        // Backs over blank lines to the last word character, then takes the end of its line so
        // that closing punctuation is included. For "One", "two." and an empty line, the point
        // ends at offset 4 of "two.".
        while (backchar(FALSE, 1) == TRUE && !inword())
            ;
        curwp->point_off = curwp->point_line->used;
    }
    curwp->flags |= WIN_MOVE;
    return TRUE;
}

static int pagesize()
{
    // Wide: $overlap takes any number.
    long long n = (long long)curwp->rows - overlap + (modeflag ? 0 : 1);
    // At least one line, so that paging still moves when overlap exceeds the window: 24 rows with
    // overlap 30 give 1, with overlap 2 and modeflag set 22.
    return n < 1 ? 1 : n > INT_MAX ? INT_MAX : (int)n;
}

// With an argument n counts lines, not pages. Both the top line and the point move to the line
// reached.
int forwpage(int f, int n)
{
    if (!f)
        n = pagesize();
    else if (n < 0)
        return backpage(f, negcount(n));
    Line* header = curbp->header;
    Line* lp = curwp->top_line;
    while (n-- > 0 && lp != header)
        lp = lp->next;
    curwp->top_line = lp;
    curwp->point_line = lp;
    curwp->point_off = 0;
    curwp->flags |= WIN_HARD;
    return TRUE;
}

int backpage(int f, int n)
{
    if (!f)
        n = pagesize();
    else if (n < 0)
        return forwpage(f, negcount(n));
    Line* header = curbp->header;
    Line* lp = curwp->top_line;
    while (n-- > 0 && lp->prev != header)
        lp = lp->prev;
    curwp->top_line = lp;
    curwp->point_line = lp;
    curwp->point_off = 0;
    curwp->flags |= WIN_HARD;
    return TRUE;
}

// A mark number from the argument: 0 without one, else n folded into 0..15.
static int marknum(int f, int n)
{
    // The remainder takes the sign of n, hence the second step: -1 stays -1, becomes 15 and
    // remains 15, while 18 gives 2.
    return f ? ((n % NMARKS) + NMARKS) % NMARKS : 0;
}

int setmark(int f, int n)
{
    int m = marknum(f, n);
    curwp->mark_line[m] = curwp->point_line;
    curwp->mark_off[m] = curwp->point_off;
    mlwrite("[Mark %d set]", m);
    return TRUE;
}

int remmark(int f, int n)
{
    int m = marknum(f, n);
    // A null line is what marks the slot as unset for swapmark and gotomark.
    curwp->mark_line[m] = nullptr;
    curwp->mark_off[m] = 0;
    mlwrite("[Mark %d removed]", m);
    return TRUE;
}

int swapmark(int f, int n)
{
    int m = marknum(f, n);
    if (!curwp->mark_line[m]) {
        mlwrite("No mark %d in this window", m);
        return FALSE;
    }
    // The old point is saved first because it becomes the mark, so a second call with the same
    // number goes back.
    Line* lp = curwp->point_line;
    int off = curwp->point_off;
    curwp->point_line = curwp->mark_line[m];
    curwp->point_off = curwp->mark_off[m];
    curwp->mark_line[m] = lp;
    curwp->mark_off[m] = off;
    curwp->flags |= WIN_MOVE;
    return TRUE;
}

int gotomark(int f, int n)
{
    int m = marknum(f, n);
    if (!curwp->mark_line[m]) {
        mlwrite("No mark %d in this window", m);
        return FALSE;
    }
    curwp->point_line = curwp->mark_line[m];
    curwp->point_off = curwp->mark_off[m];
    curwp->flags |= WIN_MOVE;
    return TRUE;
}

int nextup(int f, int n)
{
    // backpage acts on the current window, so the neighbour is made current for the call and
    // prevwind then returns. The result is that of the paging alone.
    nextwind(FALSE, 1);
    int s = backpage(f, n);
    prevwind(FALSE, 1);
    return s;
}

int nextdown(int f, int n)
{
    nextwind(FALSE, 1);
    int s = forwpage(f, n);
    prevwind(FALSE, 1);
    return s;
}
