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
