// Plain forward and reverse search and the hunts: counts, case folding,
// line ends inside patterns, where the point ends, the match record.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "command/loop.h"

#include "display/keyseq.h"
#include "display/memterm.h"
#include "harness.h"
#include "keys.h"
#include "search/search.h"
#include "text/alloc.h"
#include "text/records.h"

namespace {

constexpr int HUNT_FWD = KEY_ALT | 'S';
constexpr int HUNT_BACK = KEY_ALT | 'R';

struct SearchCase {
    const char* before;
    unsigned modes; // added to the buffer's modes
    const char* keys; // key notation
    const char* after;
};

class SearchKeys : public EditorTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SearchKeys, MovesThePoint)
{
    const SearchCase& c = GetParam();
    ed_load(c.before);
    curbp->modes |= c.modes;
    ed_keys(keys(c.keys));
    EXPECT_EQ(ed_show(), c.after) << "keys: " << c.keys;
}

// ESC ends the pattern, ^U n gives a count.
INSTANTIATE_TEST_SUITE_P(
    Table, SearchKeys,
    ::testing::Values(
        SearchCase{"|one two one two", 0, "^S two ^[", "one two| one two"},
        SearchCase{"one two one two|", 0, "^R one ^[", "one two |one two"},
        SearchCase{"|x1 x2 x3 x4", 0, "^U 3 ^S x ^[", "x1 x2 x|3 x4"},
        SearchCase{"|ab ab", 0, "^U 3 ^S ab ^[", "|ab ab"},                  // only two: the point stays
        SearchCase{"|aaaa", 0, "^U 2 ^S aa ^[", "aaaa|"},                    // adjacent occurrences both count
        SearchCase{"ab ab|", 0, "^U - ^S ab ^[", "ab |ab"},                  // negative count: reverse
        SearchCase{"|ab ab", 0, "^U - ^R ab ^[", "ab| ab"},
        SearchCase{"|Hello HELLO hello", 0, "^S hello ^[", "Hello| HELLO hello"},
        SearchCase{"|Hello HELLO hello", MDEXACT, "^S hello ^[", "Hello HELLO hello|"},
        SearchCase{"|Hello HELLO", MDEXACT, "^S HELLO ^[", "Hello HELLO|"},
        SearchCase{"|ab\ncd", 0, "^S b ^Q ^M c ^[", "ab\nc|d"},              // ^Q ^M: a line end in the pattern
        SearchCase{"ab\ncd|", 0, "^R b ^Q ^M c ^[", "a|b\ncd"},
        SearchCase{"|end\nx", 0, "^S d ^Q ^M ^[", "end\n|x"},
        SearchCase{"|caf\xe9 caf\xc9", MDEXACT, "^S \xc9 ^[", "caf\xe9 caf\xc9|"},
        SearchCase{"|caf\xe9 caf\xc9", 0, "^S \xc9 ^[", "caf\xe9| caf\xc9"}, // Latin-1 letters fold
        SearchCase{"|one two one two", 0, "^\\ two ^[", "one two| one two"}, // ^\\ searches forward too
        // One-byte patterns in lines longer than a word: the skip tests
        // several bytes at a time and must still stop at either case,
        // on the first byte past a run and at a line end.
        SearchCase{"|aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaQaaaaaaaaaq", 0, "^S q ^[",
                   "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaQ|aaaaaaaaaq"},
        SearchCase{"|aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaQaaaaaaaaaq", MDEXACT, "^S q ^[",
                   "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaQaaaaaaaaaq|"},
        SearchCase{"|bbbbbbbbbbbbbbbbbbbbbbbb\nbbbbbbbbbbbbbbb-", 0, "^S - ^[",
                   "bbbbbbbbbbbbbbbbbbbbbbbb\nbbbbbbbbbbbbbbb-|"},
        SearchCase{"|12345678\n12345678x", 0, "^S x ^[", "12345678\n12345678x|"},
        SearchCase{"|1234567812345678", 0, "^S x ^[", "|1234567812345678"},
        SearchCase{"|abc", 0, "^S zz ^[", "|abc"},
        SearchCase{"a|bc", 0, "^R zz ^[", "a|bc"}));

class SearchTest : public EditorTest {};

TEST_F(SearchTest, EmptyAnswerReusesThePattern)
{
    ed_load("|one two one two");
    ed_keys(keys("^S two ^["));
    ed_keys(keys("^S ^["));
    EXPECT_EQ(ed_show(), "one two one two|");
    EXPECT_STREQ(pat, "two");
}

