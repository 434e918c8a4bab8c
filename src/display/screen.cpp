#include "display/screen.h"

#include "display/display.h"
#include "display/mlwrite.h"
#include "display/term.h"
#include "display/window.h"
#include "text/alloc.h"
#include "text/buffer.h"
#include "text/flags.h"
#include "text/line.h"
#include "text/upcall.h"

#include <cstring>

Screen* init_screen(const char* name, Buffer* bp)
{
    Screen* sp = (Screen*)room(sizeof(Screen));
    if (!sp)
        return nullptr;
    std::memset(sp, 0, sizeof(Screen));
    sp->name = copystr(name);
    if (!sp->name) {
        rfree(sp);
        return nullptr;
    }
    sp->row_origin = term.row_origin;
    sp->col_origin = term.col_origin;
    sp->rows = term.rows;
    sp->cols = term.cols;

    Window* wp = (Window*)room(sizeof(Window));
    if (!wp) {
        rfree(sp->name);
        rfree(sp);
        return nullptr;
    }
    std::memset(wp, 0, sizeof(Window)); // marks unset, no next
    wp->buffer = bp;
    ++bp->window_count;
    wp->point_line = bp->point_line;
    wp->point_off = bp->point_off;
    wp->top_line = bp->header;
    wp->top_row = 0;
    wp->rows = term.rows - 1;
    wp->force_row = 0;
    wp->first_col = 0;
    wp->fg_color = gfcolor;
    wp->bg_color = gbcolor;
    wp->flags = WIN_HARD | WIN_MODE;
    sp->windows = wp;
    sp->current = wp;

    Screen** link = &first_screen;
    while (*link)
        link = &(*link)->next;
    *link = sp;
    return sp;
}

Screen* lookup_screen(const char* name)
{
    for (Screen* sp = first_screen; sp; sp = sp->next)
        if (std::strcmp(sp->name, name) == 0)
            return sp;
    return nullptr;
}

void unlist_screen(Screen* sp)
{
    for (Screen** link = &first_screen; *link; link = &(*link)->next)
        if (*link == sp) {
            *link = sp->next;
            sp->next = nullptr;
            return;
        }
}

void free_screen(Screen* sp)
{
    Window* wp = screen_windows(sp);
    while (wp) {
        Window* next = wp->next;
        detach_window(wp);
        rfree(wp);
        wp = next;
    }
    rfree(sp->name);
    rfree(sp);
}

int select_screen(Screen* sp, int announce)
{
    if (!sp)
        return FALSE;
    Screen* front = first_screen;
    if (sp == front)
        return TRUE;

    // The window we leave must not look current once the other screen
    // is drawn over it.
    Window* was = curwp;
    curwp = nullptr;
    modeline(was);
    curwp = was;
    updupd(TRUE);

    front->windows = wheadp;
    front->current = curwp;
    front->row_origin = term.row_origin;
    front->col_origin = term.col_origin;
    front->rows = term.rows;
    front->cols = term.cols;

    unlist_screen(sp);
    sp->next = first_screen;
    first_screen = sp;
    wheadp = sp->windows;
    curwp = sp->current;
    curbp = curwp->buffer;

    update_size();
    upwind();
    if (announce)
        mlwrite("[Switched to screen %s]", sp->name);
    return TRUE;
}

int find_screen(int /*f*/, int /*n*/)
{
    char name[NSTRING + 1];
    int s = upcall.reply("Find Screen: ", name, sizeof name);
    if (s != TRUE)
        return s;
    Screen* sp = lookup_screen(name);
    if (!sp) {
        curbp->point_line = curwp->point_line;
        curbp->point_off = curwp->point_off;
        sp = init_screen(name, curbp);
    }
    return select_screen(sp, TRUE);
}

int cycle_screens(int /*f*/, int /*n*/)
{
    Screen* sp = first_screen;
    while (sp->next)
        sp = sp->next;
    return select_screen(sp, TRUE);
}

