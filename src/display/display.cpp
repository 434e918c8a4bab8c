#include "display/display.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "display/mlwrite.h"
#include "display/screen.h"
#include "display/tcap.h"
#include "display/term.h"
#include "text/alloc.h"
#include "text/bug.h"
#include "text/column.h"
#include "text/flags.h"
#include "text/linenum.h"
#include "text/upcall.h"
#include "text/utf8.h"

VideoRow** virtual_rows;
VideoRow** physical_rows;
int vt_nrows, vt_ncols;

int vtrow, vtcol;
int currow, curcol;
int lbound;
int taboff;
int sgarbf;
int modeflag;
int sscroll;
int hscroll;
int hjump;
int hilite;
int timeflag, posflag, dispundo;
int popflag, popwait;
int mmove_flag;
char lasttime[6];
void (*redraw_hook)();

void display_init()
{
    lbound = taboff = 0;
    sgarbf = TRUE;
    modeflag = TRUE;
    sscroll = FALSE;
    hscroll = TRUE;
    hjump = 1;
    hilite = 10;
    timeflag = posflag = dispundo = FALSE;
    popflag = popwait = TRUE;
    mmove_flag = TRUE;
    lasttime[0] = 0;
}

const char* const cname[16] = {"BLACK", "RED",  "GREEN", "YELLOW", "BLUE",    "MAGENTA", "CYAN",  "GREY",
                               "GRAY",  "LRED", "LGREEN", "LYELLOW", "LBLUE", "LMAGENTA", "LCYAN", "WHITE"};

static const char progname[] = "Pellinorax";
static const char version[] = "4.00";

int lookup_color(const char* name)
{
    for (int i = 0; i < 16; ++i)
        if (std::strcmp(name, cname[i]) == 0)
            return i;
    return -1;
}

// ---------------------------------------------------------------------
// The images

// The rows and columns redisplay may use now: the terminal's, cut to what
// the images hold (the terminal may have grown since they were made).
static int nrows() { return term.rows < vt_nrows ? term.rows : vt_nrows; }
static int ncols() { return term.cols < vt_ncols ? term.cols : vt_ncols; }

static void freerows(VideoRow** rows, int n)
{
    if (!rows)
        return;
    for (int i = 0; i < n; ++i)
        rfree(rows[i]);
    rfree(rows);
}

static void blankcells(Cell* t, int from, int to)
{
    for (int c = from; c < to; ++c)
        t[c] = ' ';
}

static VideoRow** makerows(int n, int cols, bool physical)
{
    auto rows = (VideoRow**)room(sizeof(VideoRow*) * (std::size_t)n);
    if (!rows)
        return nullptr;
    for (int i = 0; i < n; ++i)
        rows[i] = nullptr;
    for (int i = 0; i < n; ++i) {
        VideoRow* r = (VideoRow*)room(sizeof(VideoRow) + sizeof(Cell) * (std::size_t)cols);
        if (!r) {
            freerows(rows, n);
            return nullptr;
        }
        r->flags = physical ? ROW_STALE : 0;
        r->fg = r->bg = physical ? -1 : 0;
        if (!physical)
            r->fg = 7;
        r->req_fg = 7;
        r->req_bg = 0;
        r->hl_start = NO_HL_START;
        r->hl_end = NO_HL_END;
        blankcells(r->text, 0, cols);
        rows[i] = r;
    }
    return rows;
}

// Makes both images for n rows of cols columns; on failure the old
// images stay.
static bool makeimages(int n, int cols)
{
    if (n < 1)
        n = 1;
    if (cols < 1)
        cols = 1;
    VideoRow** v = makerows(n, cols, false);
    if (!v)
        return false;
    VideoRow** p = makerows(n, cols, true);
    if (!p) {
        freerows(v, n);
        return false;
    }
    freerows(virtual_rows, vt_nrows);
    freerows(physical_rows, vt_nrows);
    virtual_rows = v;
    physical_rows = p;
    vt_nrows = n;
    vt_ncols = cols;
    return true;
}

// After the terminal grew (a suspension reopens it, a size command asks
// for more), make the images big enough, or keep drawing within the old
// ones when memory is short.
static void fitimages()
{
    if (term.rows <= vt_nrows && term.cols <= vt_ncols)
        return;
    int n = term.rows > vt_nrows ? term.rows : vt_nrows;
    int c = term.cols > vt_ncols ? term.cols : vt_ncols;
    if (term.max_rows > n)
        n = term.max_rows;
    if (term.max_cols > c)
        c = term.max_cols;
    if (makeimages(n, c)) {
        // The new images start blank: every window is drawn again.
        sgarbf = TRUE;
        upwind();
    }
}

