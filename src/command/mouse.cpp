#include "command/mouse.h"

#include <cstdio>

#include "display/input.h"
#include "command/loop.h"
#include "display/display.h"
#include "display/screen.h"
#include "display/term.h"
#include "display/window.h"
#include "edit/modes.h"
#include "edit/motion.h"
#include "edit/region.h"
#include "edit/yank.h"
#include "text/kill.h"

int lastxpos = 1000, lastypos = 1000;
int lastmcmd = 0;
int nclicks = 0;
int diagflag = FALSE;
int mouse_scount = 0;

void mouse_init()
{
    lastxpos = lastypos = 1000;
    lastmcmd = 0;
    nclicks = 0;
    diagflag = FALSE;
    mouse_scount = 0;
}

Window* mousewindow(int row)
{
    if (row < 0)
        return nullptr;
    for (Window* wp = wheadp; wp; wp = wp->next)
        if (row <= wp->top_row + wp->rows)
            return row >= wp->top_row ? wp : nullptr;
    return nullptr;
}

Line* mouseline(Window* wp, int row)
{
    if (ismodeline(wp, row))
        return nullptr;
    Line* header = wp->buffer->header;
    Line* lp = wp->top_line;
    for (int k = row - wp->top_row; k > 0; --k) {
        if (lp == header)
            return nullptr;
        lp = lp->next;
    }
    return lp;
}

int mouseoffset(Window* wp, Line* lp, int col)
{
    col += wp->first_col;
    int edge = 0;
    for (int i = 0; i < lp->used;) {
        int at = i;
        edge = charstep(lp, &i, edge);
        if (edge > col)
            return at;
    }
    return lp->used;
}

int ismodeline(Window* wp, int row) { return wp && modeflag && row == wp->top_row + wp->rows; }

static void mouse_screen()
{
    if (ypos >= term.row_origin && ypos <= term.row_origin + term.rows && xpos >= term.col_origin &&
        xpos <= term.col_origin + term.cols - 1)
        return;
    for (Screen* sp = first_screen->next; sp; sp = sp->next)
        if (ypos >= sp->row_origin && ypos <= sp->row_origin + sp->rows && xpos >= sp->col_origin &&
            xpos <= sp->col_origin + sp->cols) {
            select_screen(sp, FALSE);
            break;
        }
    // Whatever came before happened on another screen: no click counts.
    lastxpos = lastypos = -1;
}

// The pointer in screen coordinates.
static int mouse_x() { return xpos - term.col_origin; }
static int mouse_y() { return ypos - term.row_origin; }

static void count_clicks(int x, int y, int cmd1, int cmd2)
{
    bool again = (lastmcmd == cmd1 || lastmcmd == cmd2) && lastxpos == x && lastypos == y;
    nclicks = (again ? nclicks : 0) + 1;
}

static void make_current(Window* wp)
{
    if (curwp != wp) {
        curwp = wp;
        curbp = wp->buffer;
        upmode();
    }
}

// The point line may be shown shifted left; a column on it is then
// further right in the text.
static int shifted(Window* wp, Line* lp, int x)
{
    return wp == curwp && lp == curwp->point_line ? x + lbound : x;
}

// Makes the window under (x, y) current and moves the point there when
// the row shows a line; the window, or null when there is none.
static Window* place_point(int x, int y)
{
    Window* wp = mousewindow(y);
    if (!wp)
        return nullptr;
    Line* lp = mouseline(wp, y);
    x = shifted(wp, lp, x);
    curwp = wp;
    curbp = wp->buffer;
    if (lp) {
        wp->point_line = lp;
        wp->point_off = mouseoffset(wp, lp, x);
        wp->flags |= WIN_MOVE;
    }
    return wp;
}

// The press-and-release gestures from the corners of the screen.
static void resize_to(int x, int y)
{
    int cols = term.cols, rows = term.rows;
    newwidth(TRUE, x + 1);
    newsize(TRUE, y + 1);
    if (term.cols < cols || term.rows < rows)
        refresh_screen(first_screen);
}

static void move_origin(int x, int y)
{
    new_row_org(TRUE, term.row_origin + y);
    new_col_org(TRUE, term.col_origin + x);
    refresh_screen(first_screen);
}

static void scroll_sideways(Window* wp, int dx)
{
    wp->first_col += dx;
    if (wp->first_col < 0)
        wp->first_col = 0;
}

// A button press: counts the clicks and records where it was, for the
// next press, drag or release. The window under the previous press.
static Window* press_at(int cmd, int cmd1, int cmd2, int* x, int* y)
{
    mouse_screen();
    *x = mouse_x();
    *y = mouse_y();
    count_clicks(*x, *y, cmd1, cmd2);
    Window* before = mousewindow(lastypos);
    lastxpos = *x;
    lastypos = *y;
    lastmcmd = cmd;
    return before;
}

// place_point, redrawing the mode lines when the press changed window.
static Window* press_point(int x, int y, Window* before)
{
    Window* was = curwp;
    Window* wp = place_point(x, y);
    if (wp && (wp != before || wp != was))
        upmode();
    return wp;
}

int movemd(int, int)
{
    int x, y;
    Window* before = press_at(1, 1, 1, &x, &y);
    return press_point(x, y, before) ? TRUE : FALSE;
}