int delete_screen(int /*f*/, int /*n*/)
{
    char name[NSTRING + 1];
    int s = upcall.reply("Delete Screen: ", name, sizeof name);
    if (s != TRUE)
        return s;
    Screen* sp = lookup_screen(name);
    if (!sp) {
        mlwrite("[No such screen]");
        return FALSE;
    }
    if (sp == first_screen) {
        mlwrite("%%Can't delete current screen");
        return FALSE;
    }
    unlist_screen(sp);
    free_screen(sp);
    refresh_screen(first_screen);
    return TRUE;
}

int rename_screen(int /*f*/, int /*n*/)
{
    char name[NSTRING + 1];
    int s = upcall.reply("Change screen name to: ", name, sizeof name);
    if (s != TRUE)
        return s;
    if (lookup_screen(name)) {
        mlwrite("[Screen name already in use]");
        return FALSE;
    }
    char* copy = copystr(name);
    if (!copy) {
        mlabort("%Out of memory");
        return FALSE;
    }
    rfree(first_screen->name);
    first_screen->name = copy;
    return TRUE;
}

int list_screens(int /*f*/, int /*n*/)
{
    int s = screenlist();
    if (s != TRUE)
        return s;
    return wpopup(slistp);
}

int screenlist()
{
    constexpr int NAMECOL = 15; // width of the screen-name column
    constexpr int WIDTH = 78;   // buffer names wrap past this

    slistp->flags &= ~BUF_CHANGED;
    int s = bclear(slistp);
    if (s != TRUE)
        return s;
    slistp->file_name[0] = '\0';
    if (addline(slistp, "Screen         Buffers") != TRUE || addline(slistp, "------         -------") != TRUE)
        return FALSE;

    // A line holds the name column and names that fit in WIDTH, or one
    // over-long name after the column.
    char line[NAMECOL + 1 + NBUFN + 1];
    for (Screen* sp = first_screen; sp; sp = sp->next) {
        int len = 0;
        for (const char* cp = sp->name; *cp && len < NAMECOL; ++cp)
            line[len++] = *cp;
        while (len < NAMECOL)
            line[len++] = ' ';
        for (Window* wp = screen_windows(sp); wp; wp = wp->next) {
            const char* bname = wp->buffer->name;
            int blen = (int)strnlen(bname, NBUFN - 1);
            if (len + blen + 1 > WIDTH) {
                line[len] = '\0';
                if (addline(slistp, line) != TRUE)
                    return FALSE;
                std::memset(line, ' ', NAMECOL);
                len = NAMECOL;
            }
            if (len > NAMECOL)
                line[len++] = ' ';
            std::memcpy(line + len, bname, blen);
            len += blen;
        }
        line[len] = '\0';
        if (addline(slistp, line) != TRUE)
            return FALSE;
    }
    return TRUE;
}

void refresh_screen(Screen* sp)
{
    if ((gflags & GFL_NOREDRAW) || !sp)
        return;
    if (sp == first_screen) {
        // After the clear the physical image no longer matches the
        // terminal; without a full redraw, rows the screens share would
        // compare equal and stay blank.
        term.clear_desktop();
        sgarbf = TRUE;
    }
    // Paint sp and every screen behind it, the back-most first. Bringing
    // the last screen of the list to the front each time visits them in
    // that order and ends with the list as it was; a loop rather than
    // recursion, so a long list cannot exhaust the stack.
    int behind = 0;
    for (Screen* bp = sp; bp; bp = bp->next)
        ++behind;
    while (behind-- > 0) {
        Screen* last = first_screen;
        while (last->next)
            last = last->next;
        select_screen(last, FALSE);
        update(TRUE);
    }
}

// ---------------------------------------------------------------------
// Following the terminal's size