TEST_F(SearchTest, PromptShowsTheOldPatternAndTerminator)
{
    ed_load("|abc");
    ed_keys(keys("^S b ^["));
    ed_keys(keys("^S"));
    EXPECT_EQ(ed_prompt(), "Search [b]<META>:");
}

// A paste at a search prompt keeps its line ends, as a quoted ^M would
// put them there: the pattern matches across lines.
TEST_F(SearchTest, PastedLineEndsAreLineEndsInThePattern)
{
    struct Case {
        const char* before;
        const char* key; // the search key (key notation)
        std::string pasted;
        const char* after;
        const char* pattern;
    } cases[] = {
        {"|one two\nthree", "^S", "two\nthr", "one two\nthr|ee", "two\rthr"},
        {"|one two\nthree", "^S", "two\r\nthr", "one two\nthr|ee", "two\rthr"},
        {"one two\nthree|", "^R", "two\nthr", "one |two\nthree", "two\rthr"},
        {"|ab\ncd", "^S", std::string("b\0\nc", 4), "ab\nc|d", "b\rc"}, // a NUL is left out
        {"|a\nb", "^S", "\n", "a\n|b", "\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.pasted));
        ed_load(c.before);
        memterm_keys(keys(c.key));
        paste_text = c.pasted;
        memterm_code(KEY_PASTE);
        ed_keys(keys("^["));
        EXPECT_EQ(ed_show(), c.after);
        EXPECT_STREQ(pat, c.pattern);
    }

    // Shown as a typed ^Q ^M is, the old pattern too.
    ed_load("|ab\ncd");
    memterm_keys(keys("^S"));
    paste_text = "b\r\nc";
    ed_code(KEY_PASTE);
    EXPECT_EQ(ed_prompt(), "Search [<NL>]<META>: b<NL>c");
}

TEST_F(SearchTest, HuntsRepeatTheLastPattern)
{
    ed_load("|a x a x a");
    ed_keys(keys("^S a ^["));
    EXPECT_EQ(ed_show(), "a| x a x a");
    ed_code(HUNT_FWD);
    EXPECT_EQ(ed_show(), "a x a| x a");
    ed_code(HUNT_BACK);
    EXPECT_EQ(ed_show(), "a x |a x a");
    ed_code(HUNT_BACK);
    EXPECT_EQ(ed_show(), "|a x a x a");
    ed_code(HUNT_BACK);
    EXPECT_EQ(ed_message(), "Not found");
    EXPECT_EQ(ed_show(), "|a x a x a");
}

TEST_F(SearchTest, HuntsTakeCountsBothWays)
{
    struct Hunt {
        const char* count; // keys before the hunt key
        int key;
        const char* after;
    };
    const Hunt hunts[] = {
        {"", HUNT_FWD, "a x a x a x a|"},
        {"^U 2", HUNT_FWD, "a x a x a| x a"}, // only one after: the point stays
        {"^U -2", HUNT_FWD, "a x |a x a x a"}, // backward
        {"^U -", HUNT_BACK, "a x a x a x a|"}, // forward
        {"^U 3", HUNT_BACK, "|a x a x a x a"},
    };
    for (const Hunt& h : hunts) {
        ed_load("a x a x |a x a");
        ed_keys(keys("^S a ^["));
        queue_keys(h.count);
        ed_code(h.key);
        EXPECT_EQ(ed_show(), h.after) << h.count;
    }
}

TEST_F(SearchTest, HuntAtTheStartOfAnOccurrenceFindsIt)
{
    ed_load("|two two");
    ed_keys(keys("^S two ^[ ^A")); // search, then back to the line start
    ed_code(HUNT_FWD);
    EXPECT_EQ(ed_show(), "two| two");
}

TEST_F(SearchTest, HuntWithoutPatternComplains)
{
    ed_load("|abc");
    ed_code(HUNT_FWD);
    EXPECT_EQ(ed_message(), "No pattern set");
    ed_code(HUNT_BACK);
    EXPECT_EQ(ed_message(), "No pattern set");
}

TEST_F(SearchTest, SearchPointAtStartStepsToTheNextOccurrence)
{
    searchtype = 1;
    ed_load("|aa x aa x aa");
    ed_keys(keys("^S aa ^["));
    EXPECT_EQ(ed_show(), "|aa x aa x aa");
    // The hunts must directly follow a search, in one run of the loop.
    memterm_keys(keys("^S ^["));
    memterm_code(HUNT_FWD);
    ed_code(HUNT_FWD);
    EXPECT_EQ(ed_show(), "aa x aa x |aa");
}

TEST_F(SearchTest, SearchPointAfterMatchForReverse)
{
    searchtype = 2;
    ed_load("aa x aa x aa|");
    memterm_keys(keys("^R aa ^["));
    ed_code(HUNT_BACK);
    EXPECT_EQ(ed_show(), "aa x aa| x aa");
}

TEST_F(SearchTest, MatchIsRecordedAndHighlighted)
{
    ed_load("|say Hello there");
    ed_keys(keys("^S hello ^["));
    ASSERT_NE(patmatch, nullptr);
    EXPECT_STREQ(patmatch, "Hello");
    EXPECT_EQ(matchoff, 4);
    EXPECT_EQ(matchlen, 5);
    EXPECT_EQ(curwp->mark_off[10], 4);
    EXPECT_EQ(curwp->mark_off[11], 9);
    EXPECT_EQ(memterm_rev(0).substr(0, 12), "....RRRRR...");

    // A reverse match is recorded in buffer order too.
    ed_keys(keys("^E ^R ERE ^["));
    EXPECT_STREQ(patmatch, "ere");
    EXPECT_EQ(matchoff, 12);
    EXPECT_EQ(memterm_rev(0).substr(0, 16), "............RRR.");
}

TEST_F(SearchTest, MatchAcrossLinesIsSavedWithCarriageReturn)
{
    ed_load("|ab\ncd");
    ed_keys(keys("^S b ^Q ^M c ^["));
    EXPECT_STREQ(patmatch, "b\rc");
    EXPECT_EQ(matchlen, 3);
}

TEST_F(SearchTest, SearchFromTheEndOfTheBufferFindsNothing)
{
    ed_load("abc" + EOB);
    ed_keys(keys("^S a ^["));
    EXPECT_EQ(ed_message(), "Not found");
    EXPECT_EQ(ed_show(), "abc" + EOB);
    ed_keys(keys("^R c ^Q ^M ^[")); // the last line's end is a character
    EXPECT_EQ(ed_show(), "ab|c");
}

TEST_F(SearchTest, LongPatternIsCutToTheField)
{
    ed_load("|x");
    std::string keys = "\x13" + std::string(200, 'q') + "\x1b";
    ed_keys(keys);
    EXPECT_EQ(std::string(pat), std::string(NPAT - 1, 'q'));
    EXPECT_EQ(ed_message(), "Not found");
}

TEST_F(SearchTest, FindsTextInALongLine)
{
    std::string line(100000, 'a');
    line.replace(99990, 3, "xyz");
    ed_load("|" + line);
    ed_keys(keys("^S xyz ^["));
    EXPECT_EQ(curwp->point_off, 99993);
}

TEST_F(SearchTest, SkipTableSharesLetterCases)
{
    SkipTable t;
    make_delta("abca", &t);
    EXPECT_EQ(t.span, 3);
    EXPECT_EQ(t.distance['a'], 0);
    EXPECT_EQ(t.distance['A'], 0);
    EXPECT_EQ(t.distance['b'], 2);
    EXPECT_EQ(t.distance['C'], 1);
    EXPECT_EQ(t.distance['z'], 4);
    EXPECT_EQ(t.jump, 3 + 3); // the last "a" stood 3 before the end
}

TEST_F(SearchTest, OutOfMemoryWhileSavingTheMatch)
{
    ed_load("|ab cd");
    bytecopy(pat, "cd", NPAT - 1);
    setjtable();
    alloc_fail(0, -1);
    int status = forwhunt(FALSE, 1);
    alloc_fail_off();
    EXPECT_EQ(status, ABORT);
    EXPECT_EQ(ed_message(), "%%Out of memory");
    EXPECT_EQ(ed_show(), "ab cd|"); // the point has moved already
}

TEST_F(SearchTest, StartupSearchOption)
{
    char dir[] = "/tmp/quelt-search-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string file = std::string(dir) + "/text.txt";
    FILE* fp = std::fopen(file.c_str(), "w");
    ASSERT_NE(fp, nullptr);
    std::fputs("one two\nthree two\n", fp);
    std::fclose(fp);

    std::vector<std::string> args = {"quelt", "-sthree t", file};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    EXPECT_EQ(dcline((int)argv.size(), argv.data()), TRUE);
    EXPECT_EQ(ed_show(), "one two\nthree t|wo");
    EXPECT_STREQ(pat, "three t");

    std::remove(file.c_str());
    rmdir(dir);
}

} // namespace