int vtinit()
{
    term.open();
    term.keyboard_open();
    term.set_reverse(0);
    int n = term.max_rows > term.rows ? term.max_rows : term.rows;
    int c = term.max_cols > term.cols ? term.max_cols : term.cols;
    // Nothing on the terminal is known yet: the first update redraws it all.
    sgarbf = TRUE;
    ttrow = ttcol = 1000;
    return makeimages(n, c) ? 0 : 1;
}

void vttidy()
{
    mlerase();
    movecursor(term.rows, 0);
    term.flush();
    term.close();
    term.keyboard_close();
}

void vtfree()
{
    freerows(virtual_rows, vt_nrows);
    freerows(physical_rows, vt_nrows);
    virtual_rows = physical_rows = nullptr;
    vt_nrows = vt_ncols = 0;
}

// ---------------------------------------------------------------------
// Writing into the virtual image

void vtmove(int row, int col)
{
    vtrow = row;
    vtcol = col;
}

static inline bool vtrow_ok() { return virtual_rows && vtrow >= 0 && vtrow < vt_nrows; }

static void vtstore(int c)
{
    int cols = ncols();
    if (vtcol >= cols) {
        if (vtrow_ok() && cols > 0) {
            Cell* t = virtual_rows[vtrow]->text;
            // The "$" must not leave half of a wide character before it.
            if (t[cols - 1] == CELL_TAIL && cols > 1)
                t[cols - 2] = ' ';
            t[cols - 1] = '$';
        }
    } else if (vtcol >= 0 && vtrow_ok()) {
        virtual_rows[vtrow]->text[vtcol] = (Cell)c;
    }
    ++vtcol;
}

static void vtctl(int c)
{
    vtstore('^');
    vtstore(c ^ 0x40);
}

void vtputc(int c)
{
    c &= 0xff;
    if (c == '\t' && tabsize > 0) {
        do
            vtstore(' ');
        while ((vtcol + taboff) % tabsize != 0);
        return;
    }
    if (vtcol >= ncols()) {
        vtstore('$');
        return;
    }
    // C1 bytes (128 to 159) would act on terminals honouring 8-bit
    // controls: they are always shown the $disphigh way.
    if (c >= 128 && (disphigh || c < 160)) {
        vtstore('^');
        vtstore('!');
        c -= 128;
        if (c == '\t')
            vtctl(c);
        else
            vtputc(c);
        return;
    }
    if (c < 32 || c == 127)
        vtctl(c);
    else
        vtstore(c);
}

void vteeol()
{
    int cols = ncols();
    if (vtrow_ok())
        blankcells(virtual_rows[vtrow]->text, vtcol < 0 ? 0 : vtcol, cols);
    if (vtcol < cols)
        vtcol = cols;
}

// ---------------------------------------------------------------------
// UTF-8 cells

// Characters with marks, by their bytes; a cell holds the index. Only
// such characters go here, so the table stays small.
static std::vector<std::string> clusters;
static std::unordered_map<std::string, Cell> cluster_ids;

static Cell cluster_cell(const char* s, int n)
{
    std::string key(s, (std::size_t)n);
    auto it = cluster_ids.find(key);
    if (it != cluster_ids.end())
        return it->second;
    Cell id = CELL_CLUSTER | (Cell)clusters.size();
    clusters.push_back(key);
    cluster_ids.emplace(std::move(key), id);
    return id;
}

// A character of 1 or 2 columns. A wide one is never split: at the last
// column the row ends in "$", at the left edge its visible half is blank.
static void vtwide(Cell c, int w)
{
    int cols = ncols();
    if (vtcol >= 0 && vtcol + w <= cols && vtrow_ok()) { // the common case: it fits
        Cell* t = virtual_rows[vtrow]->text;
        t[vtcol] = c;
        if (w == 2)
            t[vtcol + 1] = CELL_TAIL;
        vtcol += w;
        return;
    }
    if (w == 2) {
        if (vtcol >= cols - 1) {
            vtstore('$');
            ++vtcol;
            return;
        }
        if (vtcol == -1) {
            ++vtcol;
            vtstore(' ');
            return;
        }
        vtstore((int)c);
        vtstore((int)CELL_TAIL);
        return;
    }
    vtstore((int)c);
}

// A byte that is no part of a character: "\xC3", highlighted.
static void vtescape(int b)
{
    static const char hex[] = "0123456789ABCDEF";
    const char e[4] = {'\\', 'x', hex[(b >> 4) & 15], hex[b & 15]};
    int cols = ncols();
    for (char ch : e)
        vtstore(vtcol >= cols ? '$' : (int)((Cell)(unsigned char)ch | CELL_REV));
}