// Fits a window list into area rows (each window takes its text rows and
// its mode-line row). Growth goes to the last window; shrinking takes rows
// from the bottom up, and windows that keep no text row go, giving their
// rows to a neighbour. The current window stays while any window can.
static void fit_windows(Window** head, Window** cur, int area)
{
    int least = modeflag ? 1 : 0;
    int sum = 0;
    Window* last = nullptr;
    for (Window* wp = *head; wp; wp = wp->next) {
        sum += wp->rows + 1;
        last = wp;
    }
    if (!last)
        return;
    if (sum < area) {
        last->rows += area - sum;
    } else {
        int excess = sum - area;
        // Every window but the current gives up rows first, bottom up.
        for (int pass = 0; pass < 2 && excess > 0; ++pass) {
            Window* order[64];
            int n = 0;
            for (Window* wp = *head; wp && n < 64; wp = wp->next)
                order[n++] = wp;
            for (int i = n - 1; i >= 0 && excess > 0; --i) {
                if (pass == 0 && order[i] == *cur)
                    continue;
                int take = order[i]->rows - least;
                if (take > excess)
                    take = excess;
                if (take > 0) {
                    order[i]->rows -= take;
                    excess -= take;
                }
            }
        }
        // Still too many: windows go, the last one that is not current first.
        while (excess > 0) {
            Window* victim = nullptr;
            Window* before = nullptr;
            for (Window *prev = nullptr, *wp = *head; wp; prev = wp, wp = wp->next)
                if (wp != *cur) {
                    victim = wp;
                    before = prev;
                }
            if (!victim)
                break; // the current window alone fits at its least
            Window* heir = before ? before : victim->next;
            if (before)
                before->next = victim->next;
            else
                *head = victim->next;
            if (victim == *cur)
                *cur = heir;
            excess -= victim->rows + 1;
            detach_window(victim);
            rfree(victim);
            if (excess < 0) {
                heir->rows -= excess; // the neighbour takes what was left over
                excess = 0;
            }
        }
    }
    int top = 0;
    for (Window* wp = *head; wp; wp = wp->next) {
        wp->top_row = top;
        top += wp->rows + 1;
        wp->flags |= WIN_HARD | WIN_MODE;
    }
}

// Fits every screen to a terminal of rows (message line included) by
// cols. Screens as large as the terminal was follow it; smaller ones are
// cut to the new size. Below the least usable size nothing is drawn and
// nothing is fitted, so growing again restores every window.
static void fit_terminal(int rows, int cols)
{
    int oldmax_rows = term.max_rows, oldmax_cols = term.max_cols;
    term.max_rows = rows - 1;
    term.max_cols = cols;
    if (rows < 4 || cols < 10) {
        if (!tt_silent) {
            term.erase_to_eop();
            term.flush();
        }
        tt_silent = 1;
        return;
    }
    tt_silent = 0;
    Screen* front = first_screen;
    if (!front || !curwp)
        return;
    front->windows = wheadp;
    front->current = curwp;
    front->row_origin = term.row_origin;
    front->col_origin = term.col_origin;
    front->rows = term.rows;
    front->cols = term.cols;
    for (Screen* sp = first_screen; sp; sp = sp->next) {
        int r = sp->rows >= oldmax_rows || sp->rows > term.max_rows ? term.max_rows : sp->rows;
        int c = sp->cols >= oldmax_cols || sp->cols > term.max_cols ? term.max_cols : sp->cols;
        if (sp->row_origin > term.max_rows - r)
            sp->row_origin = term.max_rows - r;
        if (sp->col_origin > term.max_cols - c)
            sp->col_origin = term.max_cols - c;
        sp->rows = r;
        sp->cols = c;
        fit_windows(&sp->windows, &sp->current, r);
    }
    wheadp = front->windows;
    curwp = front->current;
    curbp = curwp->buffer;
    term.rows = front->rows;
    term.cols = front->cols;
    term.row_origin = front->row_origin;
    term.col_origin = front->col_origin;
    term.margin = term.cols / 10;
    term.scroll_size = term.cols - 2 * (term.cols / 10);
    sgarbf = TRUE;
}

int fit_pending_size()
{
    int rows, cols;
    if (!term.new_size || !term.new_size(&rows, &cols))
        return FALSE;
    fit_terminal(rows, cols);
    return TRUE;
}

void screen_resized()
{
    if (!fit_pending_size())
        return;
    if (tt_silent)
        return;
    update(TRUE);
    // A prompt or a listing is waiting for a key: it draws itself again.
    if (redraw_hook)
        redraw_hook();
    term.flush();
}
