#include "display/memterm.h"

#include "display/tcap.h"
#include "display/term.h"
#include "text/upcall.h"
#include "text/utf8.h"

MemTerm memterm;

static void note(const std::string& op)
{
    if (memterm.logging)
        memterm.log.push_back(op);
}

// Cells are set in place: a cell's UTF-8 text is only touched when it has some.
static inline void setcell(MemCell& cell, char ch, bool rev)
{
    cell.ch = ch;
    cell.rev = rev;
    if (!cell.mb.empty())
        cell.mb.clear();
}

static int m_open() { note("open"); return 0; }
static int m_close() { note("close"); return 0; }
static void m_kopen() { note("kopen"); }
static void m_kclose() { note("kclose"); }

// A queued pause is no input: waiting for input sees it pass; reading
// steps over it. A queued size change: minus (rows * 10000 + cols).
constexpr int PAUSE = -1;

static void m_sizechange(int code)
{
    int rows = -code / 10000, cols = -code % 10000;
    memterm.nrows = rows;
    memterm.ncols = cols;
    memterm.grid.assign(rows, std::vector<MemCell>(cols, MemCell{' ', false}));
    memterm.resized = true;
    if (upcall.resized)
        upcall.resized();
}

static int m_read()
{
    for (;;) {
        while (!memterm.keys.empty() && memterm.keys.front() == PAUSE)
            memterm.keys.pop_front();
        if (memterm.keys.empty()) {
            inputgone = 1;
            return 7; // ^G unwinds any prompt
        }
        int c = memterm.keys.front();
        memterm.keys.pop_front();
        if (c >= 0)
            return c;
        m_sizechange(c);
    }
}

static int m_newsize(int* rows, int* cols)
{
    if (!memterm.resized)
        return 0;
    memterm.resized = false;
    *rows = memterm.nrows;
    *cols = memterm.ncols;
    return 1;
}

// Remembers what was asked, as the real driver does.
static void m_mode(int which, int on)
{
    if (which == TMODE_ALL)
        memterm.modes = on ? 1 : 0;
    else if (which == TMODE_ALTSCREEN)
        want_altscreen = on;
    else if (which == TMODE_MOUSE)
        want_mouse = on;
}

// The terminal's own handling of the few control bytes the editor sends
// on purpose: a newline scrolls at the bottom row.
static bool m_control(int c)
{
    if (c == '\n') {
        if (memterm.row + 1 >= memterm.nrows) {
            memterm.grid.erase(memterm.grid.begin());
            memterm.grid.push_back(std::vector<MemCell>(memterm.ncols, MemCell{' ', false}));
        } else {
            ++memterm.row;
        }
        memterm.col = 0;
        note("newline");
        return true;
    }
    if (c == '\r') {
        memterm.col = 0;
        return true;
    }
    return false;
}

// A terminal that speaks UTF-8: bytes gather into characters; a wide one
// takes two cells, a mark joins the cell before it.
static void m_putu8(int c)
{
    std::string& p = memterm.pending;
    p += (char)c;
    int len;
    int cp = u8_decode(p.data(), (int)p.size(), &len);
    if (cp < 0) {
        // Incomplete: wait for more, unless it can no longer become valid.
        auto lead = (unsigned char)p[0];
        int need = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
        if ((int)p.size() < need && (p.size() == 1 || ((unsigned char)c & 0xc0) == 0x80))
            return;
        cp = 0xfffd; // what a terminal shows for garbage
        len = (int)p.size();
    }
    if (memterm.row < 0 || memterm.row >= memterm.nrows) {
        p.clear();
        return;
    }
    auto& grid_row = memterm.grid[memterm.row];
    int w = u8_width(cp);
    if (w == 0 && cp >= 0x300) {
        int at = memterm.col - 1;
        if (at >= 0 && at < memterm.ncols && grid_row[at].ch == 0 && at > 0)
            --at;
        if (at >= 0 && at < memterm.ncols) {
            if (grid_row[at].mb.empty())
                grid_row[at].mb.assign(1, grid_row[at].ch);
            grid_row[at].mb += p;
        }
        p.clear();
        return;
    }
    if (w < 1)
        w = 1;
    if (memterm.col >= 0 && memterm.col < memterm.ncols) {
        MemCell& cell = grid_row[memterm.col];
        cell.ch = '?';
        cell.rev = memterm.rev;
        cell.mb.assign(p);
    }
    p.clear();
    if (w == 2 && memterm.col + 1 >= 0 && memterm.col + 1 < memterm.ncols)
        setcell(grid_row[memterm.col + 1], 0, memterm.rev);
    memterm.col += w;
}

static int m_putc(int c)
{
    if (utf8 && ((c & 0x80) || !memterm.pending.empty())) {
        ++memterm.bytes;
        m_putu8(c & 0xff);
        return 0;
    }
    if (m_control(c)) {
        ++memterm.bytes;
        return 0;
    }
    ++memterm.bytes;
    if (memterm.row >= 0 && memterm.row < memterm.nrows && memterm.col >= 0 && memterm.col < memterm.ncols)
        setcell(memterm.grid[memterm.row][memterm.col], (char)c, memterm.rev);
    ++memterm.col;
    return 0;
}

static int m_flush() { return 0; }