// Draws n bytes of UTF-8 text from vtcol on, by characters.
static void vtutf8(const char* s, int n)
{
    int cols = ncols();
    for (int i = 0; i < n;) {
        auto c = (unsigned char)s[i];
        if (c < 0x80 && (i + 1 >= n || (unsigned char)s[i + 1] < 0x80)) {
            vtputc(c);
            ++i;
        } else {
            int len;
            int cp = u8_decode(s + i, n - i, &len);
            int w = cp < 0 ? -1 : u8_width(cp);
            if (cp < 0 || (w < 0 && cp >= 0x80)) {
                for (int k = 0; k < len; ++k)
                    vtescape((unsigned char)s[i + k]);
                i += len;
            } else if (cp < 0x80 && w < 0) {
                vtputc(cp); // a control; marks after it stand alone
                ++i;
            } else {
                int next = (i + len >= n || (unsigned char)s[i + len] < 0xcc) ? i + len : u8_next(s, n, i);
                Cell cell;
                if (w == 0) {
                    // A mark with nothing to sit on is shown on a blank.
                    std::string t = " ";
                    t.append(s + i, (std::size_t)(next - i));
                    cell = cluster_cell(t.data(), (int)t.size());
                    w = 1;
                } else if (next - i > len) {
                    cell = cluster_cell(s + i, next - i);
                } else {
                    cell = (Cell)cp;
                }
                vtwide(cell, w);
                i = next;
            }
        }
        if (vtcol > cols)
            break;
    }
}

// Draws the bytes of a line from byte `from` (a character's first) on,
// vtcol being where that byte goes; once the right edge is passed every
// further byte only repeats the "$", so a very long line stops there.
static void vtline(const Line* lp, int from)
{
    if (utf8) {
        vtutf8(lp->text + from, lp->used - from);
        return;
    }
    int cols = ncols();
    for (int i = from; i < lp->used; ++i) {
        vtputc(lgetc(lp, i));
        if (vtcol > cols)
            break;
    }
}

// A line shown shifted left by `offset` columns starts at the character
// shown at that column: the ones before it would only be drawn off the left.
static void drawline(int row, const Line* lp, int offset)
{
    int from = 0, col = 0;
    if (lp && offset > 0)
        from = col_start(lp, offset, &col);
    vtmove(row, col - offset);
    taboff = offset;
    if (lp)
        vtline(lp, from);
    vteeol();
    taboff = 0;
}

static void vtputs(const char* s)
{
    if (utf8) {
        vtutf8(s, (int)std::strlen(s));
        return;
    }
    while (*s)
        vtputc((unsigned char)*s++);
}

static VideoRow* vrow(int row) { return (virtual_rows && row >= 0 && row < nrows()) ? virtual_rows[row] : nullptr; }

// ---------------------------------------------------------------------
// Windows

static int textrows(const Window* wp) { return wp->rows + (modeflag ? 0 : 1); }

static void reframe(Window* wp)
{
    int n = textrows(wp);
    if (n < 1)
        n = 1;
    Line* header = wp->buffer->header;
    if (!(wp->flags & WIN_FORCE)) {
        Line* lp = wp->top_line;
        for (int i = 0; i < n && lp; ++i) {
            if (lp == wp->point_line)
                return;
            if (lp == header)
                break;
            lp = lp->next;
        }
    }

    int i = -1;
    if (sscroll && !(wp->flags & WIN_FORCE) && wp->top_line) {
        Line* dn = wp->top_line;
        Line* up = wp->top_line;
        for (;;) {
            bool moved = false;
            if (dn != header) {
                dn = dn->next;
                moved = true;
                if (dn == wp->point_line) {
                    i = n - 1;
                    break;
                }
            }
            if (up != header) {
                up = up->prev;
                moved = true;
                if (up == wp->point_line) {
                    i = 0;
                    break;
                }
            }
            // Both walkers stopped (as at once when the top line is the
            // header): no smooth step, the point line is placed below.
            if (!moved)
                break;
            if (dn == wp->top_line || up == wp->top_line) {
                BUG_STOP("smooth scrolling passed the top line");
                mlforce("BUG IN SMOOTH SCROLL--GET OZU!\n");
                break;
            }
        }
    }
    if (i < 0) {
        int f = wp->force_row;
        if (f > 0)
            i = f - 1 < n - 1 ? f - 1 : n - 1;
        else if (f < 0)
            i = n + f > 0 ? n + f : 0;
        else
            i = n / 2;
    }

    Line* lp = wp->point_line;
    while (i > 0 && lp->prev != header) {
        lp = lp->prev;
        --i;
    }
    wp->top_line = lp;
    wp->flags |= WIN_HARD;
    wp->flags &= ~WIN_FORCE;
}

static void setcolors(VideoRow* r, const Window* wp)
{
    r->req_fg = wp->fg_color;
    r->req_bg = wp->bg_color;
}

