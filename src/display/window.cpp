/*
 * Implements the commands that split, delete, resize, scroll and select the windows tiling the
 * screen. The windows form a list from wheadp in top-to-bottom order; each takes its text rows
 * plus one mode line row, so the next starts at top_row + rows + 1, and the layout commands hand
 * rows over so that no gap opens. curwp and curbp name the current window and its buffer and have
 * to change together. Layout changes are recorded in the window fields and marked with WIN_ flags
 * or sgarbf for a later redisplay. Each buffer counts its windows, so that count must follow every
 * window made, freed or given another buffer.
 */
#include "display/window.h"

#include "display/display.h"
#include "display/mlwrite.h"
#include "display/term.h"
#include "text/alloc.h"
#include "text/buffer.h"

#include <climits>
#include <cstring>

// The window savewnd noted, without owning it. While null it matches no window in restwnd.
Window* swindow = nullptr;

// The front screen's record keeps its window list in step with wheadp, so
// the list survives whatever reorders the screens.
static void set_wheadp(Window* wp)
{
    wheadp = wp;
    if (first_screen)
        first_screen->windows = wp;
}

// n lines towards the end, stopping on the header line.
static Line* lines_down(const Buffer* bp, Line* lp, int n)
{
    // The result can be the header itself, which callers must accept as a top or point line. A
    // count of zero or less leaves lp where it is.
    while (n-- > 0 && lp != bp->header)
        lp = lp->next;
    return lp;
}

// n lines towards the start, stopping on the first line.
static Line* lines_up(const Buffer* bp, Line* lp, int n)
{
    // Testing lp->prev rather than lp keeps the walk from stepping off the first line onto the
    // header.
    while (n-- > 0 && lp->prev != bp->header)
        lp = lp->prev;
    return lp;
}

// The list has no back links, so this walks from the head. It gives null for the first window or
// one not in the list; callers that use the result unchecked rule out wheadp first.
static Window* window_before(Window* wp)
{
    Window* pp = wheadp;
    while (pp && pp->next != wp)
        pp = pp->next;
    return pp;
}

// Drops wp's claim on its buffer, and has save_window record wp in the buffer when no other window
// shows it. It neither unlinks nor frees wp, so it must run while wp still holds its old buffer
// and before rfree.
void detach_window(Window* wp)
{
    Buffer* bp = wp->buffer;
    if (--bp->window_count == 0)
        save_window(wp, bp);
}

static void make_current(Window* wp)
{
    curwp = wp;
    curbp = wp->buffer;
    upmode();
}

int reposition(int f, int n)
{
    curwp->force_row = f ? n : 0;
    curwp->flags |= WIN_FORCE;
    return TRUE;
}

// Only the presence of an argument matters: with one, just the current window is marked for
// reframing; without one, the whole screen is marked as garbage.
int refresh(int f, int /*n*/)
{
    if (f) {
        curwp->force_row = 0;
        curwp->flags |= WIN_FORCE;
    } else {
        sgarbf = TRUE;
    }
    return TRUE;
}

// With an argument, selects by number from the top, or from the bottom when negative: with 3
// windows, -1 becomes -1 + 4 = 3, the last. Zero is out of range. Without one, steps down and
// wraps to the first.
int nextwind(int f, int n)
{
    Window* wp;
    if (f) {
        long w = gettwnum();
        long k = n;
        if (k < 0)
            k += w + 1;
        if (k < 1 || k > w) {
            mlwrite("Window number out of range");
            return FALSE;
        }
        wp = wheadp;
        while (--k > 0)
            wp = wp->next;
    } else {
        wp = curwp->next ? curwp->next : wheadp;
    }
    make_current(wp);
    return TRUE;
}

// An argument is negated for nextwind, so it counts from the bottom: 1 selects the last window.
// Without one, the first window wraps round to the last.
int prevwind(int f, int n)
{
    if (f)
        return nextwind(f, negcount(n));
    Window* wp = curwp == wheadp ? nullptr : window_before(curwp);
    if (!wp) {
        wp = wheadp;
        while (wp->next)
            wp = wp->next;
    }
    make_current(wp);
    return TRUE;
}

int mvdnwind(int f, int n) { return mvupwind(f, negcount(n)); }

// Scrolls the text under the window by moving top_line, towards the buffer's start for positive n.
// The point moves only if it has left the window.
int mvupwind(int /*f*/, int n)
{
    Line* lp = curwp->top_line;
    if (n < 0)
        lp = lines_down(curbp, lp, negcount(n));
    else
        lp = lines_up(curbp, lp, n);
    curwp->top_line = lp;
    curwp->flags |= WIN_HARD;

    // The point is tested before the header, so a point resting on the header, the end of the
    // buffer, still counts as visible.
    for (int i = 0; i < curwp->rows; ++i) {
        if (lp == curwp->point_line)
            return TRUE;
        if (lp == curbp->header)
            break;
        lp = lp->next;
    }
    // In a 10-row window the point lands 5 lines below the top, or on the header if the text ends
    // sooner.
    curwp->point_line = lines_down(curbp, curwp->top_line, curwp->rows / 2);
    curwp->point_off = 0;
    return TRUE;
}

