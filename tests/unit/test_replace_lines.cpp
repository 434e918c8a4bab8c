// replace-string rebuilds each line once for all the matches in it. What a
// user can see must be exactly what replacing the matches one at a time
// gives: the text, the point, other windows' points and marks, the
// message, the last match and the undo records (so undo too).
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "display/interrupt.h"
#include "display/memterm.h"
#include "harness.h"
#include "macro/cmdline.h"
#include "search/replace.h"
#include "search/search.h"
#include "text/alloc.h"
#include "text/line.h"
#include "text/linenum.h"
#include "text/records.h"
#include "text/undo.h"

namespace {

#define REPLACE "\x1br" // M-R
#define ESC "\x1b"
#define UNDO_ALL "\x15" "99" "\x1f" // ^U 99 ^_: every command back

struct Start {
    std::string text; // "|" marks the point
    unsigned modes;
    int other_off;    // the other window's point and mark on line 1
    int mark_off;     // this window's first mark on line 1; -1: unset
};

std::string place(Buffer* bp, Line* lp, int off)
{
    if (lp == nullptr)
        return "-";
    return std::to_string(getlinenum(bp, lp)) + ":" + std::to_string(off);
}

// Everything the two ways of replacing must agree on.
std::string state(Window* other)
{
    Buffer* bp = curbp;
    std::string s = ed_show() + "\n~ " + ed_message() + " ~";
    s += " other " + place(bp, other->point_line, other->point_off);
    s += " " + place(bp, other->mark_line[0], other->mark_off[0]);
    s += " here " + place(bp, curwp->mark_line[0], curwp->mark_off[0]);
    s += " scan " + place(bp, curwp->mark_line[10], curwp->mark_off[10]);
    s += " " + place(bp, curwp->mark_line[11], curwp->mark_off[11]);
    s += " top " + place(bp, other->top_line, 0);
    s += " match '" + std::string(group_text(0)) + "'";
    for (UndoRecord* up = bp->undo_head; up; up = up->next) {
        s += "\n" + std::to_string(up->kind) + " " + std::to_string(up->line_no) + ":" + std::to_string(up->pos) +
             " " + std::to_string(up->count) + (up->made_line ? " made" : "");
        if (up->kind == OP_DSTR)
            s += " '" + std::string(up->data, (std::size_t)up->count) + "'";
    }
    return s;
}

struct Outcome {
    std::string after, undone;
    unsigned long changes;
};

// Starts over, sets up two windows on the text, types the keys, then takes
// every command back. `busy_polls`: the abort key comes at that look at
// the terminal while the editor is busy (0: never).
Outcome run(const Start& st, const std::string& keys, bool by_lines, long busy_polls = 0)
{
    ed_stop();
    ed_start();
    ed_load(st.text);
    curbp->modes |= st.modes;
    ed_keys("\x18" "2"); // ^X2: a second window on the same text
    Window* other = curwp == wheadp ? wheadp->next : wheadp;
    Line* first = curbp->header->next;
    if (st.other_off >= 0 && first != curbp->header) {
        other->point_line = other->mark_line[0] = first;
        other->point_off = other->mark_off[0] = st.other_off;
    }
    if (st.mark_off >= 0 && first != curbp->header) {
        curwp->mark_line[0] = first;
        curwp->mark_off[0] = st.mark_off;
    }
    replace_by_lines = by_lines;
    unsigned long before = text_changes;
    if (busy_polls > 0) {
        intr_period_ms = 0;
        memterm.busy_abort = [&busy_polls] { return --busy_polls == 0; };
    }
    ed_keys(keys);
    memterm.busy_abort = nullptr;
    intr_period_ms = 5;
    Outcome o;
    o.changes = text_changes - before;
    o.after = state(other);
    ed_keys(UNDO_ALL);
    o.undone = ed_show() + " other " + place(curbp, other->point_line, other->point_off);
    replace_by_lines = true;
    return o;
}

// A text as shown without its point.
std::string bare(std::string s)
{
    if (s.size() >= EOB.size() && s.compare(s.size() - EOB.size(), EOB.size(), EOB) == 0)
        s.erase(s.size() - EOB.size());
    std::size_t bar = s.find('|');
    if (bar != std::string::npos)
        s.erase(bar, 1);
    return s;
}

// Both ways from the same start; the text after undo is the start's.
Outcome expect_same(const Start& st, const std::string& keys, const std::string& expected_text = "", long busy_polls = 0)
{
    Outcome one = run(st, keys, false, busy_polls);
    Outcome all = run(st, keys, true, busy_polls);
    EXPECT_EQ(all.after, one.after) << "keys: " << keys << "\nstart: " << st.text;
    EXPECT_EQ(all.undone, one.undone) << "keys: " << keys;
    EXPECT_EQ(all.changes, one.changes) << "keys: " << keys;
    EXPECT_EQ(bare(all.undone.substr(0, all.undone.find(" other "))), bare(st.text)) << "keys: " << keys;
    if (!expected_text.empty()) {
        EXPECT_EQ(all.after.substr(0, all.after.find("\n~ ")), expected_text) << "keys: " << keys;
    }
    return all;
}

struct Case {
    const char* name;
    Start start;
    const char* keys;
    std::string after; // the text with the point, as a check on the case itself; "": not checked
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ReplaceLines : public EditorTest, public ::testing::WithParamInterface<Case> {};

TEST_P(ReplaceLines, SameAsOneAtATime)
{
    const Case& c = GetParam();
    expect_same(c.start, c.keys, c.after);
}

const Case cases[] = {
    {"several", {"|a Q b Q c Q\nQ", 0, 4, 11}, REPLACE "Q" ESC "q-" ESC, "a q- b q- c q-\nq-|"},
    {"ends_of_lines", {"|QaQ\nxQ\nQ", 0, 0, 3}, REPLACE "Q" ESC "[]" ESC, "[]a[]\nx[]\n[]|"},
    {"longer", {"|ab ab ab", 0, 5, 2}, REPLACE "ab" ESC "xyz" ESC, "xyz xyz xyz|"},
    {"shorter", {"|ab ab ab", 0, 4, 8}, REPLACE "ab" ESC "x" ESC, "x x x|"},
    {"empty", {"|ab ab ab", 0, 2, 8}, REPLACE "ab" ESC "\x0b", "  |"},
    {"adjacent", {"|aaaa", 0, 2, 4}, REPLACE "a" ESC "\x0b", "|"},
    {"grows_past_its_block", {"|" + std::string(40, 'a'), 0, 20, 39}, REPLACE "a" ESC "bbb" ESC,
     std::string(120, 'b') + "|"},
    // Shrunk first, the line then grows back within its block.
    {"grows_in_place", {"|abab abab", 0, 3, 7}, REPLACE "ab" ESC "x" ESC "\x01" REPLACE "x" ESC "ab" ESC, "abab abab|"},
    {"point_at_match_start", {"|xx Q yy", 0, 3, 3}, REPLACE "Q" ESC "qqq" ESC, "xx qqq| yy"},
    {"point_at_match_end", {"|xx QQ yy", 0, 5, 4}, REPLACE "QQ" ESC "q" ESC, "xx q| yy"},
    {"point_inside_match", {"|xx QQQ yy", 0, 4, 5}, REPLACE "QQQ" ESC "z" ESC, "xx z| yy"},
    {"after_the_point_only", {"ab a|b ab", 0, 1, 7}, REPLACE "ab" ESC "c" ESC, "ab ab c|"},
    {"count_stops_mid_line", {"|a a a a\na", 0, 6, 7}, "\x15" "2" REPLACE "a" ESC "bb" ESC, "bb bb| a a\na"},
    {"count_across_lines", {"|a a\na a", 0, 2, 3}, "\x15" "3" REPLACE "a" ESC "bb" ESC, "bb bb\nbb| a"},
    {"no_match", {"|abc", 0, 1, 2}, REPLACE "z" ESC "y" ESC, "|abc"},
    {"folded_case", {"|Cat cAT", 0, 4, 1}, REPLACE "cat" ESC "dog" ESC, "dog dog|"},
    {"line_end_in_pattern", {"|ab\nab\nc", 0, 1, 2}, REPLACE "b\x11\x0d" ESC "-" ESC, "a-a-|c"},
    {"line_end_in_replacement", {"|a-b-c", 0, 3, 4}, REPLACE "-" ESC "\x11\x0d" ESC, "a\nb\n|c"},
    {"byte_13_in_line", {"|a\rb a\rb", 0, 5, 6}, REPLACE "a" ESC "x" ESC, "x\rb x|\rb"},
    {"magic_groups", {"|ab ab\nab", MDMAGIC, 3, 5}, REPLACE "\\(a\\)\\(b\\)" ESC "\\2\\1&" ESC, "baab baab\nbaab|"},
    {"magic_varying", {"|a1 b22 c333 d", MDMAGIC, 6, 12}, REPLACE "[0-9]+" ESC "<&&>" ESC, "a<11> b<2222> c<333333>| d"},
    {"magic_shrinks_and_grows", {"|x1 y1234 z12", MDMAGIC, 8, 11}, REPLACE "[0-9]+" ESC "ab" ESC, "xab yab zab|"},
    {"magic_line_start", {"|ab\nab\nb", MDMAGIC, 1, 2}, REPLACE "^a" ESC "c" ESC, "cb\nc|b\nb"},
    {"magic_line_end", {"|ab ab\nab", MDMAGIC, 1, 2}, REPLACE "b$" ESC "c" ESC, "ab ac\nac|"},
    {"magic_word_start", {"|ab ab aab", MDMAGIC, 1, 9}, REPLACE "\\<a" ESC "\x0b", ""},
    {"magic_across_lines", {"|ab\ncab", MDMAGIC, 1, 2}, REPLACE "b[^z]c" ESC "-" ESC, ""},
    {"magic_empty_match", {"|abc", MDMAGIC, 1, 2}, REPLACE "x*" ESC "-" ESC, "-|abc"},
    {"magic_empty_after_others", {"|aa b", MDMAGIC, 3, 4}, REPLACE "a*" ESC "-" ESC, ""},
    {"view_mode", {"|a a", MDVIEW, 1, 2}, REPLACE, "|a a"},
    {"exact", {"|Q q Q", MDEXACT, 2, 3}, REPLACE "Q" ESC "R" ESC, "R q R|"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReplaceLines, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// Narrowed to the middle line: only it changes, and widening shows the rest.
TEST_F(EditorTest, ReplaceLinesNarrowed)
{
    // ^N down, M-space mark, ^N down, ^X< narrow, M-< top; ^X> widen after.
    expect_same({"|Q Q\nQ Q Q\nQ Q", 0, 1, 2}, "\x0e" "\x1b " "\x0e" "\x18<" "\x1b<" REPLACE "Q" ESC "q-" ESC "\x18>",
                "Q Q\nq- q- q-|\nQ Q");
}

// The whole replacement is one command for undo.
TEST_F(EditorTest, ReplaceLinesTheWholeCommandUndoesInOneStep)
{
    ed_load("|a Q Q\nQ b Q");
    ed_keys(REPLACE "Q" ESC "xyz" ESC);
    ASSERT_EQ(ed_show(), "a xyz xyz\nxyz b xyz|");
    ed_keys("\x1f");
    EXPECT_EQ(ed_show(), "a Q| Q\nQ b Q"); // after the first match put back
}

// The abort key stops the replacement between two matches: the first k
// are replaced, the rest not, the point is after the last one replaced,
// and undo takes them all back.
TEST_F(EditorTest, ReplaceLinesStoppedByTheAbortKey)
{
    const int N = 20000;
    std::string text;
    for (int i = 0; i < N; ++i)
        text += i ? "\nabQcdQefQ" : "abQcdQefQ";
    for (long polls : {2, 10, 40}) {
        SCOPED_TRACE("abort at look " + std::to_string(polls));
        ed_stop();
        ed_start();
        ed_load("|" + text);
        intr_period_ms = 0;
        long left = polls;
        memterm.busy_abort = [&left] { return --left == 0; };
        ed_keys(REPLACE "Q" ESC "q-" ESC);
        memterm.busy_abort = nullptr;
        intr_period_ms = 5;
        EXPECT_EQ(ed_message(), "[Aborted]");
        std::string shown = ed_show();
        std::string plain = bare(shown);
        std::size_t k = 0;
        for (std::size_t at = plain.find("q-"); at != std::string::npos; at = plain.find("q-", at + 2))
            ++k;
        ASSERT_GT(k, 0u);
        ASSERT_LT(k, 3u * N);
        // The first k matches replaced, the point just after the last.
        std::string expect;
        std::size_t done = 0;
        for (char c : text) {
            if (c == 'Q' && done < k) {
                expect += "q-";
                if (++done == k)
                    expect += '|';
            } else {
                expect += c;
            }
        }
        EXPECT_EQ(shown, expect);
        ed_keys("\x1f");
        EXPECT_EQ(bare(ed_show()), text);
    }
}

// Whichever allocation is refused, a replacement that goes on to the end
// is the whole one (a line that cannot be rebuilt at once is edited match
// by match), and one that stops says why.
TEST_F(EditorTest, ReplaceLinesShortOfMemory)
{
    ed_load("|a Q Q\nQ Q b");
    long first = alloc_calls();
    ASSERT_EQ(docmd("replace-string Q xyz"), TRUE);
    long calls = alloc_calls() - first;
    for (long skip = 0; skip < calls; ++skip) {
        ed_load("|a Q Q\nQ Q b");
        alloc_fail(skip, 1);
        int status = docmd("replace-string Q xyz");
        alloc_fail_off();
        if (status == TRUE) {
            EXPECT_EQ(ed_show(), "a xyz xyz\nxyz xyz| b") << "skip " << skip;
            EXPECT_EQ(ed_message(), "4 substitutions") << "skip " << skip;
        } else {
            EXPECT_NE(ed_message(), "") << "skip " << skip;
        }
    }
}

// Random lines and short patterns, plain and MAGIC: the two ways agree.
TEST_F(EditorTest, ReplaceLinesRandomlyAgree)
{
    std::mt19937 rnd(16);
    const char alphabet[] = "abQq \r";
    auto word = [&](int most) {
        std::string w;
        int n = (int)(rnd() % (unsigned)(most + 1));
        for (int i = 0; i < n; ++i)
            w += alphabet[rnd() % 5]; // no byte 13 in patterns and replacements
        return w;
    };
    const char* magic_pats[] = {"a+", "[ab]Q", "\\(a\\)\\(Q\\)", "Q*b", "a.", "[^ ]+", "^a", "b$", "q?Q"};
    const char* magic_reps[] = {"&&", "\\2\\1", "<&>", "", "x", "\\1-"};
    for (int round = 0; round < 300; ++round) {
        std::string text = "|";
        int lines = 1 + (int)(rnd() % 4);
        for (int l = 0; l < lines; ++l) {
            if (l)
                text += '\n';
            int n = (int)(rnd() % 30);
            for (int i = 0; i < n; ++i)
                text += alphabet[rnd() % 6];
        }
        bool magic = round % 3 == 2;
        std::string pat = magic ? magic_pats[rnd() % 9] : word(3);
        std::string rep = magic ? magic_reps[rnd() % 6] : word(3);
        if (pat.empty())
            pat = "a";
        std::string keys = REPLACE + pat + ESC + (rep.empty() ? std::string("\x0b") : rep + ESC);
        if (rnd() % 4 == 0)
            keys = "\x15" + std::to_string(1 + rnd() % 5) + keys;
        unsigned modes = (magic ? MDMAGIC : 0) | (rnd() % 2 ? MDEXACT : 0);
        int len = (int)text.find('\n');
        if (len < 0)
            len = (int)text.size();
        int at = len > 1 ? (int)(rnd() % (unsigned)len) : 0;
        SCOPED_TRACE("round " + std::to_string(round));
        expect_same({text, modes, at, len > 1 ? (int)(rnd() % (unsigned)len) : 0}, keys);
        if (HasFailure())
            break;
    }
}

} // namespace