static void updone(Window* wp)
{
    int row = wp->top_row;
    Line* lp = wp->top_line;
    int n = textrows(wp);
    for (int k = 0; k < n && lp != wp->point_line; ++k) {
        if (lp == wp->buffer->header)
            return; // the point is not in the window
        lp = lp->next;
        ++row;
    }
    if (lp != wp->point_line)
        return;
    VideoRow* r = vrow(row);
    if (!r)
        return;
    r->flags |= ROW_CHANGED;
    r->flags &= ~ROW_EXTENDED;
    drawline(row, lp == wp->buffer->header ? nullptr : lp, wp->first_col);
    setcolors(r, wp);
}

static void updall(Window* wp)
{
    Line* lp = wp->top_line;
    Line* header = wp->buffer->header;
    int n = textrows(wp);
    for (int k = 0; k < n; ++k) {
        int row = wp->top_row + k;
        VideoRow* r = vrow(row);
        if (!r)
            continue;
        r->flags |= ROW_CHANGED;
        r->flags &= ~ROW_EXTENDED;
        r->hl_start = NO_HL_START;
        r->hl_end = NO_HL_END;
        if (lp && lp != header) {
            drawline(row, lp, wp->first_col);
            lp = lp->next;
        } else {
            drawline(row, nullptr, 0);
        }
        setcolors(r, wp);
    }
}

// Shows the cursor line shifted left by lbound, with "$" in column 0.
static void updext()
{
    int cols = ncols();
    int step = term.scroll_size > 0 ? term.scroll_size : 1;
    int r = (curcol - cols) % step;
    lbound = curcol - (r + term.margin) + 1;
    VideoRow* row = vrow(currow);
    if (!row)
        return;
    row->flags |= ROW_CHANGED | ROW_EXTENDED;
    drawline(currow, curwp->point_line == curwp->buffer->header ? nullptr : curwp->point_line,
             lbound + curwp->first_col);
    if (row->text[1] == CELL_TAIL && ncols() > 1)
        row->text[1] = ' ';
    row->text[0] = '$';
}

static bool extended; // the cursor line is shown shifted this update

static void updpos()
{
    Window* wp = curwp;
    int step = hjump > 0 ? hjump : 1;
    int cols = ncols();

    currow = wp->top_row;
    for (Line* lp = wp->top_line; lp && lp != wp->point_line; lp = lp->next) {
        ++currow;
        if (lp == wp->buffer->header)
            break;
    }

    curcol = getccol(FALSE) - wp->first_col;
    while (curcol < 0) {
        if (wp->first_col >= step) {
            curcol += step;
            wp->first_col -= step;
        } else {
            curcol += wp->first_col;
            wp->first_col = 0;
        }
        wp->flags |= WIN_HARD | WIN_MODE;
    }
    if (hscroll) {
        while (curcol >= cols - 1 && cols > 1) {
            curcol -= step;
            wp->first_col += step;
            wp->flags |= WIN_HARD | WIN_MODE;
        }
    }
    extended = !hscroll && curcol >= cols - 1;
    if (extended)
        updext();
    else
        lbound = 0;
}

static void upddex()
{
    int cols = ncols();
    for (Window* wp = wheadp; wp; wp = wp->next) {
        Line* lp = wp->top_line;
        Line* header = wp->buffer->header;
        int n = textrows(wp);
        for (int k = 0; k < n; ++k) {
            int row = wp->top_row + k;
            VideoRow* r = vrow(row);
            if (r && (r->flags & ROW_EXTENDED)) {
                bool keep = wp == curwp && lp == curwp->point_line && curcol >= cols - 1 && !hscroll;
                if (!keep) {
                    drawline(row, (lp && lp != header) ? lp : nullptr, wp->first_col);
                    r->flags &= ~ROW_EXTENDED;
                    r->flags |= ROW_CHANGED;
                }
            }
            if (lp && lp != header)
                lp = lp->next;
            else
                lp = nullptr;
        }
    }
}