static int digits(int n)
{
    int d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

static int m_move(int row, int col)
{
    // ESC [ row ; col H with one-based decimal coordinates.
    memterm.bytes += 4 + digits(row + 1) + digits(col + 1);
    note("move " + std::to_string(row) + " " + std::to_string(col));
    memterm.row = row;
    memterm.col = col;
    return 0;
}

static int m_eeol()
{
    memterm.bytes += 3;
    note("eeol");
    if (memterm.row >= 0 && memterm.row < memterm.nrows)
        for (int c = memterm.col; c < memterm.ncols; ++c)
            if (c >= 0)
                setcell(memterm.grid[memterm.row][c], ' ', false);
    return 0;
}

static int m_eeop()
{
    memterm.bytes += 7; // ESC [ H ESC [ 2 J
    note("clear");
    for (auto& r : memterm.grid)
        for (auto& cell : r)
            setcell(cell, ' ', false);
    memterm.row = memterm.col = 0;
    return 0;
}

static int m_beep() { ++memterm.beeps; ++memterm.bytes; note("beep"); return 0; }

static int m_rev(int on)
{
    if (memterm.rev != (on != 0))
        memterm.bytes += on ? 4 : 3; // ESC [ 7 m, ESC [ m
    memterm.rev = on != 0;
    return 0;
}

// ESC [ n P and ESC [ n @ when allowed; the cells move like a terminal's.
static int m_shift(int n, int dry)
{
    int k = n < 0 ? -n : n;
    int cost = 3 + digits(k);
    if (dry || k == 0)
        return cost;
    memterm.bytes += cost;
    note((n < 0 ? "dch " : "ich ") + std::to_string(k));
    if (memterm.row < 0 || memterm.row >= memterm.nrows || memterm.col < 0 || memterm.col >= memterm.ncols)
        return cost;
    auto& r = memterm.grid[memterm.row];
    auto at = r.begin() + memterm.col;
    if (k > memterm.ncols - memterm.col)
        k = memterm.ncols - memterm.col;
    if (n < 0) {
        r.erase(at, at + k);
        r.insert(r.end(), (std::size_t)k, MemCell{' ', false});
    } else {
        r.insert(at, (std::size_t)k, MemCell{' ', false});
        r.resize((std::size_t)memterm.ncols);
    }
    return cost;
}

void memterm_allow_shift(bool on) { term.shift_chars = on ? m_shift : nullptr; }

static int m_res(const char*) { return 0; }
static int m_typahead() { return memterm.keys.empty() || memterm.keys.front() < 0 ? 0 : 1; } // a pause or a size change is no key
static int m_wait(int)
{
    if (!memterm.keys.empty() && memterm.keys.front() == PAUSE) {
        memterm.keys.pop_front();
        return 0;
    }
    return 1;
}
static int m_abort(int)
{
    ++memterm.polls;
    return memterm.busy_abort && memterm.busy_abort() ? 1 : 0;
}
// Colour strings go out only when the colour changes: ESC [ 3 n m.
static int m_fg(int c)
{
    if (c != memterm.fg)
        memterm.bytes += 5;
    memterm.fg = c;
    return 0;
}
static int m_bg(int c)
{
    if (c != memterm.bg)
        memterm.bytes += 5;
    memterm.bg = c;
    return 0;
}

void memterm_install(int rows, int cols)
{
    memterm = MemTerm{};
    memterm.nrows = rows;
    memterm.ncols = cols;
    memterm.grid.assign(rows, std::vector<MemCell>(cols, MemCell{' ', false}));
    term.max_rows = rows - 1;
    term.rows = rows - 1;
    term.max_cols = cols;
    term.cols = cols;
    term.row_origin = term.col_origin = 0;
    // It clears to the end of a row; its reverse video is not announced,
    // so mode lines are drawn with dashes as on a plain terminal.
    eolexist = 1;
    revexist = 0;
    term.margin = 8;
    term.scroll_size = 64;
    term.pause_count = 10;
    term.open = m_open;
    term.close = m_close;
    term.keyboard_open = m_kopen;
    term.keyboard_close = m_kclose;
    term.read_code = m_read;
    term.write_char = m_putc;
    term.flush = m_flush;
    term.move = m_move;
    term.erase_to_eol = m_eeol;
    term.erase_to_eop = m_eeop;
    term.clear_desktop = m_eeop;
    term.beep = m_beep;
    term.set_reverse = m_rev;
    term.set_resolution = m_res;
    term.set_foreground = m_fg;
    term.set_background = m_bg;
    term.typahead = m_typahead;
    term.set_mode = m_mode;
    term.new_size = m_newsize;
    term.shift_chars = nullptr; // as a terminal without dc and ic, unless a test allows it
    term.take_abort = m_abort;
    term.wait_input = m_wait;
    inputgone = 0;
}

void memterm_keys(const std::string& raw)
{
    for (unsigned char c : raw)
        memterm.keys.push_back(c);
}

void memterm_code(int code) { memterm.keys.push_back(code); }

void memterm_resize(int rows, int cols) { memterm.keys.push_back(-(rows * 10000 + cols)); }
void memterm_idle() { memterm.keys.push_back(PAUSE); }

std::string memterm_row(int row)
{
    std::string s;
    if (row < 0 || row >= memterm.nrows)
        return s;
    for (auto& cell : memterm.grid[row]) {
        if (!cell.mb.empty())
            s += cell.mb;
        else if (cell.ch != 0 || !utf8)
            s += cell.ch;
    }
    return s;
}

std::string memterm_rev(int row)
{
    std::string s;
    if (row < 0 || row >= memterm.nrows)
        return s;
    for (auto& cell : memterm.grid[row])
        s += cell.rev ? 'R' : '.';
    return s;
}
