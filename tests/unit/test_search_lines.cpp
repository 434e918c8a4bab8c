// Plain-text search inside lines: matches at the edges of lines and of the
// sixteen-byte windows, folding through the case tables (taught letters
// too), EXACT and UTF-8 modes, odd bytes, and a randomised comparison with
// a naive search over the same buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "command/loop.h"

#include "harness.h"
#include "macro/cmdline.h"
#include "search/search.h"
#include "text/alloc.h"
#include "text/chartab.h"
#include "text/flags.h"
#include "text/records.h"
#include "text/utf8.h"

namespace {

class SearchLines : public EditorTest {
protected:
    void TearDown() override
    {
        initchars(); // taught letters and modes must not reach the next test
        utf8 = FALSE;
        EditorTest::TearDown();
    }
};

struct LineCase {
    const char* name;
    std::string before;
    unsigned modes;
    std::string command;
    std::string after;
};

TEST_F(SearchLines, MatchesAtTheEdgesOfLinesAndWindows)
{
    const std::string A37(37, 'a');
    const LineCase cases[] = {
        {"at a line's start", "|xx\nabc", 0, "search-forward ab", "xx\nab|c"},
        {"at a line's end", "|xx\nzabc\nq", 0, "search-forward bc", "xx\nzabc|\nq"},
        {"longer than the line before", "|ab\nabc", 0, "search-forward abc", "ab\nabc|"},
        {"the whole line", "|abd\nabc\nx", 0, "search-forward abc", "abd\nabc|\nx"},
        {"in the last line", "|x\nyy abc", 0, "search-forward abc", "x\nyy abc|"},
        {"the point inside a match", "a|bc abc", 0, "search-forward abc", "abc abc|"},
        {"the point at a match", "x|abc", 0, "search-forward abc", "xabc|"},
        {"nothing after the point", "abc|", 0, "search-forward abc", "abc|"},
        {"reverse to a line's start", "abc\nx|", 0, "search-reverse abc", "|abc\nx"},
        {"reverse, ending at the point", "xabc|d", 0, "search-reverse abc", "x|abcd"},
        {"reverse from inside a match", "ab|c", 0, "search-reverse abc", "ab|c"},
        {"reverse from the end of the buffer", "abc" + EOB, 0, "search-reverse bc", "a|bc"},
        {"reverse, the whole line", "abc\nab|", 0, "search-reverse abc", "|abc\nab"},
        // Lines past sixteen bytes: the last window overlaps the one
        // before, the first match in it still counts.
        {"last start of a long line", "|" + A37 + "xyz", 0, "search-forward xyz", A37 + "xyz|"},
        {"first start of a long line", A37 + A37 + "|", 0, "search-reverse aaaa", A37 + A37.substr(0, 33) + "|aaaa"},
        {"reverse to byte 0 of a long line", "xyz" + A37 + "|", 0, "search-reverse xyz", "|xyz" + A37},
        {"a long line's second window", "|" + std::string(20, 'b') + "Xy" + A37, 0, "search-forward xY",
         std::string(20, 'b') + "Xy|" + A37},
        {"exact skips the other case", "|" + A37 + "XYZ" + A37 + "xyz", MDEXACT, "search-forward xyz",
         A37 + "XYZ" + A37 + "xyz|"},
        {"NUL bytes in the line", std::string("|a\0bc", 5), 0, "search-forward bc", std::string("a\0bc|", 5)},
        {"bytes above 127", "|\xff\xfe\x80x\xfe\x80", MDEXACT, "search-forward \xfe\x80x", "\xff\xfe\x80x|\xfe\x80"},
        {"a CR byte is no line end", "|ab\r\nab", 0, "search-forward b", "ab|\r\nab"},
        {"Latin-1 letters fold", "|x caf\xc9", 0, "search-forward \xe9", "x caf\xc9|"},
    };
    for (const LineCase& c : cases) {
        ed_load(c.before);
        curbp->modes = (curbp->modes & ~(MDEXACT | MDMAGIC)) | c.modes;
        docmd(c.command.c_str());
        EXPECT_EQ(ed_show(), c.after) << c.name;
    }
}

TEST_F(SearchLines, TaughtLettersFoldUnlessExact)
{
    // "=" becomes a lower-case letter with "+" as its partner.
    ASSERT_EQ(docmd("set %x &slower = +"), TRUE);
    ed_load("|a+b a=b");
    EXPECT_EQ(docmd("search-forward a=b"), TRUE);
    EXPECT_EQ(ed_show(), "a+b| a=b");
    EXPECT_EQ(group_text(0), "a+b"); // the text as it stands in the buffer
    ed_load("|a+b a=b");
    curbp->modes |= MDEXACT;
    EXPECT_EQ(docmd("search-forward a=b"), TRUE);
    EXPECT_EQ(ed_show(), "a+b a=b|");
    // Taught after the last search of the same pattern: the new pair
    // counts at once.
    curbp->modes &= ~MDEXACT;
    ed_load("|a-b a=b");
    ASSERT_EQ(docmd("set %x &slower = -"), TRUE);
    EXPECT_EQ(docmd("search-forward a=b"), TRUE);
    EXPECT_EQ(ed_show(), "a-b| a=b");
    // Three bytes folding alike ("+" taught as well), in a line long
    // enough for whole windows.
    ASSERT_EQ(docmd("set %x &slower + -"), TRUE);
    const std::string pad(30, '.');
    for (const char* text : {"b+", "b-", "b="}) {
        ed_load("|" + pad + "b?" + text + pad);
        EXPECT_EQ(docmd("search-forward b+"), TRUE) << text;
        EXPECT_EQ(curwp->point_off, 34) << text;
        EXPECT_EQ(docmd("search-reverse ="), TRUE) << text;
        EXPECT_EQ(curwp->point_off, 33) << text;
        EXPECT_EQ(docmd("search-forward -=-"), FALSE) << text;
    }
}

TEST_F(SearchLines, MarksAndMatchRecordBothWays)
{
    ed_load("|one two\nthree two four");
    EXPECT_EQ(docmd("2 search-forward two"), TRUE);
    EXPECT_EQ(ed_show(), "one two\nthree two| four");
    EXPECT_EQ(curwp->mark_line[10], ed_line(2));
    EXPECT_EQ(curwp->mark_off[10], 6);
    EXPECT_EQ(curwp->mark_off[11], 9);
    EXPECT_EQ(matchline, ed_line(2));
    EXPECT_EQ(matchoff, 6);
    EXPECT_EQ(matchlen, 3);
    EXPECT_EQ(docmd("2 search-reverse TWO"), TRUE);
    EXPECT_EQ(ed_show(), "one |two\nthree two four");
    EXPECT_EQ(curwp->mark_line[10], ed_line(1)); // the end the reading began at
    EXPECT_EQ(curwp->mark_off[10], 7);
    EXPECT_EQ(curwp->mark_off[11], 4);
    EXPECT_EQ(matchline, ed_line(1));
    EXPECT_EQ(matchoff, 4);
    EXPECT_EQ(group_text(0), "two");
    // Three are not there: the point and the marks stay.
    EXPECT_EQ(docmd("3 search-forward two"), FALSE);
    EXPECT_EQ(ed_show(), "one |two\nthree two four");
    EXPECT_EQ(curwp->mark_off[10], 7);
}

// UTF-8 mode: an ASCII pattern is found among multi-byte characters, and
// a folded pattern with multi-byte letters still meets the other case.
TEST_F(SearchLines, Utf8TextAroundPlainPatterns)
{
    ASSERT_EQ(docmd("set $utf8 TRUE"), TRUE);
    const std::string E_ACUTE = "\xc3\xa9", E_ACUTE_UP = "\xc3\x89";
    const LineCase cases[] = {
        {"ASCII among characters", "|" + E_ACUTE + "a" + E_ACUTE + "Ab", 0, "search-forward ab",
         E_ACUTE + "a" + E_ACUTE + "Ab|"},
        {"ASCII folded", "|" + E_ACUTE + "ab" + E_ACUTE + "AB", 0, "search-forward b" + E_ACUTE,
         E_ACUTE + "ab" + E_ACUTE + "|AB"},
        {"a letter's other case", "|x" + E_ACUTE_UP + "t" + E_ACUTE, 0, "search-forward " + E_ACUTE + "T",
         "x" + E_ACUTE_UP + "t|" + E_ACUTE},
        {"exact bytes only", "|x" + E_ACUTE_UP + "t" + E_ACUTE + "t", MDEXACT, "search-forward " + E_ACUTE + "t",
         "x" + E_ACUTE_UP + "t" + E_ACUTE + "t|"},
        {"reverse a letter's other case", "x" + E_ACUTE_UP + "t" + E_ACUTE + "|", 0, "search-reverse " + E_ACUTE,
         "x" + E_ACUTE_UP + "t|" + E_ACUTE},
    };
    for (const LineCase& c : cases) {
        ed_load(c.before);
        curbp->modes = (curbp->modes & ~(MDEXACT | MDMAGIC)) | c.modes;
        docmd(c.command.c_str());
        EXPECT_EQ(ed_show(), c.after) << c.name;
    }
}

// The naive search the fast one must agree with: every start in buffer
// order, each byte compared as the scanner compares them, a line end as
// CR.
struct Pos {
    int line, off;
    bool operator==(const Pos&) const = default;
};

bool naive_at(const std::vector<std::string>& lines, Pos p, const std::string& pattern)
{
    int l = p.line, o = p.off;
    for (char pc : pattern) {
        if (l >= (int)lines.size())
            return false;
        int c;
        if (o == (int)lines[l].size()) {
            c = '\r';
            ++l;
            o = 0;
        } else {
            c = (unsigned char)lines[l][o++];
        }
        if (!eq(c, (unsigned char)pc))
            return false;
    }
    return true;
}

// The n-th match from the point: its start and its end in buffer order.
bool naive_search(const std::vector<std::string>& lines, Pos point, const std::string& pattern, int dir, int n,
                  Pos* start, Pos* end)
{
    std::vector<Pos> all;
    for (int l = 0; l < (int)lines.size(); ++l)
        for (int o = 0; o < (int)lines[l].size(); ++o)
            if (naive_at(lines, {l, o}, pattern))
                all.push_back({l, o});
    auto after = [](Pos a, Pos b) { return a.line != b.line ? a.line > b.line : a.off >= b.off; };
    auto end_of = [&](Pos s) {
        Pos e = s;
        e.off += (int)pattern.size(); // the pattern holds no line end here
        return e;
    };
    Pos from = point;
    if (dir == FORWARD) {
        for (Pos s : all)
            if (after(s, from) && --n == 0) {
                *start = s;
                *end = end_of(s);
                return true;
            } else if (after(s, from)) {
                from = end_of(s);
            }
    } else {
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (after(from, end_of(*it)) && --n == 0) {
                *start = *it;
                *end = end_of(*it);
                return true;
            } else if (after(from, end_of(*it))) {
                from = *it;
            }
    }
    return false;
}

// Counting from 0; the header (the end of the buffer) after the last line.
int line_number(Line* lp)
{
    int n = 0;
    for (Line* l = curbp->header->next; l != lp && l != curbp->header; l = l->next)
        ++n;
    return n;
}

TEST_F(SearchLines, AgreesWithANaiveSearch)
{
    std::mt19937 rnd(20261222);
    auto pick = [&](int n) { return (int)(rnd() % (unsigned)n); };
    // Few distinct bytes so that candidates and near misses abound.
    const std::string text_bytes = std::string("aAbB\xe9\xc9\xc3\x89\r-", 10) + std::string(1, '\0');
    const std::string pat_bytes = std::string("aAbB\xe9\xc9-", 7);
    int found_fwd = 0, found_back = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        bool use_utf8 = pick(3) == 0;
        bool exact = pick(3) == 0;
        utf8 = use_utf8 ? TRUE : FALSE;
        std::vector<std::string> lines(1 + pick(5));
        for (auto& l : lines) {
            int len = pick(4) == 0 ? pick(80) : pick(20);
            for (int i = 0; i < len; ++i)
                l += text_bytes[pick((int)text_bytes.size())];
        }
        if (lines.size() == 1 && lines[0].empty())
            lines[0] = "a"; // a buffer with no lines at all is another story
        std::string pattern;
        int plen = 1 + pick(pick(5) == 0 ? 12 : 4);
        // Folded UTF-8 patterns with bytes above 127 are compared a
        // character at a time: not this comparison's business.
        bool ascii_only = use_utf8 && !exact;
        for (int i = 0; i < plen; ++i)
            pattern += pat_bytes[pick(ascii_only ? 4 : (int)pat_bytes.size())];
        if (pick(2) == 0) { // often a piece of the text itself
            const std::string& l = lines[pick((int)lines.size())];
            if ((int)l.size() >= plen) {
                std::string piece = l.substr(pick((int)l.size() - plen + 1), plen);
                bool usable = piece.find('\0') == std::string::npos && piece.find('\r') == std::string::npos;
                for (char ch : piece)
                    usable = usable && !(ascii_only && (unsigned char)ch >= 0x80);
                if (usable)
                    pattern = piece;
            }
        }
        int dir = pick(2) ? FORWARD : REVERSE;
        int n = 1 + pick(3) / 2;
        Pos point{pick((int)lines.size()), 0};
        point.off = pick((int)lines[point.line].size() + 1);
        bool at_eob = pick(8) == 0;
        if (at_eob)
            point = {(int)lines.size(), 0};

        std::string load;
        for (int i = 0; i < (int)lines.size(); ++i) {
            if (i)
                load += '\n';
            load += i == point.line ? lines[i].substr(0, point.off) + "|" + lines[i].substr(point.off) : lines[i];
        }
        ed_load(at_eob ? load + EOB : load);
        curbp->modes = (curbp->modes & ~(MDEXACT | MDMAGIC)) | (exact ? MDEXACT : 0);
        bytecopy(pat, pattern.c_str(), NPAT - 1);
        setjtable();

        Pos want_start{}, want_end{};
        bool want = naive_search(lines, point, pattern, dir, n, &want_start, &want_end);
        int status = dir == FORWARD ? forwhunt(FALSE, n) : backhunt(FALSE, n);
        SCOPED_TRACE("trial " + std::to_string(trial) + (dir == FORWARD ? " forward " : " reverse ") +
                     std::to_string(n) + (exact ? " exact" : " folded") + (use_utf8 ? " utf8" : ""));
        ASSERT_EQ(status, want ? TRUE : FALSE) << ed_show();
        Pos got{line_number(curwp->point_line), curwp->point_off};
        if (!want) {
            EXPECT_EQ(got, point);
            continue;
        }
        (dir == FORWARD ? found_fwd : found_back)++;
        // Forward leaves the point after the match, reverse at its start.
        EXPECT_EQ(got, dir == FORWARD ? want_end : want_start) << ed_show();
        EXPECT_EQ(matchlen, (int)pattern.size());
        EXPECT_EQ(group_text(0), lines[want_start.line].substr(want_start.off, pattern.size()));
    }
    utf8 = FALSE;
    // The comparison meant something both ways.
    EXPECT_GT(found_fwd, 300);
    EXPECT_GT(found_back, 300);
}