static void update_hilite()
{
    Window* wp = curwp;
    if (hilite < 0 || hilite + 1 >= NMARKS)
        return;
    Line* m1 = wp->mark_line[hilite];
    Line* m2 = wp->mark_line[hilite + 1];
    if (!m1 || !m2)
        return;
    Line* header = wp->buffer->header;

    // Row offsets of both marks relative to the top line, walking down
    // and up one line per step until both are met.
    bool found1 = false, found2 = false;
    int row1 = 0, row2 = 0;
    auto meet = [&](const Line* lp, int k) {
        if (!found1 && lp == m1) {
            found1 = true;
            row1 = k;
        }
        if (!found2 && lp == m2) {
            found2 = true;
            row2 = k;
        }
    };
    // The rows shown first: a match on one line that lies outside them
    // lights nothing, and the walk over the rest of a big buffer is spared.
    int shown = textrows(wp);
    Line* lp0 = wp->top_line;
    for (int k = 0; k <= shown && lp0 && !(found1 && found2); ++k) {
        meet(lp0, k);
        if (lp0 == header)
            break;
        lp0 = lp0->next;
    }
    if (!found1 && !found2 && m1 == m2)
        return;
    if (!(found1 && found2))
        found1 = found2 = false; // one end is off the window: walk both ways
    Line* dn = wp->top_line;
    Line* up = wp->top_line;
    int dk = 0, uk = 0;
    bool dn_live = dn != nullptr, up_live = up != nullptr && up != header;
    while (!(found1 && found2) && (dn_live || up_live)) {
        if (dn_live) {
            meet(dn, dk);
            if (dn == header) {
                dn_live = false; // the header is visited, then the walk stops
            } else {
                dn = dn->next;
                ++dk;
            }
        }
        if (up_live && !(found1 && found2)) {
            up = up->prev;
            --uk;
            if (up == header)
                up_live = false;
            else
                meet(up, uk);
        }
    }
    if (!found1 || !found2)
        return;
    int col1 = findcol(m1, wp->mark_off[hilite]);
    int col2 = findcol(m2, wp->mark_off[hilite + 1]);

    int n = textrows(wp);
    if ((row1 < 0 && row2 < 0) || (row1 >= n && row2 >= n))
        return;
    if (row2 < row1 || (row2 == row1 && col2 < col1)) {
        std::swap(row1, row2);
        std::swap(col1, col2);
    }

    Line* lp = wp->top_line;
    for (int k = 0; k < n; ++k) {
        VideoRow* r = vrow(wp->top_row + k);
        bool real = lp != nullptr;
        if (r) {
            int hs = NO_HL_START, he = NO_HL_END;
            if (real && k >= row1 && k <= row2) {
                int s = k == row1 ? col1 : 0;
                int e = k == row2 ? col2 : (lp == header ? 0 : findcol(lp, lp->used));
                int shift = wp->first_col + ((r->flags & ROW_EXTENDED) ? lbound : 0);
                hs = s - shift;
                he = e - shift;
            }
            // A row whose highlight changed is written by this update, not
            // only after the next key.
            if (hs != r->hl_start || he != r->hl_end)
                r->flags |= ROW_CHANGED;
            r->hl_start = hs;
            r->hl_end = he;
        }
        if (lp && lp != header)
            lp = lp->next;
        else
            lp = nullptr;
    }
    wp->flags |= WIN_HARD;
}

// ---------------------------------------------------------------------
// Mode lines

void modeline(Window* wp)
{
    if (!modeflag)
        return;
    int row = wp->top_row + wp->rows;
    VideoRow* r = vrow(row);
    if (!r)
        return;
    Buffer* bp = wp->buffer;
    r->flags |= ROW_CHANGED;
    r->flags &= ~ROW_EXTENDED;
    r->hl_start = 0;
    r->hl_end = ncols();
    r->req_fg = 7;
    r->req_bg = 0;

    int fill = wp == curwp ? '=' : (revexist ? ' ' : '-');
    vtmove(row, 0);
    vtputc((bp->flags & BUF_TRUNCATED) ? '#' : fill);
    vtputc((bp->flags & BUF_CHANGED) ? '*' : fill);
    if (bp->flags & BUF_NARROWED) {
        vtputc('<');
        vtputc('>');
    } else {
        vtputc(fill);
        vtputc(fill);
    }
    int written = 4; // the fill count follows characters written, not columns

    auto put = [&written](const char* s) {
        if (utf8) {
            vtputs(s);
            return;
        }
        for (; *s; ++s) {
            vtputc((unsigned char)*s);
            ++written;
        }
    };
    auto putn = [&put](long v) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "%ld", v);
        put(buf);
    };

    put(" ");
    put(progname);
    put(" ");
    put(version);
    put(" ");
    if (timeflag && wp->next == nullptr) {
        char t[6];
        getdtime(t);
        if (t[0]) {
            put("[");
            put(t);
            put("] ");
            std::memcpy(lasttime, t, sizeof lasttime);
        }
    }
    if (dispundo && wp == curwp) {
        put("{");
        putn(bp->undo_count);
        put("} ");
    }
    if (wp->first_col > 0) {
        put("[<");
        putn(wp->first_col);
        put("]");
    }
    if (posflag && wp == curwp) {
        put("L:");
        putn(getlinenum(bp, wp->point_line));
        put(" C:");
        putn(getccol(FALSE));
        put(" ");
    }
    put("(");
    bool first = true;
    for (int i = 0; i < NUMMODES; ++i) {
        if (bp->modes & (1u << i)) {
            if (!first)
                put(" ");
            put(modename[i]);
            first = false;
        }
    }
    put(") ");

    char f2[3] = {(char)fill, (char)fill, 0};
    put(f2);
    put(" ");
    put(bp->name);
    put(" ");
    put(f2);
    if (bp->file_name[0]) {
        put(" File: ");
        put(bp->file_name);
        put(bp->crlf ? " [CRLF] " : " ");
    }
    // UTF-8 fills by columns, so wide names still end at the right edge.
    if (utf8)
        written = vtcol;
    for (int cols = ncols(); written < cols; ++written)
        vtputc(fill);
}

