#include "search/isearch.h"

#include <cstring>
#include <initializer_list>
#include <string>

#include "display/display.h"
#include "display/input.h"
#include "display/keyseq.h"
#include "display/mlwrite.h"
#include "display/term.h"
#include "edit/entry.h"
#include "edit/motion.h"
#include "search/search.h"
#include "text/alloc.h"
#include "text/chartab.h"
#include "text/flags.h"
#include "text/records.h"
#include "text/upcall.h"
#include "text/utf8.h"

constexpr int NCMDS = 255; // keys one search records

static int cmd_buff[NCMDS + 1]; // keys typed during this search, 0 after the last
static int cmd_offset;          // keys recorded
static int cmd_reexecute = -1;  // next key to replay, -1 while reading the keyboard
static int eaten_char = -1;     // the key handed back to the main loop
static int (*saved_read)();

static int uneat()
{
    term.read_code = saved_read;
    int c = eaten_char;
    eaten_char = -1;
    return c;
}

void reeat(int c)
{
    // A replayed keyboard macro holds the key twice, as it was recorded
    // again when read back: the replay hands it over by itself.
    if (eaten_char != -1 || kbdmode == KBD_PLAY)
        return;
    eaten_char = c;
    saved_read = term.read_code;
    term.read_code = uneat;
}

// The bytes after the first of a multi-byte character just typed: the
// search takes a pattern a byte at a time, so they come as keys of their
// own, and are recorded as such for a replay.
static char u8rest[4];
static int u8rest_len, u8rest_at;

// A paste is typed into the search string: its bytes are text whatever
// key they would be, a line end (CR LF too) the ^M that matches one. They
// are recorded flagged, so a replay after a delete takes them as text too.
constexpr int PASTED = 0x40000;
static std::string pasted;
static std::size_t pasted_at;

static void take_paste()
{
    pasted.clear();
    pasted_at = 0;
    for (std::size_t i = 0; i < paste_text.size() && pasted.size() <= NCMDS; ++i) {
        char ch = paste_text[i];
        if (ch == '\r' && i + 1 < paste_text.size() && paste_text[i + 1] == '\n')
            ++i;
        if (ch == '\n')
            ch = '\r';
        if (ch != 0)
            pasted.push_back(ch);
    }
}

int get_char()
{
    if (pasted_at < pasted.size()) {
        if (cmd_offset >= NCMDS) {
            pasted.clear();
            mlwrite("? command too long");
            return isterm;
        }
        int c = PASTED | (unsigned char)pasted[pasted_at++];
        cmd_buff[cmd_offset++] = c;
        cmd_buff[cmd_offset] = 0;
        return c;
    }
    if (u8rest_at < u8rest_len) {
        int c = (unsigned char)u8rest[u8rest_at++];
        cmd_buff[cmd_offset++] = c;
        cmd_buff[cmd_offset] = 0;
        return c;
    }
    if (cmd_reexecute >= 0) {
        int c = cmd_buff[cmd_reexecute++];
        if (c != 0)
            return c;
        cmd_reexecute = -1;
    }
    if (posflag)
        upmode();
    update(FALSE);
    if (cmd_offset >= NCMDS) {
        mlwrite("? command too long");
        return isterm;
    }
    int c = get_key();
    if (c == KEY_PASTE) {
        take_paste();
        return get_char();
    }
    if (c == isterm)
        return c;
    if (int flag = prefix_flag(upcall.bound_command(c))) {
        int next = get_key();
        c = (next & ~0xff) | upperc(next & 0xff) | flag;
    }
    char seq[5];
    int n = keybytes(c, seq);
    if (n > 1 && cmd_offset + n < NCMDS) {
        std::memcpy(u8rest, seq + 1, (std::size_t)(n - 1));
        u8rest_len = n - 1;
        u8rest_at = 0;
    }
    cmd_buff[cmd_offset++] = c;
    cmd_buff[cmd_offset] = 0;
    return c;
}

int scanmore(int dir)
{
    setjtable();
    int status = FALSE;
    if (pat[0]) {
        if (dir == FORWARD)
            status = mcscanner(mcdeltapat, FORWARD, TRUE, 1);
        else
            status = mcscanner(tapatledcm, REVERSE, FALSE, 1);
    }
    if (status != TRUE)
        term.beep();
    return status;
}

int checknext(int chr, int dir)
{
    Line* lp = curwp->point_line;
    int off = curwp->point_off;
    if (dir == FORWARD) {
        if (!boundry(lp, off, FORWARD) && eq(nextch(&lp, &off, FORWARD), chr)) {
            curwp->point_line = lp;
            curwp->point_off = off;
            curwp->flags |= WIN_MOVE;
            return TRUE;
        }
    } else {
        // The point is at the start of the match: the longer pattern must
        // read from here.
        const char* p = pat;
        for (; *p; ++p)
            if (!eq(nextch(&lp, &off, FORWARD), (unsigned char)*p))
                break;
        if (*p == 0)
            return TRUE;
    }
    // The longer pattern may begin inside the current match, so the scan
    // starts from there instead of from the point: forward from the
    // match's start, backward from where the longer pattern would end.
    Line* pl = curwp->point_line;
    int po = curwp->point_off;
    int len = (int)std::strlen(pat);
    Line* sl = pl;
    int so = po;
    if (!movelocalpoint(dir == FORWARD ? -(len - 1) : len - 1, &so, &sl)) {
        curwp->point_line = sl;
        curwp->point_off = so;
    }
    int status = scanmore(dir);
    if (status != TRUE) {
        curwp->point_line = pl;
        curwp->point_off = po;
    }
    return status;
}