int onlywind(int /*f*/, int /*n*/)
{
    Window* wp = wheadp;
    while (wp) {
        Window* next = wp->next;
        if (wp != curwp) {
            detach_window(wp);
            rfree(wp);
        }
        wp = next;
    }
    curwp->next = nullptr;
    set_wheadp(curwp);

    // Keep the text where it was on the terminal.
    curwp->top_line = lines_up(curbp, curwp->top_line, curwp->top_row);
    // top_row may be cleared only now, since the step above used it as the number of lines to
    // reveal. A window at row 12 starts up to 12 lines earlier, fewer near the buffer's start.
    curwp->top_row = 0;
    curwp->rows = term.rows - 1;
    curwp->flags |= WIN_HARD | WIN_MODE;
    return TRUE;
}

// Gives the current window's rows to the window directly above it or, for the top window, to the
// one directly below. The heir is found before anything changes, so a failure leaves the layout
// intact.
int delwind(int /*f*/, int /*n*/)
{
    if (!wheadp->next) {
        mlwrite("Can not delete this window");
        return FALSE;
    }
    Window* heir = nullptr;
    for (Window* wp = wheadp; wp; wp = wp->next) {
        if (wp == curwp)
            continue;
        // A window above ends with its mode line just before curwp: top 0 with 10 rows fits a
        // curwp at row 11. A top window of 10 rows likewise looks for a neighbour starting at row
        // 11.
        if (curwp->top_row != 0 ? wp->top_row + wp->rows + 1 == curwp->top_row
                                : wp->top_row == curwp->rows + 1) {
            heir = wp;
            break;
        }
    }
    if (!heir)
        return FALSE;
    if (curwp->top_row == 0)
        heir->top_row = 0;
    // The extra row is the deleted window's mode line, which becomes text.
    heir->rows += curwp->rows + 1;

    Window* gone = curwp;
    detach_window(gone);
    if (gone == wheadp)
        set_wheadp(gone->next);
    else
        window_before(gone)->next = gone->next;
    rfree(gone);

    heir->flags |= WIN_HARD;
    // curwp points at freed memory until this call replaces it.
    make_current(heir);
    return TRUE;
}

// Splits the current window in two on the same buffer, with the same point and marks. A count of 1
// keeps the current window on top and any other count puts it below; without an argument it stays
// in the half holding the point.
int splitwind(int f, int n)
{
    // One row turns into a mode line, so 3 rows are the least that leave each half a text row.
    // With modeflag off the upper half may have none.
    if (curwp->rows < (modeflag ? 3 : 2)) {
        mlwrite("Cannot split a %d line window", curwp->rows);
        return FALSE;
    }
    Window* wp = (Window*)room(sizeof(Window));
    if (!wp) {
        mlabort("%Out of memory");
        return FALSE;
    }
    std::memset(wp, 0, sizeof(Window));
    wp->buffer = curbp;
    ++curbp->window_count;
    wp->point_line = curwp->point_line;
    wp->point_off = curwp->point_off;
    for (int i = 0; i < NMARKS; ++i) {
        wp->mark_line[i] = curwp->mark_line[i];
        wp->mark_off[i] = curwp->mark_off[i];
    }
    wp->first_col = curwp->first_col;
    wp->flags = 0;
    wp->force_row = 0;
    wp->fg_color = gfcolor;
    wp->bg_color = gbcolor;

    // The old mode line row stays with the lower window.
    int upper = (curwp->rows - 1) / 2;
    // The halves and the new mode line add up to the old height: 10 rows give 4 above, 1 mode line
    // and 5 below.
    int lower = curwp->rows - upper - 1;
    // d is the point's distance in lines from the top of the window, compared with upper to find
    // its half.
    int d = 0;
    for (Line* lp = curwp->top_line; lp != curwp->point_line;) {
        ++d;
        lp = lp->next;
        if (lp == curwp->top_line) // point not in the ring; do not spin
            break;
    }

    Line* top;
    if (f ? n == 1 : d <= upper) {
        // On the point's row the upper window would end on its mode line,
        // so both start one line further down.
        top = d == upper ? curwp->top_line->next : curwp->top_line;
        curwp->rows = upper;
        wp->next = curwp->next;
        curwp->next = wp;
        wp->top_row = curwp->top_row + upper + 1;
        wp->rows = lower;
    } else {
        if (curwp == wheadp)
            set_wheadp(wp);
        else
            window_before(curwp)->next = wp;
        wp->next = curwp;
        wp->top_row = curwp->top_row;
        wp->rows = upper;
        curwp->top_row += upper + 1;
        curwp->rows = lower;
        top = lines_down(curbp, curwp->top_line, upper + 1);
    }
    curwp->top_line = top;
    wp->top_line = top;
    curwp->flags |= WIN_HARD | WIN_MODE;
    wp->flags |= WIN_HARD | WIN_MODE;
    return TRUE;
}