char* getdtime(char* out)
{
    std::time_t now = std::time(nullptr);
    const char* s = std::ctime(&now);
    if (s && std::strlen(s) >= 16) {
        std::memcpy(out, s + 11, 5);
        out[5] = '\0';
    } else {
        out[0] = '\0';
    }
    return out;
}

// ---------------------------------------------------------------------
// Output

static int revstate; // reverse video currently sent to the terminal

static void setrev(int on)
{
    if (on != revstate) {
        term.set_reverse(on);
        revstate = on;
    }
}

// Sends one UTF-8 cell: the bytes of its character; a right half sends
// nothing (the terminal moved past it with the left half).
static inline void writecell(Cell cell)
{
    cell &= ~CELL_REV;
    if (cell < 0x80) {
        term.write_char((int)cell);
        return;
    }
    if (cell == CELL_TAIL)
        return;
    if (cell & CELL_CLUSTER) {
        for (char ch : clusters[cell & ~CELL_CLUSTER])
            term.write_char((unsigned char)ch);
        return;
    }
    char b[4];
    int n = u8_encode((int)cell, b);
    for (int k = 0; k < n; ++k)
        term.write_char((unsigned char)b[k]);
}

// The bytes a plain rewrite of new cells v over old cells p sends (no
// highlight): the changed span, or up to its last non-blank and an erase.
static int rewrite_cost(const Cell* v, const Cell* p, int cols)
{
    int start = 0, end = cols;
    while (start < end && v[start] == p[start])
        ++start;
    while (end > start && v[end - 1] == p[end - 1])
        --end;
    if (start >= end)
        return 0;
    int from = end;
    if (end == cols && eolexist == 1)
        while (from > start && v[from - 1] == ' ')
            --from;
    return end - from > 3 ? from - start + 3 : end - start;
}

// A row whose text moved sideways (the window scrolled a column, a
// character went in or out mid-row) can be shifted by the terminal and
// the rest patched, where the terminal can and that sends fewer bytes.
// On success p holds what the terminal now shows.
static void shift_row(int row, VideoRow* v, VideoRow* p, int start, int cols)
{
    constexpr int MAXSHIFT = 8;
    constexpr int MAXCOLS = 512;
    if (cols > MAXCOLS)
        return;
    // One byte per cell only: a wide or composed character could be cut.
    for (int c = 0; c < cols; ++c)
        if (v->text[c] > 0xff || p->text[c] > 0xff)
            return;
    int best = rewrite_cost(v->text, p->text, cols) - 8; // a second cursor move
    int best_n = 0;
    static Cell trial[MAXSHIFT * 2 + 1][MAXCOLS];
    for (int n = -MAXSHIFT; n <= MAXSHIFT; ++n) {
        int k = n < 0 ? -n : n;
        if (k == 0 || k >= cols - start)
            continue;
        int cost = term.shift_chars(n, 1);
        if (cost < 0 || cost >= best)
            continue;
        Cell* t = trial[n + MAXSHIFT];
        std::memcpy(t, p->text, sizeof(Cell) * (std::size_t)cols);
        if (n < 0) {
            std::memmove(t + start, t + start + k, sizeof(Cell) * (std::size_t)(cols - start - k));
            blankcells(t, cols - k, cols);
        } else {
            std::memmove(t + start + k, t + start, sizeof(Cell) * (std::size_t)(cols - start - k));
            blankcells(t, start, start + k);
        }
        cost += rewrite_cost(v->text, t, cols);
        if (cost < best) {
            best = cost;
            best_n = n;
        }
    }
    if (best_n == 0)
        return;
    movecursor(row, start);
    term.shift_chars(best_n, 0);
    std::memcpy(p->text, trial[best_n + MAXSHIFT], sizeof(Cell) * (std::size_t)cols);
}

