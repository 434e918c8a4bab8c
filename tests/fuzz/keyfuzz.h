// Random-key driving of the real edit loop: a seeded key generator that
// keeps away from commands leaving the process or writing files, and a
// checker of the data model's invariants. Shared by the long-running
// driver and the short seeded unit test.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "command/bind.h"
#include "command/loop.h"
#include "display/memterm.h"
#include "display/term.h"
#include "file/filecmd.h"
#include "command/describe.h"
#include "macro/cmdline.h"
#include "macro/exec.h"
#include "system/shell.h"
#include "text/records.h"

namespace keyfuzz {

// Small deterministic generator: the same seed gives the same keys on
// every platform.
struct Rng {
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return (uint32_t)(s >> 11);
    }
    int below(int n) { return (int)(next() % (uint32_t)n); }
};

// Commands that leave the process, run other programs, write files or
// reach any command by name (which would reach the ones above). Binding
// a key to a buffer the keys typed is left out too: a procedure that runs
// itself recurses until the stack is gone.
inline bool banned(CommandFn fn)
{
    static const CommandFn list[] = {
        execprg, quit, filter, spawncli, pipecmd, quickexit, spawn, bktoshell,
        filesave, filewrite, fileapp, execcmd, namedcmd, execfile, execproc,
        execbuf, bindtokey, macrotokey,
    };
    for (CommandFn b : list)
        if (fn == b)
            return true;
    return false;
}

// Drops every banned binding and turns the exit hook and the others into
// nothing that could reach them.
inline void disarm()
{
    int n = 0;
    while (n < NBINDS && keytab[n].kind != BIND_EMPTY)
        ++n;
    for (int i = 0; i < n;) {
        if (keytab[i].kind == BIND_COMMAND && banned(bind_fn(&keytab[i]))) {
            keytab[i] = keytab[n - 1];
            keytab[n - 1] = KeyBinding{0, BIND_EMPTY, nullptr};
            --n;
        } else
            ++i;
    }
}

// One input: raw keys (codes, possibly above 255) fed in chunks.
inline std::vector<int> make_keys(Rng& r, int count)
{
    std::vector<int> bound;
    for (int i = 0; i < NBINDS && keytab[i].kind != BIND_EMPTY; ++i)
        bound.push_back(keytab[i].code);
    // No '/' or '~': typed file names then stay inside the scratch directory.
    static const char printable[] = "abcdefghijklmnopqrstuvwxyz ABCXYZ0123456789.,;:(){}[]<>*?+-_=#@!%&\"'\\$^|";
    static const int controls[] = {7, 13, 10, 9, 8, 127, 27, 24, 21, 17};
    std::vector<int> keys;
    while ((int)keys.size() < count) {
        int k = r.below(100);
        if (k < 38)
            keys.push_back(printable[r.below((int)sizeof printable - 1)]);
        else if (k < 75 && !bound.empty())
            keys.push_back(bound[r.below((int)bound.size())]);
        else if (k < 88)
            keys.push_back(controls[r.below((int)(sizeof controls / sizeof controls[0]))]);
        else if (k < 91) {
            // a numeric argument: ^U or meta digits, then anything
            if (r.below(2))
                keys.push_back(KEY_CTRL | 'U');
            else {
                keys.push_back(27);
                keys.push_back(r.below(2) ? '-' : '0' + r.below(10));
            }
            keys.push_back('0' + r.below(10));
        } else if (k < 93) {
            // a mouse key sent in parts with a position
            static const char mk[] = "abefm1";
            keys.push_back(0);
            keys.push_back(KEY_MOUSE >> 8);
            keys.push_back(r.below(term.cols + 2));
            keys.push_back(r.below(term.rows + 2));
            keys.push_back(mk[r.below(6)]);
        } else if (k < 96)
            keys.push_back(r.below(2) ? 'y' : 'n');
        else {
            static const char* const words[] = {"main", "x", "[Buffers]", "a.txt", "$fillcol", "%v", "10", "-3", "0", "\\(a\\)*", "[a-z]+", "^$"};
            for (const char* p = words[r.below(12)]; *p; ++p)
                keys.push_back((unsigned char)*p);
        }
    }
    return keys;
}