// The window that trades rows with curwp: the one below, or the one above
// for the last window. Null with a single window.
static Window* trade_partner(bool* below)
{
    if (!wheadp->next) {
        mlwrite("Only one window");
        return nullptr;
    }
    *below = curwp->next != nullptr;
    return *below ? curwp->next : window_before(curwp);
}

// Whether a window of `rows` rows may give up n of them.
static bool can_lose(int rows, int n) { return modeflag ? n < rows : n <= rows; }

// Takes n rows from the neighbour trade_partner picks; a negative n is a shrink. The limit is
// checked before any field changes.
int enlargewind(int f, int n)
{
    if (n < 0)
        return shrinkwind(f, negcount(n));
    bool below;
    Window* adj = trade_partner(&below);
    if (!adj)
        return FALSE;
    if (!can_lose(adj->rows, n)) {
        mlwrite("Impossible change");
        return FALSE;
    }
    // The boundary moves, not the text: a lower neighbour loses its first n lines along with its
    // first n rows, while growing upwards reveals n earlier lines of the current window, as far as
    // the buffer has them.
    if (below) {
        adj->top_line = lines_down(adj->buffer, adj->top_line, n);
        adj->top_row += n;
    } else {
        curwp->top_line = lines_up(curbp, curwp->top_line, n);
        curwp->top_row -= n;
    }
    curwp->rows += n;
    adj->rows -= n;
    curwp->flags |= WIN_HARD | WIN_MODE;
    adj->flags |= WIN_HARD | WIN_MODE;
    return TRUE;
}

// The mirror of enlargewind: here the current window gives up the rows, so its own height is
// checked.
int shrinkwind(int f, int n)
{
    if (n < 0)
        return enlargewind(f, negcount(n));
    bool below;
    Window* adj = trade_partner(&below);
    if (!adj)
        return FALSE;
    if (!can_lose(curwp->rows, n)) {
        mlwrite("Impossible change");
        return FALSE;
    }
    if (below) {
        adj->top_line = lines_up(adj->buffer, adj->top_line, n);
        adj->top_row -= n;
    } else {
        curwp->top_line = lines_down(curbp, curwp->top_line, n);
        curwp->top_row += n;
    }
    curwp->rows -= n;
    adj->rows += n;
    curwp->flags |= WIN_HARD | WIN_MODE;
    adj->flags |= WIN_HARD | WIN_MODE;
    return TRUE;
}

// Turns a wanted height into a change: from 10 rows, a count of 4 gives -6, which enlargewind
// passes on as a shrink. Without an argument nothing happens.
int resize(int f, int n)
{
    if (!f || n == curwp->rows)
        return TRUE;
    // The difference is taken in long because a very negative n less the rows can fall below
    // INT_MIN; it is then clamped.
    long by = (long)n - curwp->rows;
    return enlargewind(TRUE, by < INT_MIN ? INT_MIN : (int)by);
}

int savewnd(int /*f*/, int /*n*/)
{
    swindow = curwp;
    return TRUE;
}

int restwnd(int /*f*/, int /*n*/)
{
    // swindow may have been freed: compare it, never follow it.
    for (Window* wp = wheadp; wp; wp = wp->next)
        if (wp == swindow) {
            make_current(wp);
            return TRUE;
        }
    mlwrite("[No such window exists]");
    return FALSE;
}

// Shows bp in a window other than the current one, unless the front screen already has it, and
// leaves the current window selected. With popflag set, a buffer not yet shown goes to pop
// instead.
int wpopup(Buffer* bp)
{
    // A window on a screen behind this one would show the listing to
    // nobody, so only the front screen's windows count.
    bool shown = false;
    for (Window* wp = wheadp; wp; wp = wp->next)
        shown |= wp->buffer == bp;
    if (!shown) {
        if (popflag)
            return pop(bp);
        if (!wheadp->next && splitwind(FALSE, 1) != TRUE)
            return FALSE;
        // At least two windows exist by now, so this finds one other than curwp before the list
        // ends.
        Window* wp = wheadp;
        while (wp == curwp)
            wp = wp->next;
        detach_window(wp);
        wp->buffer = bp;
        ++bp->window_count;
    }
    allwindows([bp](Window* wp) {
        if (wp->buffer != bp)
            return;
        // Windows showing bp restart at its first line with no marks, so no line pointer from an
        // earlier listing is kept. In an empty buffer header->next is the header itself.
        wp->top_line = bp->header->next;
        wp->point_line = bp->header->next;
        wp->point_off = 0;
        for (int i = 0; i < NMARKS; ++i) {
            wp->mark_line[i] = nullptr;
            wp->mark_off[i] = 0;
        }
        wp->flags |= WIN_HARD | WIN_MODE;
    });
    bp->modes |= MDVIEW;
    upmode();
    return TRUE;
}