static void update_line(int row, VideoRow* v, VideoRow* p)
{
    int cols = ncols();
    int start = 0, end = cols;
    bool stale = p->flags & ROW_STALE;
    bool trail_nonblank = false;
    auto diff = [&] {
        start = 0;
        end = cols;
        trail_nonblank = false;
        while (start < end && v->text[start] == p->text[start])
            ++start;
        while (end > start && v->text[end - 1] == p->text[end - 1]) {
            if (v->text[end - 1] != ' ')
                trail_nonblank = true;
            --end;
        }
    };
    if (!stale)
        diff();
    // Shifting needs the row to end at the terminal's edge (what comes in
    // there is blank) and plain text: no colour change, no highlight.
    if (!stale && start < end && end - start > 8 && term.shift_chars && cols == term.cols &&
        cols == term.max_cols && v->req_fg == v->fg && v->req_bg == v->bg && v->hl_start >= v->hl_end &&
        p->hl_start >= p->hl_end) {
        term.set_foreground(v->fg);
        term.set_background(v->bg);
        shift_row(row, v, p, start, cols);
        diff();
    }
    if (v->req_fg != v->fg || v->req_bg != v->bg) {
        v->fg = v->req_fg;
        v->bg = v->req_bg;
        start = 0;
        end = cols;
        trail_nonblank = false;
    }
    term.set_foreground(v->fg);
    term.set_background(v->bg);

    if (v->hl_start != p->hl_start || v->hl_end != p->hl_end) {
        int hs = v->hl_start < p->hl_start ? v->hl_start : p->hl_start;
        int he = v->hl_end > p->hl_end ? v->hl_end : p->hl_end;
        if (hs < he) {
            if (start >= end) {
                start = hs;
                end = he;
            } else {
                if (hs < start)
                    start = hs;
                if (he > end)
                    end = he;
            }
        }
        if (start < 0)
            start = 0;
        if (end > cols)
            end = cols;
        p->hl_start = v->hl_start;
        p->hl_end = v->hl_end;
    }

    if (!stale && start >= end) {
        v->flags &= ~ROW_CHANGED;
        return;
    }
    // A wide character is written whole, and one half overwritten on the
    // terminal loses the other: take in both halves at either end.
    if (utf8) {
        if (start > 0 && start < cols && (v->text[start] == CELL_TAIL || p->text[start] == CELL_TAIL))
            --start;
        if (end < cols && (v->text[end] == CELL_TAIL || p->text[end] == CELL_TAIL))
            ++end;
    }

    auto lit = [p](int c) { return p->hl_start <= c && c < p->hl_end; };
    int wend = end;
    bool erase = false;
    if (!trail_nonblank && eolexist == 1) {
        int from = end;
        while (from > start && v->text[from - 1] == ' ')
            --from;
        // Erasing would also wipe reverse-video blanks: erase only after
        // the highlight, writing the blanks inside it.
        if (p->hl_start < p->hl_end && p->hl_end > from && p->hl_start < cols)
            from = p->hl_end < cols ? p->hl_end : cols;
        if (end - from > 3) {
            wend = from;
            erase = true;
        }
    }

    movecursor(row, start);
    for (int c = start; c < wend; ++c) {
        Cell cell = v->text[c];
        if (utf8) {
            setrev(lit(c) || (cell & CELL_REV) ? 1 : 0);
            writecell(cell);
        } else {
            setrev(lit(c) ? 1 : 0);
            term.write_char((unsigned char)cell);
        }
        p->text[c] = cell;
        ++ttcol;
    }
    if (erase) {
        setrev(0);
        term.erase_to_eol();
        std::memcpy(p->text + wend, v->text + wend, sizeof(Cell) * (std::size_t)(cols - wend));
    }
    p->flags &= ~ROW_STALE;
    v->flags &= ~ROW_CHANGED;
    setrev(0);
}

void updupd(int force)
{
    if (!virtual_rows)
        return;
    int n = nrows();
    for (int row = 0; row < n; ++row) {
        VideoRow* v = virtual_rows[row];
        if (!(v->flags & ROW_CHANGED))
            continue;
        if (!force && term.typahead && term.typahead())
            return;
        update_line(row, v, physical_rows[row]);
    }
}

static void updgar()
{
    int n = nrows();
    int cols = ncols();
    for (int row = 0; row < n; ++row) {
        VideoRow* v = virtual_rows[row];
        VideoRow* p = physical_rows[row];
        v->flags |= ROW_CHANGED;
        v->fg = gfcolor;
        v->bg = gbcolor;
        blankcells(p->text, 0, cols);
        p->hl_start = NO_HL_START;
        p->hl_end = NO_HL_END;
        p->flags &= ~ROW_STALE;
    }
    movecursor(0, 0);
    term.erase_to_eop();
    sgarbf = FALSE;
    mpresf = FALSE;
    mlerase();
}