static bool is_fn(int code, std::initializer_list<CommandFn> fns)
{
    CommandFn bound = upcall.bound_command(code);
    if (!bound)
        return false;
    for (CommandFn fn : fns)
        if (bound == fn)
            return true;
    return false;
}

int isearch(int dir)
{
    cmd_reexecute = -1;
    cmd_offset = 0;
    cmd_buff[0] = 0;
    u8rest_len = u8rest_at = 0;
    pasted.clear();
    mmove_flag = FALSE;
    char pat_save[NPAT];
    bytecopy(pat_save, pat, NPAT - 1);
    Line* startline = curwp->point_line;
    int startoff = curwp->point_off;
    const int init_dir = dir;
    mcclear();

    auto leave = [](int s) {
        pasted.clear(); // what the search did not take is dropped
        mmove_flag = TRUE;
        return s;
    };

    for (;;) { // once, and again after each taking back of a key
        int col = clexec ? 0 : mlprompt("ISearch: ", pat, isterm);
        int status = TRUE;
        int cpos = 0;
        dir = init_dir;
        bool restart = false;
        int expc = get_char();
        while (!restart) {
            int c;
            bool text = (expc & PASTED) != 0;
            if (!text && expc == isterm) {
                setjtable();
                return leave(TRUE);
            }
            if (!text && expc == abortc) {
                // Everything goes back as it was, pattern and tables too.
                curwp->point_line = startline;
                curwp->point_off = startoff;
                curwp->flags |= WIN_MOVE;
                bytecopy(pat, pat_save, NPAT - 1);
                setjtable();
                update(FALSE);
                return leave(FALSE);
            }
            if (text) {
                c = expc & 0xff;
            } else if (expc == quotec) {
                expc = get_char();
                c = ectoc(expc) & 0xff;
            } else if ((expc > 0 && expc <= 0xff) || expc == (KEY_CTRL | 'I') || expc == (KEY_CTRL | 'M')) {
                c = ectoc(expc) & 0xff;
            } else if (is_fn(expc, {forwsearch, forwhunt, fisearch, backsearch, backhunt, risearch})) {
                dir = is_fn(expc, {forwsearch, forwhunt, fisearch}) ? FORWARD : REVERSE;
                if (cpos == 0 && pat[0] != 0) {
                    // Nothing typed yet: search again for the old pattern.
                    cpos = (int)std::strlen(pat);
                    if (!clexec)
                        col = echostring(pat, col, 64);
                }
                status = scanmore(dir);
                expc = get_char();
                continue;
            } else if (is_fn(expc, {backdel})) {
                if (cmd_offset < 2)
                    return leave(TRUE);
                cmd_offset -= 2; // the delete key and the key it takes back
                // In UTF-8 mode that key is all of a character.
                while (utf8 && cmd_offset > 0 && (cmd_buff[cmd_offset] & ~PASTED & ~0x3f) == 0x80)
                    --cmd_offset;
                if (cmd_offset > 0 && cmd_buff[cmd_offset - 1] == quotec)
                    --cmd_offset;
                cmd_buff[cmd_offset] = 0;
                curwp->point_line = startline;
                curwp->point_off = startoff;
                curwp->flags |= WIN_MOVE;
                bytecopy(pat, pat_save, NPAT - 1);
                setjtable();
                cmd_reexecute = 0;
                restart = true;
                continue;
            } else {
                // Any other key ends the search and then runs as a command.
                reeat(expc);
                setjtable();
                return leave(TRUE);
            }

            if (cpos >= NPAT - 1) {
                mlwrite("? Search string too long");
                bytecopy(pat, pat_save, NPAT - 1);
                setjtable();
                return leave(FALSE);
            }
            pat[cpos++] = (char)c;
            pat[cpos] = 0;
            term.set_foreground(gfcolor);
            term.set_background(gbcolor);
            if (!clexec && utf8 && c >= 0x80) {
                // Shown once the character is whole, by its width.
                int cp;
                int at = u8_unit_before(pat, cpos, &cp);
                if (cp >= 0x80) {
                    movecursor(term.rows, col);
                    col += echo_u8(pat + at, cpos - at);
                }
            } else if (!clexec) {
                movecursor(term.rows, col);
                col += echochar(c);
            }
            if (status)
                status = checknext(c, dir);
            else
                term.beep(); // a failed search stays failed
            expc = get_char();
        }
    }
}

int fisearch(int, int)
{
    int status = isearch(FORWARD);
    if (status == TRUE)
        mlerase();
    else
        mlwrite("[search failed]");
    return status;
}

int risearch(int, int)
{
    backchar(TRUE, 1);
    curwp->flags |= WIN_MOVE;
    int status = isearch(REVERSE);
    if (status == TRUE)
        mlerase();
    else
        mlwrite("[search failed]");
    return status;
}