// Buffer text to start from: a few lines, sometimes empty, sometimes with
// tabs, control bytes and a long line.
inline std::string make_text(Rng& r)
{
    std::string s;
    int lines = r.below(8);
    for (int i = 0; i < lines; ++i) {
        int len = r.below(10) == 0 ? 200 + r.below(200) : r.below(30);
        for (int j = 0; j < len; ++j) {
            int k = r.below(20);
            s += k == 0 ? '\t' : k == 1 ? ' ' : k == 2 ? (char)(1 + r.below(20)) : (char)('a' + r.below(26));
        }
        if (i + 1 < lines)
            s += '\n';
    }
    return s;
}

// The ring of a buffer, or an error text. Narrowed-away lines are outside it.
inline bool ring(Buffer* bp, std::unordered_set<const Line*>& out, std::string& err)
{
    out.clear();
    Line* hp = bp->header;
    if (!hp) {
        err = "buffer without header";
        return false;
    }
    out.insert(hp);
    Line* lp = hp;
    for (long n = 0;; ++n) {
        if (!lp->next || lp->next->prev != lp) {
            err = "next/prev links disagree";
            return false;
        }
        if (lp->used < 0 || lp->used > lp->size) {
            err = "line used outside 0..size";
            return false;
        }
        lp = lp->next;
        if (lp == hp)
            return true;
        if (!out.insert(lp).second || n > 50000000) {
            err = "ring does not close at its header";
            return false;
        }
    }
}

// Every invariant of the data model; returns "" or the first broken one.
inline std::string check()
{
    std::unordered_map<Buffer*, std::unordered_set<const Line*>> rings;
    std::unordered_map<Buffer*, int> shown;
    std::string err;
    for (Buffer* bp = bheadp; bp; bp = bp->next) {
        if (rings.count(bp))
            return "buffer list loops";
        if (!ring(bp, rings[bp], err))
            return std::string("buffer ") + bp->name + ": " + err;
        shown[bp] = 0;
    }
    for (Buffer* bp : {blistp, slistp, ulistp})
        if (bp && !rings.count(bp)) {
            if (!ring(bp, rings[bp], err))
                return std::string("system buffer ") + bp->name + ": " + err;
            shown[bp] = 0;
        }
    auto at = [&](Buffer* bp, const Line* lp, int off, bool may_null) -> bool {
        if (!lp)
            return may_null;
        return rings[bp].count(lp) && off >= 0 && off <= lp->used;
    };
    bool curfound = false;
    for (Screen* sp = first_screen; sp; sp = sp->next) {
        int row = 0;
        for (Window* wp = screen_windows(sp); wp; wp = wp->next) {
            if (wp == curwp && sp == first_screen)
                curfound = true;
            Buffer* bp = wp->buffer;
            std::string where = std::string("screen ") + (sp->name ? sp->name : "?") + " window at row " + std::to_string(wp->top_row) + ": ";
            if (!bp || !rings.count(bp))
                return where + "buffer not in the buffer list";
            ++shown[bp];
            if (!at(bp, wp->point_line, wp->point_off, false))
                return where + "point outside its buffer (" + bp->name + ")";
            if (!at(bp, wp->top_line, 0, false))
                return where + "top line outside its buffer (" + bp->name + ")";
            for (int i = 0; i < NMARKS; ++i)
                if (!at(bp, wp->mark_line[i], wp->mark_off[i], true))
                    return where + "mark " + std::to_string(i) + " outside its buffer (" + bp->name + ")";
            if (wp->rows < 1 || wp->top_row < row)
                return where + "window rows overlap or vanish";
            row = wp->top_row + wp->rows + 1;
        }
        // The front screen's size lives in term while it is in front.
        if (row > (sp == first_screen ? term.rows : sp->rows))
            return std::string("screen ") + (sp->name ? sp->name : "?") + ": windows run past the screen";
    }
    if (!curfound)
        return "curwp is not a window of the front screen";
    if (curbp != curwp->buffer)
        return "curbp is not curwp's buffer";
    for (auto& [bp, n] : shown) {
        if (bp->window_count != n)
            return std::string("buffer ") + bp->name + ": window_count " + std::to_string(bp->window_count) + " but shown in " + std::to_string(n);
        if (n == 0 && bp->active) {
            if (!at(bp, bp->point_line, bp->point_off, true))
                return std::string("buffer ") + bp->name + ": saved point outside the buffer";
            for (int i = 0; i < NMARKS; ++i)
                if (!at(bp, bp->mark_line[i], bp->mark_off[i], true))
                    return std::string("buffer ") + bp->name + ": saved mark outside the buffer";
        }
    }
    return "";
}

} // namespace keyfuzz