int update(int force)
{
    if (!force && ((term.typahead && term.typahead()) || upcall.replaying()))
        return TRUE;
    // A size change while no key is read (a macro runs): fit before drawing.
    // A waiting prompt or listing leaves it to the key read, which redraws it.
    if (!redraw_hook)
        fit_pending_size();
    if (tt_silent)
        return TRUE; // too small to use: nothing is drawn
    fitimages();
    if (!virtual_rows || !curwp)
        return TRUE;

    for (Window* wp = wheadp; wp; wp = wp->next) {
        if (!wp->flags)
            continue;
        reframe(wp);
        if ((wp->flags & ~WIN_MODE) == WIN_EDIT)
            updone(wp);
        else if (wp->flags & ~WIN_MOVE)
            updall(wp);
        if (wp->flags & WIN_MODE)
            modeline(wp);
        wp->flags = 0;
        wp->force_row = 0;
    }

    updpos();
    if (curwp->flags & WIN_HARD) {
        updall(curwp);
        if (extended) // updall drew the cursor line unshifted
            updext();
    }
    if (curwp->flags & WIN_MODE)
        modeline(curwp);
    curwp->flags = 0;

    update_hilite();
    upddex();

    if (sgarbf) {
        if (gflags & GFL_NOREDRAW)
            sgarbf = FALSE;
        else
            updgar();
    }
    updupd(force);
    movecursor(currow, curcol - lbound);
    term.flush();
    return TRUE;
}

void update_size()
{
    Screen* sp = first_screen;
    if (!sp)
        return;
    if (term.rows != sp->rows || term.cols != sp->cols || term.row_origin != sp->row_origin ||
        term.col_origin != sp->col_origin)
        sgarbf = TRUE;
    term.rows = sp->rows;
    term.cols = sp->cols;
    term.row_origin = sp->row_origin;
    term.col_origin = sp->col_origin;
}

void upmode()
{
    for (Window* wp = wheadp; wp; wp = wp->next)
        wp->flags |= WIN_MODE;
}

void upwind()
{
    for (Window* wp = wheadp; wp; wp = wp->next)
        wp->flags |= WIN_HARD | WIN_MODE;
}

int upscreen(int, int)
{
    update(TRUE);
    return TRUE;
}

// ---------------------------------------------------------------------
// Pop-up listing

static const char separator[] = "------------------------------------------";

// Waits for a key after a page; false when the listing should end. Any
// key but a blank ends it and is read again as the next input.
static bool popkey()
{
    if (!popwait)
        return true;
    int c = upcall.get_key();
    if (c == ' ')
        return true;
    upcall.push_key(c);
    return false;
}

// The listing being shown: where its page starts, and where the page drawn
// last ended (the next page starts there).
static struct {
    Buffer* bp;
    Line* start;
    bool start_sep; // the page starts after the separator: nothing left
    Line* next;
    bool sep_done;
} listing;

// Draws one page from listing.start; true when it filled the screen (and
// "--- more ---" is shown).
static bool poppage()
{
    int h = modeflag ? term.rows - 1 : term.rows;
    if (h > nrows())
        h = nrows();
    if (h < 1)
        h = 1;
    Buffer* bp = listing.bp;
    // The separator closes the listing on the screen only: adding it to the
    // buffer would put it into a file written from there.
    Line* lp = listing.start;
    bool sep_done = listing.start_sep;
    int row = 0;
    while (row < h && (lp != bp->header || !sep_done)) {
        VideoRow* r = virtual_rows[row];
        vtmove(row, 0);
        taboff = 0;
        if (lp != bp->header) {
            vtline(lp, 0);
            lp = lp->next;
        } else {
            vtputs(separator);
            sep_done = true;
        }
        vteeol();
        r->req_fg = gfcolor;
        r->req_bg = gbcolor;
        r->hl_start = NO_HL_START;
        r->hl_end = NO_HL_END;
        r->flags |= ROW_CHANGED;
        r->flags &= ~ROW_EXTENDED;
        ++row;
    }
    listing.next = lp;
    listing.sep_done = sep_done;
    updupd(FALSE);
    if (row == h)
        mlwrite("--- more ---");
    term.flush();
    return row == h;
}

static void popredraw()
{
    poppage();
}

int pop(Buffer* bp)
{
    if (!virtual_rows) {
        upwind();
        return TRUE;
    }
    mmove_flag = FALSE;
    listing.bp = bp;
    listing.start = bp->header->next;
    listing.start_sep = false;
    void (*outer)() = redraw_hook;
    redraw_hook = popredraw;
    for (;;) {
        bool full = poppage();
        if (!full) {
            popkey();
            break;
        }
        if (!popkey() || (listing.next == bp->header && listing.sep_done))
            break;
        listing.start = listing.next;
        listing.start_sep = listing.sep_done;
    }
    redraw_hook = outer;
    upwind();
    mmove_flag = TRUE;
    return TRUE;
}