// The finder on its own: a match must lie wholly inside the range given.
TEST_F(SearchLines, FinderKeepsToItsRange)
{
    std::mt19937 rnd(7);
    auto pick = [&](int n) { return (int)(rnd() % (unsigned)n); };
    for (int trial = 0; trial < 2000; ++trial) {
        std::string text;
        int len = pick(70);
        for (int i = 0; i < len; ++i)
            text += "abAB"[pick(4)];
        std::string pattern;
        int plen = 1 + pick(4);
        for (int i = 0; i < plen; ++i)
            pattern += "abAB"[pick(4)];
        curbp->modes = (curbp->modes & ~MDEXACT) | (pick(2) ? MDEXACT : 0);
        LineFinder f;
        ASSERT_TRUE(linefinder_prepare(&f, pattern.c_str()));
        int from = pick(len + 1), to = from + pick(len - from + 1);
        int dir = pick(2) ? FORWARD : REVERSE;
        int want = -1;
        for (int i = from; i + plen <= to; ++i) {
            bool same = true;
            for (int j = 0; j < plen; ++j)
                same = same && eq((unsigned char)text[i + j], (unsigned char)pattern[j]);
            if (same && (want < 0 || dir == REVERSE))
                want = i;
        }
        EXPECT_EQ(linefinder_find(&f, text.data(), from, to, dir), want)
            << text << " / " << pattern << " [" << from << "," << to << ") " << dir;
    }
}

TEST_F(SearchLines, FinderRefusesWhatNeedsTheGeneralWalk)
{
    LineFinder f;
    EXPECT_FALSE(linefinder_prepare(&f, ""));
    EXPECT_FALSE(linefinder_prepare(&f, "a\rb")); // may cross a line end
    EXPECT_TRUE(linefinder_prepare(&f, "caf\xc3\xa9"));
    utf8 = TRUE;
    EXPECT_FALSE(linefinder_prepare(&f, "caf\xc3\xa9")); // folded a character at a time
    EXPECT_TRUE(linefinder_prepare(&f, "cafe"));
    curbp->modes |= MDEXACT;
    EXPECT_TRUE(linefinder_prepare(&f, "caf\xc3\xa9"));
    utf8 = FALSE;
}

} // namespace
