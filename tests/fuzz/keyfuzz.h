// Random-key driving of the real edit loop: a seeded generator of keys,
// of macro files in the language's grammar and of start-up variants, and
// the library's check of the data model's invariants with a few of the
// driver's own. Shared by the long-running
// driver and the short seeded unit test.
#pragma once

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "command/bind.h"
#include "command/describe.h"
#include "command/loop.h"
#include "command/names.h"
#include "macro/startup.h"
#include "display/keyseq.h"
#include "command/model.h"
#include "display/memterm.h"
#include "display/term.h"
#include "edit/entry.h"
#include "edit/modes.h"
#include "edit/motion.h"
#include "edit/word.h"
#include "display/window.h"
#include "file/filecmd.h"
#include "macro/cmdline.h"
#include "macro/eval.h"
#include "macro/exec.h"
#include "macro/vars.h"
#include "system/shell.h"
#include "text/records.h"
#include "text/utf8.h"

// No shell ever runs under the driver: a random reply at a prompt is no
// command line for /bin/sh. The editor's side of a shell escape still runs.
extern "C" int system(const char*) { return 127 << 8; }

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
    bool chance(int percent) { return below(100) < percent; }
    template <class T, std::size_t N> const T& pick(const T (&a)[N]) { return a[below((int)N)]; }
};

// What goes into the mix, in parts per hundred of the generated inputs,
// and whether the cases that only the abort key can stop are let in:
// huge counts on any key, loops without an end, settings that make one
// redraw take seconds. Lift `unbounded` once long loops poll for the
// abort key; the driver reads KEYFUZZ_MIX (e.g. "macro=8,unbounded=1").
struct Mix {
    int macro = 6;   // execute-buffer, -procedure, -file, -command-line
    int named = 8;   // M-X with a real command name and its arguments
    int extreme = 4; // extreme counts and extreme variable values
    int start = 50;  // inputs that begin with a command line or a startup file
    bool unbounded = false;
};

inline Mix& mix()
{
    static Mix m;
    return m;
}