// The point's row in the window, counted from 1. The walk ends after one full turn of the line
// ring if the point is not found.
int getwpos()
{
    int row = 1;
    for (Line* lp = curwp->top_line; lp != curwp->point_line;) {
        ++row;
        lp = lp->next;
        if (lp == curwp->top_line)
            break;
    }
    return row;
}

int getcwnum()
{
    int num = 1;
    for (Window* wp = wheadp; wp && wp != curwp; wp = wp->next)
        ++num;
    return num;
}

int gettwnum()
{
    int num = 0;
    for (Window* wp = wheadp; wp; wp = wp->next)
        ++num;
    return num;
}

// n counts the message line, so it is term.rows + 1. The least, 3, is one text row, a mode line
// and the message line.
int newsize(int f, int n)
{
    if (!f)
        n = term.max_rows + 1;
    if (n < 3 || n > term.max_rows + 1) {
        mlwrite("%%Screen size out of range");
        return FALSE;
    }
    if (n == term.rows + 1)
        return TRUE;

    if (n > term.rows + 1) {
        Window* last = wheadp;
        while (last->next)
            last = last->next;
        // Two rows go to the mode line and message line: with n 24 and a top row of 12, 10 text
        // rows remain.
        last->rows = n - last->top_row - 2;
        last->flags |= WIN_HARD | WIN_MODE;
    } else {
        bool lost_current = false;
        Window* prev = nullptr;
        // A window starting on the new last mode-line row would keep no
        // text row: it goes like those below it, and the window above
        // takes its row (the first window always keeps one, as n >= 3).
        int least = modeflag ? 1 : 0;
        for (Window* wp = wheadp; wp;) {
            Window* next = wp->next;
            // With n 13 and modeflag on, a window at row 11 would keep 13 - 11 - 2 = 0 rows and is
            // dropped; one above it starting at row 0 then grows from 10 rows to 11.
            if (n - wp->top_row - 2 < least) {
                if (prev)
                    prev->next = next;
                else
                    set_wheadp(next);
                if (wp == curwp)
                    lost_current = true;
                detach_window(wp);
                rfree(wp);
            } else {
                // The last window kept ends on the new last mode-line row.
                bool last = !next || n - next->top_row - 2 < least;
                if (last && wp->rows != n - wp->top_row - 2) {
                    wp->rows = n - wp->top_row - 2;
                    wp->flags |= WIN_HARD | WIN_MODE;
                }
                prev = wp;
            }
            wp = next;
        }
        // The old curwp has been freed, so the first window, which survives, takes over.
        if (lost_current) {
            curwp = wheadp;
            curbp = curwp->buffer;
        }
    }
    term.rows = n - 1;
    sgarbf = TRUE;
    return TRUE;
}

int newwidth(int f, int n)
{
    if (!f)
        n = term.max_cols;
    if (n < 10 || n > term.max_cols) {
        mlwrite("%%Screen width out of range");
        return FALSE;
    }
    term.cols = n;
    // A width of 80 gives a margin of 8 and a shift of 64; the minimum width of 10 keeps the
    // margin at 1 or more.
    term.margin = n / 10;
    term.scroll_size = n - 2 * (n / 10);
    for (Window* wp = wheadp; wp; wp = wp->next)
        wp->flags |= WIN_HARD | WIN_MODE | WIN_MOVE;
    sgarbf = TRUE;
    return TRUE;
}

int new_col_org(int f, int n)
{
    if (!f)
        n = 0;
    // The columns in use must still fit to the right of the origin: 80 of 132 columns allow
    // origins 0 to 52.
    if (n < 0 || n > term.max_cols - term.cols) {
        mlwrite("%%Column origin out of range");
        return FALSE;
    }
    term.col_origin = n;
    sgarbf = TRUE;
    return TRUE;
}

int new_row_org(int f, int n)
{
    if (!f)
        n = 0;
    // The same rule for rows: max_rows 49 with 23 in use allows origins 0 to 26.
    if (n < 0 || n > term.max_rows - term.rows) {
        mlwrite("%%Row origin out of range");
        return FALSE;
    }
    term.row_origin = n;
    sgarbf = TRUE;
    return TRUE;
}
