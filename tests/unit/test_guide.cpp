// The help file cannot drift from the editor: every key, command,
// variable, function and directive it names is checked against the
// editor's own tables, and every default key must appear in it.
//
// How the guide is read (the rules its writer keeps):
// - Text between double quotes is literal (a pattern, a typed example):
//   keys, "$", "&" and "!" words in it are not checked; command names are.
//   A line holds an even number of double quotes.
// - A key-table row is a line of two blanks, a key, two or more blanks and
//   the command that key runs by default.
// - Anything else written like a key (beginning "^", "M-", "A-", "S-",
//   "FN" or "MS"; a "(" before it or punctuation after it aside) is a key
//   in the editor's notation that has a default binding. "space" names the
//   blank key (M-space). The key given to bind-to-key or macro-to-key in an
//   example is being bound and needs no binding yet.
// - A lower-case word with hyphens is a command name; "$word" an editor
//   variable, "&word" a function, "!word" a directive, each written in full.
// - Every key bound by default appears in a key-table row: the guide lists
//   them all by topic. A new default key needs its row in doc/quelt.hlp.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "command/bind.h"
#include "command/names.h"
#include "harness.h"
#include "macro/eval.h"
#include "macro/exec.h"
#include "macro/vars.h"

namespace {

std::vector<std::string> guide_lines()
{
    std::ifstream in(std::string(QUELT_SOURCE_DIR) + "/doc/quelt.hlp");
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

struct Token {
    std::string text;
    bool quoted;
};

// The line's blank-separated words, each marked as inside quotes or not;
// the quote characters themselves are dropped.
std::vector<Token> tokens(const std::string& line)
{
    std::vector<Token> out;
    bool quoted = false;
    std::string cur;
    bool curq = false;
    auto flush = [&] {
        if (!cur.empty())
            out.push_back({cur, curq});
        cur.clear();
    };
    for (char c : line) {
        if (c == '"') {
            flush();
            quoted = !quoted;
        } else if (c == ' ' || c == '\t') {
            flush();
        } else {
            if (cur.empty())
                curq = quoted;
            cur += c;
        }
    }
    flush();
    return out;
}

std::string strip(std::string w)
{
    while (!w.empty() && std::strchr("('", w.front()))
        w.erase(0, 1);
    while (!w.empty() && std::strchr(")',.;:", w.back()))
        w.pop_back();
    return w;
}

bool looks_like_key(const std::string& t)
{
    std::string w = t[0] == '(' ? t.substr(1) : t;
    if (w.size() >= 2 && w[0] == '^')
        return true;
    for (const char* p : {"M-", "A-", "S-", "FN", "MS"})
        if (w.size() >= 3 && w.compare(0, 2, p) == 0)
            return true;
    return false;
}

// The key code a written key stands for, or -1 when the text is not a key
// in the editor's own notation.
int key_code(std::string w)
{
    if (w.size() > 5 && w.compare(w.size() - 5, 5, "space") == 0)
        w.replace(w.size() - 5, 5, " ");
    int code = stock(w.c_str());
    char back[16];
    cmdstr(code, back);
    return w == back ? code : -1;
}

// The default binding of a written key, trying the word without a "(" in
// front and without punctuation after it; -1 when no reading is bound.
int bound_key(const std::string& t, bool need_binding)
{
    std::string w = t[0] == '(' ? t.substr(1) : t;
    for (;;) {
        int code = key_code(w);
        if (code >= 0 && (!need_binding || getbind(code)))
            return code;
        if (w.size() < 2 || !std::strchr("),.;:", w.back()))
            return -1;
        w.pop_back();
    }
}

bool is_command(const std::string& w) { return fncmatch(w.c_str()) != nullptr; }

bool is_variable(const std::string& w)
{
    for (int i = 0; i < nevars; ++i)
        if (w == envars[i].name)
            return true;
    return false;
}

bool is_function(const std::string& w)
{
    for (int i = 0; i < nfuncs; ++i)
        if (w == funcs[i].name)
            return true;
    return false;
}

const std::regex command_word("[a-z]+(-[a-z]+)+");
const std::regex named_word("[$&!]([a-z]+)");
const std::regex row_start("  ([^ ]+)  +([^ ]+).*");

TEST_F(EditorTest, HelpFileNamesOnlyWhatExists)
{
    std::vector<std::string> lines = guide_lines();
    ASSERT_GT(lines.size(), 100u) << "the guide was not read";
    std::vector<std::string> faults;
    int rows = 0, keys = 0, commands = 0, names = 0;
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        std::string at = "line " + std::to_string(n + 1) + ": ";
        if (std::count(line.begin(), line.end(), '"') % 2)
            faults.push_back(at + "odd number of double quotes");

        std::smatch m;
        if (std::regex_match(line, m, row_start) && looks_like_key(m[1])) {
            ++rows;
            int code = key_code(m[1]);
            KeyBinding* kp = code >= 0 ? getbind(code) : nullptr;
            const char* fn = getfname(kp);
            if (!fn || m[2] != fn)
                faults.push_back(at + "row says " + std::string(m[1]) + " runs " + std::string(m[2]) +
                                 ", but it runs " + (fn ? fn : "nothing"));
        }

        std::vector<Token> ts = tokens(line);
        for (size_t i = 0; i < ts.size(); ++i) {
            const Token& t = ts[i];
            std::string w = strip(t.text);
            if (std::regex_match(w, command_word)) {
                ++commands;
                if (!is_command(w))
                    faults.push_back(at + "no command " + w);
                continue;
            }
            if (t.quoted)
                continue;
            if (looks_like_key(t.text)) {
                ++keys;
                bool binding = i < 2 || (ts[0].text != "bind-to-key" && ts[0].text != "macro-to-key");
                if (bound_key(t.text, binding) < 0)
                    faults.push_back(at + t.text + (key_code(strip(t.text)) < 0 ? " is not a key" : " is not bound"));
                continue;
            }
            if (std::regex_match(w, m, named_word)) {
                ++names;
                std::string name = m[1];
                bool ok = w[0] == '$' ? is_variable(name) : w[0] == '&' ? is_function(name) : is_directive(name.c_str());
                if (!ok)
                    faults.push_back(at + "no " + std::string(w[0] == '$' ? "variable " : w[0] == '&' ? "function " : "directive ") + w);
            }
        }
    }
    std::ostringstream all;
    for (const std::string& f : faults)
        all << f << "\n";
    EXPECT_TRUE(faults.empty()) << all.str();
    // The guide is read as meant: rows and names were found.
    EXPECT_GT(rows, 150);
    EXPECT_GT(keys, 50);
    EXPECT_GT(commands, 100);
    EXPECT_GT(names, 50);
}

TEST_F(EditorTest, HelpFileListsEveryDefaultKey)
{
    std::set<int> listed;
    std::smatch m;
    for (const std::string& line : guide_lines())
        if (std::regex_match(line, m, row_start) && looks_like_key(m[1]))
            listed.insert(key_code(m[1]));
    std::string missing;
    for (const KeyBinding& k : keytab) {
        if (k.kind == BIND_EMPTY)
            continue;
        if (!listed.count(k.code)) {
            char name[16];
            cmdstr(k.code, name);
            missing += std::string(" ") + name + " (" + getfname(&k) + ")";
        }
    }
    EXPECT_EQ(missing, "") << "default keys without a row in doc/quelt.hlp";
}

// The reader itself: a row, a key in prose and the names are caught when
// wrong, so a clean guide means something.
TEST_F(EditorTest, HelpFileReaderCatchesMistakes)
{
    EXPECT_EQ(key_code("M-space"), stock("M- "));
    EXPECT_EQ(key_code("^X^F"), stock("^X^F"));
    EXPECT_EQ(key_code("M-x"), -1) << "letters after a prefix are written in upper case";
    EXPECT_EQ(bound_key("(^X?),", true), stock("^X?"));
    EXPECT_EQ(bound_key("^X)", true), stock("^X)"));
    EXPECT_EQ(bound_key("M-T", true), -1);
    EXPECT_GE(bound_key("M-T", false), 0);
    EXPECT_FALSE(looks_like_key("Meta"));
    EXPECT_TRUE(looks_like_key("(^G"));
    std::vector<Token> ts = tokens("set \"$x ^\" $fillcol");
    ASSERT_EQ(ts.size(), 4u);
    EXPECT_TRUE(ts[1].quoted && ts[2].quoted);
    EXPECT_FALSE(ts[3].quoted);
    EXPECT_TRUE(is_variable("fillcol"));
    EXPECT_FALSE(is_variable("fillco"));
    EXPECT_TRUE(is_function("sindex"));
    EXPECT_FALSE(is_function("sin"));
    EXPECT_TRUE(is_directive("endwhile"));
    EXPECT_FALSE(is_directive("end"));
}

} // namespace
