// Random-key driving of the real edit loop: a seeded key generator that
// keeps away from commands leaving the process or writing files, and the
// library's check of the data model's invariants. Shared by the long-running
// driver and the short seeded unit test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "command/bind.h"
#include "command/loop.h"
#include "command/model.h"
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

// Every invariant of the data model; returns "" or the first broken one.
inline std::string check() { return model_check(); }

} // namespace keyfuzz