int movemu(int, int)
{
    int x = mouse_x(), y = mouse_y();
    int lx = lastxpos, ly = lastypos;
    if (x == lx && y == ly)
        return FALSE;
    if (ly == term.rows && lx == term.cols - 1) {
        resize_to(x, y);
        return TRUE;
    }
    if (lx == 0 && ly == 0) {
        move_origin(x, y);
        return TRUE;
    }

    Window* pw = mousewindow(ly);
    if (!pw)
        return FALSE;
    bool onmode = ismodeline(pw, ly);
    Window* rw = mousewindow(y);
    if (!rw)
        return FALSE;
    int dy = ly - y, dx = lx - x;
    lastxpos = x;
    lastypos = y;
    bool sideways = dx != 0 && (diagflag || dy == 0);

    if (onmode) {
        if (sideways) {
            scroll_sideways(pw, dx);
            pw->flags |= WIN_HARD | WIN_MODE;
            if (dy == 0)
                return TRUE;
        }
        if (!pw->next)
            return FALSE;
        if (dy > 0) {
            if (rw != pw)
                return FALSE;
            make_current(pw);
            return shrinkwind(TRUE, dy);
        }
        if (rw != pw->next)
            return FALSE;
        make_current(pw);
        return enlargewind(TRUE, -dy);
    }

    if (rw != pw || ismodeline(rw, y))
        return FALSE;
    if (sideways) {
        scroll_sideways(pw, dx);
        pw->flags |= WIN_MODE;
    }
    // The scroll works on the current window, which must be the dragged one.
    make_current(pw);
    return mvdnwind(TRUE, dy);
}

// A new screen on the current buffer at the point, under the first free
// name of the form SCREEN<n>.
static int mouse_new_screen()
{
    char name[NSTRING];
    do
        std::snprintf(name, sizeof name, "SCREEN%d", mouse_scount++);
    while (lookup_screen(name));
    curbp->point_line = curwp->point_line;
    curbp->point_off = curwp->point_off;
    return select_screen(init_screen(name, curbp), TRUE);
}

static bool hilite_marks() { return hilite >= 0 && hilite + 1 < NMARKS; }

int mregdown(int, int)
{
    int x, y;
    Window* before = press_at(2, 2, 3, &x, &y);
    if (x == 0 && y == 0)
        return mouse_new_screen();
    if (!press_point(x, y, before))
        return FALSE;

    if (nclicks != 1) {
        lastflag &= ~CF_KILL; // a kill of its own, not added to the last one
        return killregion(FALSE, 1);
    }
    if (hilite_marks()) {
        curwp->mark_line[hilite + 1] = nullptr;
        curwp->mark_off[hilite + 1] = 0;
        curwp->mark_line[hilite] = curwp->point_line;
        curwp->mark_off[hilite] = curwp->point_off;
    }
    return setmark(FALSE, 1);
}

int mmove(int, int)
{
    if (lastmcmd != 2 || !hilite_marks() || !mmove_flag)
        return TRUE;
    int x = mouse_x(), y = mouse_y();
    Window* pw = mousewindow(lastypos);
    if (lastypos == term.rows || ismodeline(pw, lastypos))
        return FALSE;
    Window* wp = mousewindow(y);
    if (!wp || wp != pw)
        return FALSE;
    Line* lp = mouseline(wp, y);
    if (lp) {
        wp->mark_line[hilite + 1] = lp;
        wp->mark_off[hilite + 1] = mouseoffset(wp, lp, shifted(wp, lp, x));
    }
    return TRUE;
}

// Removes the front screen, showing the next one instead.
static void drop_front_screen()
{
    Screen* old = first_screen;
    select_screen(old->next, FALSE);
    unlist_screen(old);
    free_screen(old);
    refresh_screen(first_screen);
}

int mregup(int, int)
{
    int x = mouse_x(), y = mouse_y();
    count_clicks(x, y, 2, 3);
    int lx = lastxpos, ly = lastypos;
    if (lx == 0 && ly == 0) {
        move_origin(x, y);
        return TRUE;
    }

    Window* pw = mousewindow(ly);
    bool onmode = ismodeline(pw, ly);
    bool onmsg = ly == term.rows;
    lastxpos = x;
    lastypos = y;
    lastmcmd = 3;

    if (onmode) {
        make_current(pw);
        return delwind(FALSE, 1);
    }
    if (onmsg) {
        if (y != term.rows)
            return TRUE;
        if (!first_screen->next)
            return quit(FALSE, 1);
        drop_front_screen();
        return TRUE;
    }

    Window* wp = mousewindow(y);
    if (!wp)
        return FALSE;
    Line* lp = mouseline(wp, y);
    x = shifted(wp, lp, x);
    make_current(wp);
    if (nclicks <= 2 && lp) {
        wp->point_line = lp;
        wp->point_off = mouseoffset(wp, lp, x);
        wp->flags |= WIN_MOVE;
    }
    if (wp != pw) {
        upmode();
        return TRUE;
    }
    switch (nclicks) {
    case 1: // dragged: the region from the press to here
        return copyregion(FALSE, 1);
    case 2: // pressed and released in one place
        return yank(FALSE, 1);
    default:
        nclicks = 0;
        return TRUE;
    }
}

int resizm(int, int)
{
    mouse_screen();
    resize_to(mouse_x(), mouse_y());
    return TRUE;
}

// The wheel scrolls the window under the pointer, current or not, by
// three lines; the current window stays current.
static int wheel(int lines)
{
    mouse_screen();
    Window* wp = mousewindow(mouse_y());
    if (!wp)
        return FALSE;
    Window* was = curwp;
    curwp = wp;
    curbp = wp->buffer;
    int s = mvupwind(TRUE, lines);
    curwp = was;
    curbp = was->buffer;
    return s;
}

int mwheelup(int, int) { return wheel(3); }
int mwheeldown(int, int) { return wheel(-3); }