// "macro=8,named=0,unbounded=1": unknown names are reported and ignored.
inline void parse_mix(const char* text)
{
    Mix& m = mix();
    std::string s = text ? text : "";
    std::size_t at = 0;
    while (at < s.size()) {
        std::size_t end = s.find(',', at);
        std::string item = s.substr(at, end == std::string::npos ? std::string::npos : end - at);
        std::size_t eq = item.find('=');
        std::string key = item.substr(0, eq);
        int v = eq == std::string::npos ? 1 : std::atoi(item.c_str() + eq + 1);
        if (key == "macro")
            m.macro = v;
        else if (key == "named")
            m.named = v;
        else if (key == "extreme")
            m.extreme = v;
        else if (key == "start")
            m.start = v;
        else if (key == "unbounded")
            m.unbounded = v != 0;
        else if (!key.empty())
            std::fprintf(stderr, "keyfuzz: unknown mix item '%s'\n", key.c_str());
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
}

// Commands that run other programs or stop the process: left out of every
// key and every generated line.
inline bool banned(CommandFn fn)
{
    static const CommandFn list[] = {execprg, filter, spawncli, pipecmd, spawn, bktoshell};
    for (CommandFn b : list)
        if (fn == b)
            return true;
    return false;
}

// Left out of random keys and generated lines only because they end the
// input early; a random reply at M-X may still reach them.
inline bool ends_input(CommandFn fn) { return fn == quit || fn == quickexit; }

// Drops every banned binding.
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

// Commands whose work is bounded by the text, not by the count: only
// these get the extreme counts while the mix is bounded.
inline bool count_is_cheap(CommandFn fn)
{
    static const CommandFn list[] = {forwchar, backchar, forwline, backline, gotoline, forwpage, backpage,
                                     forwword, backword, forwdel, backdel, nextwind, prevwind, gotomark,
                                     swapmark, setmark, remmark, showcpos, enlargewind, shrinkwind, resize,
                                     reposition, nextdown, nextup, mvdnwind, mvupwind, newsize, newwidth};
    for (CommandFn c : list)
        if (fn == c)
            return true;
    return false;
}

// Rows of the command table the generator may name.
inline std::vector<const CommandName*> usable_commands()
{
    std::vector<const CommandName*> out;
    for (int i = 0; i < numfunc; ++i)
        if (!banned(names[i].function) && !ends_input(names[i].function))
            out.push_back(&names[i]);
    return out;
}

inline const char* extreme_number(Rng& r)
{
    static const char* const nums[] = {"0",          "1",           "-1",         "2",          "7",
                                       "100",        "32767",       "32768",      "65535",      "65536",
                                       "2147483647", "-2147483648", "2147483646", "-2147483647", "1000000000",
                                       "-1000000000", "4294967296", "99999999999", "-5",        "3"};
    return r.pick(nums);
}

// A number for a setting that makes redrawing or typing slow when huge.
inline bool slow_when_huge(const char* var)
{
    static const char* const vars[] = {"hardtab", "fcol", "tpause", "softtab", "fillcol", "acount", "asave"};
    for (const char* v : vars)
        if (std::string(v) == var)
            return true;
    return false;
}

inline std::string bounded_number(Rng& r)
{
    static const char* const nums[] = {"0", "1", "-1", "2", "5", "-5", "12", "40", "100", "-100", "1000", "-2147483648"};
    return r.pick(nums);
}

inline std::string word(Rng& r)
{
    static const char* const words[] = {"main",  "a.txt", "b.txt",   "[p0]",  "p0",     "p1",     "s1",    "10",
                                        "-3",    "0",     "\"x y\"", "TRUE",  "FALSE",  "^X^F",   "FN1",   "M-A",
                                        "magic", "view",  "wrap",    "\\(a\\)*", "[a-z]+", "^$",  "%a",    "$fillcol",
                                        "cmode", "over",  "exact",   "[Buffers]", "\"\"", "abc"};
    return r.pick(words);
}

// A string literal: short, long, or holding control and C1 bytes.
inline std::string literal(Rng& r)
{
    int k = r.below(6);
    std::string s = "\"";
    if (k == 0)
        s += std::string(120 + r.below(20), 'q');
    else if (k == 1) {
        s += "a";
        s += (char)(0x80 + r.below(32));
        s += (char)(1 + r.below(26));
        s += "b";
    } else {
        int n = r.below(8);
        for (int i = 0; i < n; ++i)
            s += (char)('a' + r.below(26));
    }
    s += "\"";
    return s;
}

inline std::string expr(Rng& r, int depth);

inline std::string function_call(Rng& r, int depth)
{
    const FunctionEntry& f = funcs[r.below(nfuncs)];
    // &gtk and &gtc read keys: they are kept, and simply eat some.
    std::string s = std::string("&") + f.name;
    for (int i = 0; i < f.arity; ++i)
        s += " " + expr(r, depth + 1);
    return s;
}

inline std::string expr(Rng& r, int depth)
{
    int k = r.below(depth > 3 ? 4 : 10);
    switch (k) {
    case 0: return extreme_number(r);
    case 1: return literal(r);
    case 2: return std::string("%") + (char)('a' + r.below(4));
    case 3: return word(r);
    case 4:
    case 5: return std::string("$") + envars[r.below(nevars)].name;
    case 6:
        if (r.chance(10)) { // nested far past any sensible depth
            static const int deep[] = {30, 255, 256, 300, 3000};
            std::string s;
            for (int n = r.pick(deep); n > 0; --n)
                s += "&abs ";
            return s + "-7";
        }
        return function_call(r, depth);
    default: return function_call(r, depth);
    }
}

// Commands that run other command lines.
inline bool is_run(CommandFn fn)
{
    return fn == execbuf || fn == execproc || fn == execfile || fn == ctlxe || fn == execcmd || fn == namedcmd;
}

// One command line: a command with arguments, maybe a count before it.
// While the mix is bounded no run is named here: runs that run each other
// in a cycle, or twice a level, take time exponential in the nesting.
inline std::string command_line(Rng& r, const Mix& m)
{
    static const std::vector<const CommandName*> cmds = usable_commands();
    const CommandName* c = cmds[r.below((int)cmds.size())];
    while (!m.unbounded && is_run(c->function))
        c = cmds[r.below((int)cmds.size())];
    std::string s;
    // A count on a line is never negative: "-5" would read as a name.
    if (r.chance(15)) {
        if (m.unbounded || count_is_cheap(c->function)) {
            const char* n = extreme_number(r);
            s = std::string(n[0] == '-' ? n + 1 : n) + " ";
        } else
            s = std::to_string(r.below(5)) + " ";
    }
    s += c->name;
    int args = r.below(4);
    for (int i = 0; i < args; ++i)
        s += " " + (r.chance(50) ? word(r) : expr(r, 1));
    return s;
}

inline std::string set_line(Rng& r, const Mix& m, bool hooks = true)
{
    if (r.chance(20))
        return std::string("set %") + (char)('a' + r.below(4)) + " " + expr(r, 0);
    const char* name = envars[r.below(nevars)].name;
    while (!hooks && std::string(name).find("hook") != std::string::npos)
        name = envars[r.below(nevars)].name;
    std::string v;
    int k = r.below(10);
    if (!m.unbounded && slow_when_huge(name))
        v = bounded_number(r);
    else if (k < 5)
        v = extreme_number(r);
    else if (k < 7)
        v = literal(r);
    else
        v = expr(r, 1);
    // The hooks and the settings that name procedures or commands.
    if (std::string(name).find("hook") != std::string::npos && r.chance(70)) {
        static const char* const targets[] = {"p0", "p1", "p2", "nop", "next-line", "\"\"", "insert-space"};
        v = r.pick(targets);
    }
    return std::string("set $") + name + " " + v;
}

// The text of a macro file in the language's grammar: procedures, hooks,
// bindings, directives, nested runs, deletions of procedure buffers. File
// "s<self>" runs only files after it while the mix is bounded.
inline std::string make_macro(Rng& r, int lines, const Mix& m, int self)
{
    static int loops = 0; // each loop counts in a variable of its own
    std::string out;
    int open_ifs = 0;
    int label = 0;
    bool pending_goto = false;
    for (int i = 0; i < lines; ++i) {
        int k = r.below(100);
        std::string l;
        if (k < 30)
            l = command_line(r, m);
        else if (k < 44)
            l = set_line(r, m);
        else if (k < 50) {
            // A hook naming a procedure, which a later line may delete.
            static const char* const hooks[] = {"bufhook", "exbhook", "cmdhook", "readhook", "writehook", "wraphook", "exithook"};
            l = std::string("set $") + r.pick(hooks) + " p" + std::to_string(r.below(3));
        }
        else if (k < 56) {
            l = "!if " + expr(r, 1);
            ++open_ifs;
        } else if (k < 59 && open_ifs > 0)
            l = "!else";
        else if (k < 63 && open_ifs > 0) {
            l = "!endif";
            --open_ifs;
        } else if (k < 68) {
            // A loop with a counter nothing else touches: it ends by itself.
            std::string v = "w" + std::to_string(loops++ % 400);
            std::string body = r.chance(50) ? command_line(r, m) : set_line(r, m, m.unbounded);
            l = std::string("set %") + v + " 0\n!while &less %" + v + " " + std::to_string(r.below(6)) + "\n" + body +
                "\n!if " + expr(r, 2) + "\n!break\n!endif\nset %" + v + " &add %" + v + " 1\n!endwhile";
            if (m.unbounded && r.chance(10))
                l = "!while TRUE\n" + body + "\n!endwhile";
        } else if (k < 74) {
            int p = r.below(3);
            l = "store-procedure p" + std::to_string(p) + "\n";
            // A procedure may be a hook run from its own lines: one line
            // each while bounded keeps that nesting linear.
            int n = m.unbounded ? 1 + r.below(4) : 1;
            for (int j = 0; j < n; ++j)
                l += (r.chance(60) ? command_line(r, m) : set_line(r, m, m.unbounded)) + "\n";
            if (r.chance(30))
                l += "!return " + expr(r, 1) + "\n";
            l += "!endm";
        } else if (k < 78) {
            static const char* const keys[] = {"FN1", "FN2", "^XA", "M-Q", "^C", "A-Z"};
            l = "macro-to-key p" + std::to_string(r.below(3)) + " " + r.pick(keys);
        } else if (k < 81) {
            static const char* const keys[] = {"FN3", "^XB", "M-W", "^T"};
            static const std::vector<const CommandName*> cmds = usable_commands();
            l = std::string("bind-to-key ") + cmds[r.below((int)cmds.size())]->name + " " + r.pick(keys);
        } else if (k < 85) {
            // A procedure, or a buffer the command line made.
            static const char* const others[] = {"a.txt", "b.txt", "main", "nofile.txt", "s1.cmd"};
            l = r.chance(50) ? "delete-buffer \"[p" + std::to_string(r.below(3)) + "]\""
                             : std::string("delete-buffer ") + r.pick(others);
        } else if (k < 89) {
            static const char* const runs[] = {"execute-procedure p0", "run p1", "execute-buffer \"[p2]\"",
                                               "insert-string &call p0", "execute-file s"};
            l = r.pick(runs);
            if (l == "execute-file s") {
                int to = m.unbounded ? r.below(3) : self + 1 + r.below(3);
                l = to < 3 ? l + std::to_string(to) : "; no file after this one";
            }
        } else if (k < 92 && !pending_goto) {
            l = "!goto l" + std::to_string(label); // forward only: the label follows
            pending_goto = true;
        } else if (k < 94 && pending_goto) {
            l = "*l" + std::to_string(label++);
            pending_goto = false;
        } else if (k < 96) {
            l = "!force " + command_line(r, m);
        } else if (k < 98) {
            l = "; a comment";
        } else {
            l = "!return " + expr(r, 1);
        }
        out += l + "\n";
    }
    if (pending_goto)
        out += "*l" + std::to_string(label) + "\n";
    while (open_ifs-- > 0)
        out += "!endif\n";
    return out;
}

// Buffer text to start from: a few lines, sometimes empty, sometimes with
// tabs, control and C1 bytes and a long line.
inline std::string make_text(Rng& r)
{
    std::string s;
    int lines = r.below(8);
    for (int i = 0; i < lines; ++i) {
        int len = r.below(10) == 0 ? 200 + r.below(200) : r.below(30);
        for (int j = 0; j < len; ++j) {
            int k = r.below(20);
            s += k == 0 ? '\t' : k == 1 ? ' ' : k == 2 ? (char)(1 + r.below(20)) : k == 3 ? (char)(0x80 + r.below(128)) : (char)('a' + r.below(26));
        }
        if (i + 1 < lines)
            s += '\n';
    }
    return s;
}

// Everything an input begins with: the terminal, the text, the files of
// the scratch directory and, perhaps, a command line run through dcline.
struct Setup {
    int rows = 24, cols = 80;
    std::string text;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> args; // empty: no command line
};

inline Setup make_setup(Rng& r, const Mix& m)
{
    Setup su;
    su.rows = 6 + r.below(20);
    su.cols = 20 + r.below(70);
    su.text = make_text(r);
    if (m.macro > 0 || m.start > 0) {
        for (int i = 0; i < 3; ++i)
            su.files.push_back({"s" + std::to_string(i) + ".cmd", make_macro(r, 3 + r.below(12), m, i)});
        su.files.push_back({"a.txt", make_text(r)});
        su.files.push_back({"b.txt", make_text(r)});
    }
    if (r.below(100) < m.start) {
        su.args.push_back("quelt");
        static const char* const opts[] = {"a.txt", "b.txt", "@s0", "@s1", "-v", "-g3", "+2", "-p2",
                                           "-sa",   "-r",    "-e",  "-c",  "-kx", "-i$fillcol", "20", "nofile.txt"};
        int n = 1 + r.below(5);
        for (int i = 0; i < n; ++i)
            su.args.push_back(r.pick(opts));
        if (r.chance(40))
            su.files.push_back({".queltrc", make_macro(r, 2 + r.below(8), m, -1)});
    }
    return su;
}

// Writes the files of an input into the current directory, after removing
// whatever the input before it left there (files written or appended to
// under any name typed), so that every seed replays alone. Only a scratch
// directory of the driver or its test is ever emptied.
inline void write_files(const Setup& su)
{
    std::error_code ec;
    std::string here = std::filesystem::current_path(ec).string();
    if (here.rfind("/tmp/keyfuzz", 0) == 0 || here.rfind("/tmp/quelt-fuzz", 0) == 0)
        for (const auto& e : std::filesystem::directory_iterator(here, ec))
            std::filesystem::remove_all(e.path(), ec);
    for (const auto& [name, text] : su.files) {
        std::FILE* fp = std::fopen(name.c_str(), "w");
        if (!fp)
            continue;
        std::fwrite(text.data(), 1, text.size(), fp);
        std::fclose(fp);
    }
}

// One input: raw keys (codes, possibly above 255) fed in chunks.
inline std::vector<int> make_keys(Rng& r, int count, const Mix& m = mix())
{
    std::vector<int> bound;
    std::vector<CommandFn> boundfn;
    for (int i = 0; i < NBINDS && keytab[i].kind != BIND_EMPTY; ++i) {
        // M-X and its kin are reached below with real names: a random
        // reply would mostly be "[No such function]".
        if (keytab[i].kind == BIND_COMMAND && (bind_fn(&keytab[i]) == namedcmd || ends_input(bind_fn(&keytab[i]))))
            continue;
        bound.push_back(keytab[i].code);
        boundfn.push_back(keytab[i].kind == BIND_COMMAND ? bind_fn(&keytab[i]) : nullptr);
    }
    static const std::vector<const CommandName*> cmds = usable_commands();
    const int metax = KEY_META | 'X';
    // No '/' or '~': typed file names then stay inside the scratch directory.
    static const char printable[] = "abcdefghijklmnopqrstuvwxyz ABCXYZ0123456789.,;:(){}[]<>*?+-_=#@!%&\"'\\$^|";
    static const int controls[] = {7, 13, 10, 9, 8, 127, 27, 24, 21, 17};
    std::vector<int> keys;
    auto text = [&](const std::string& s) {
        for (unsigned char c : s)
            keys.push_back(c);
    };
    while ((int)keys.size() < count) {
        int k = r.below(100);
        int special = m.macro + m.named + m.extreme;
        if (k < special) {
            if (k < m.macro) {
                keys.push_back(metax);
                int w = r.below(5);
                if (w == 0)
                    text("execute-buffer\r" + std::string(r.chance(50) ? "main" : "[p" + std::to_string(r.below(3)) + "]") + "\r");
                else if (w == 1)
                    text("execute-procedure\rp" + std::to_string(r.below(3)) + "\r");
                else if (w == 2)
                    text("execute-file\rs" + std::to_string(r.below(3)) + "\r");
                else if (w == 3)
                    text("execute-command-line\r" + (r.chance(50) ? command_line(r, m) : set_line(r, m)) + "\r");
                else {
                    keys.pop_back(); // a key a startup file may have bound to a procedure
                    static const char* const pk[] = {"FN1", "FN2", "^XA", "M-Q", "^C", "A-Z", "FN3", "^XB"};
                    keys.push_back(stock(r.pick(pk)));
                }
            } else if (k < m.macro + m.named) {
                keys.push_back(metax);
                const CommandName* c = cmds[r.below((int)cmds.size())];
                text(std::string(c->name) + "\r");
                int args = r.below(3);
                for (int i = 0; i < args; ++i)
                    text(word(r) + "\r");
            } else if (r.chance(50)) {
                keys.push_back(metax);
                std::string line = set_line(r, m);
                // "set" then its two arguments, each ended by Return.
                std::size_t sp1 = line.find(' '), sp2 = line.find(' ', sp1 + 1);
                text("set\r" + line.substr(sp1 + 1, sp2 - sp1 - 1) + "\r" + line.substr(sp2 + 1) + "\r");
            } else {
                int pick = r.below((int)bound.size());
                bool cheap = boundfn[pick] && count_is_cheap(boundfn[pick]);
                keys.push_back(KEY_CTRL | 'U');
                text(m.unbounded || cheap ? extreme_number(r) : std::to_string(r.below(1000) - 300));
                keys.push_back(bound[pick]);
            }
            if (r.chance(30))
                keys.push_back(7); // the abort key, to unwind what was left asking
            continue;
        }
        k = r.below(100);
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

// Starts the editor as the input says: the text in "main", then perhaps a
// command line with its startup files, as the program starts.
inline void begin(const Setup& su, void (*start)(int rows, int cols), void (*load)(const std::string&))
{
    write_files(su);
    start(su.rows, su.cols);
    disarm();
    load(su.text);
    if (!su.args.empty()) {
        std::vector<std::string> args = su.args;
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        dcline((int)argv.size(), argv.data());
        disarm(); // a startup file may have bound keys again
    }
}

// Every invariant of the data model; returns "" or the first broken one.
inline std::string check()
{
    std::string err = model_check();
    if (!err.empty())
        return err;
    // In the 8-bit mode no C1 byte (128 to 159) reaches the terminal: it
    // could move the cursor or retitle the window there.
    for (int r = 0; !utf8 && r < memterm.nrows && r < (int)memterm.grid.size(); ++r)
        for (const MemCell& c : memterm.grid[r])
            if ((unsigned char)c.ch >= 0x80 && (unsigned char)c.ch < 0xa0)
                return "a C1 byte reached the terminal on row " + std::to_string(r);
    // Procedure bindings and hooks name live buffers only.
    std::unordered_set<const Buffer*> live;
    for (Buffer* bp = bheadp; bp; bp = bp->next)
        live.insert(bp);
    for (int i = 0; i < NBINDS && keytab[i].kind != BIND_EMPTY; ++i)
        if (keytab[i].kind == BIND_PROCEDURE && !live.count((Buffer*)keytab[i].target))
            return "a key is bound to a deleted procedure";
    for (KeyBinding* hp : {&readhook, &wraphook, &cmdhook, &writehook, &bufhook, &exbhook, &exithook})
        if (hp->kind == BIND_PROCEDURE && !live.count((Buffer*)hp->target))
            return "a hook names a deleted procedure";
    return "";
}

} // namespace keyfuzz
