// Abbreviations: expansion while typing through the real edit loop, the
// sorted list, and the commands that define, delete, list, insert and
// load abbreviations.
#include "harness.h"
#include "keys.h"

#include <string>
#include <utility>
#include <vector>

#include "display/display.h"
#include "display/memterm.h"
#include "display/term.h"
#include "edit/abbrev.h"
#include "edit/word.h"
#include "text/alloc.h"
#include "text/buffer.h"
#include "text/line.h"
#include "text/records.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Walks the list in link order, so comparing the result with a literal checks order and duplicates
// as well as contents.
Pairs listed()
{
    Pairs v;
    for (Abbrev* ap = ab_head; ap; ap = ap->next)
        v.emplace_back(ap->name, ap->value);
    return v;
}

// The lines form a ring closed by the header, which holds no text, so an empty buffer gives an
// empty vector.
std::vector<std::string> lines_of(Buffer* bp)
{
    std::vector<std::string> v;
    for (Line* lp = bp->header->next; lp != bp->header; lp = lp->next)
        v.emplace_back(lp->text, lp->used);
    return v;
}

// Runs a prompting command with its replies typed on the keyboard.
int answer(int (*cmd)(int, int), const std::string& replies, int f = FALSE, int n = 1)
{
    memterm_keys(replies);
    int s = cmd(f, n);
    // A command may stop before it has read all its replies, so leftover keys and inputgone are
    // cleared here; otherwise they would reach the next call.
    inputgone = 0;
    memterm.keys.clear();
    return s;
}

class AbbrevTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        curbp->modes |= MDABBR;
        ASSERT_EQ(ab_insert("teh", "the"), TRUE);
    }
    void TearDown() override
    {
        // Done again here for a test that ends early on a fatal assertion with failures still
        // switched on; the base class then tears down with working allocation.
        alloc_fail_off();
        EditorTest::TearDown();
    }
};

TEST_F(AbbrevTest, TypedWordExpandsWhenItEnds)
{
    struct Case {
        const char* start;
        const char* keys;
        const char* shown;
    } cases[] = {
        {"", "teh space", "the |"},
        {"", "teh,", "the,|"},
        {"", "xteh space", "xteh |"},  // the word is xteh
        {"", "tehs space", "tehs |"},
        {"", "teh", "teh|"},           // not yet ended
        {"", "teh ^M", "the\n|"},      // a bound command ends it
        {"|X", "teh ^F", "theX|"},     // expanded first, then the motion
        {"", "teh ^B space", "th |e"}, // the motion expands, then the blank
        {"one |two", "teh space", "one the |two"},
    };
    // The case that types just teh leaves it in ab_word; without the reset the next case would
    // collect tehteh and expand nothing.
    for (const Case& c : cases) {
        ed_load(c.start);
        ab_pos = ab_word; // a word left open by the case before
        *ab_pos = 0;
        ed_keys(keys(c.keys));
        EXPECT_EQ(ed_show(), c.shown) << "typing " << c.keys;
    }
}

TEST_F(AbbrevTest, NothingExpandsWithoutAbbrevModeOrInView)
{
    curbp->modes &= ~MDABBR;
    ed_keys("teh ");
    EXPECT_EQ(ed_show(), "teh |");

    // In VIEW mode the word stays as typed and expands once it can.
    curbp->modes |= MDABBR;
    ed_load("");
    ed_keys("teh");
    curbp->modes |= MDVIEW;
    ed_keys(" ");
    EXPECT_EQ(ed_show(), "teh|");
    curbp->modes &= ~MDVIEW;
    ed_keys(" ");
    EXPECT_EQ(ed_show(), "the |");
}

TEST_F(AbbrevTest, WordAndTextOutOfStepDeletesNothing)
{
    // The collected word is te, which is defined, but the two characters before the point are ee.
    // Replacing them would eat text that is not the abbreviation, so tee stays and only the blank
    // is added.
    ab_insert("te", "XX");
    ed_keys(keys("t ^U 2e space")); // the count inserts "ee" but collects one "e"
    EXPECT_EQ(ed_show(), "tee |");
}

TEST_F(AbbrevTest, QuickModeExpandsWithoutWaitingAndBellRings)
{
    ab_quick = TRUE;
    ed_keys("teh");
    EXPECT_EQ(ed_show(), "the|");

    ab_quick = FALSE;
    ab_bell = TRUE;
    // Taken before typing, so that only new beeps count. The blank after the already expanded word
    // rings nothing; the full stop that ends teh rings once.
    long beeps = memterm.beeps;
    ed_keys(" teh.");
    EXPECT_EQ(ed_show(), "the the.|");
    EXPECT_EQ(memterm.beeps, beeps + 1);
}

TEST_F(AbbrevTest, ExpansionWrapsLikeTypedBlanks)
{
    const std::string text = "alpha beta gamma delta";
    ab_insert("gk", text.c_str());
    curbp->modes |= MDWRAP;
    int fill = fillcol;
    fillcol = 10;

    ed_keys("gk ");
    std::string expanded = ed_show();
    ed_load("");
    ed_keys(text + " ");
    EXPECT_EQ(expanded, ed_show());
    // Two texts that both failed to wrap would also be equal, so this makes sure a line break was
    // really made.
    EXPECT_NE(expanded.find('\n'), std::string::npos);
    fillcol = fill;
}

TEST_F(AbbrevTest, LongWordKeepsItsLast127Characters)
{
    std::string typed;
    for (int i = 0; i < 130; ++i)
        typed += (char)('a' + i % 26);
    ed_keys(typed);
    // 130 characters are typed and 127 kept, so a, b and c have dropped off the front and the word
    // starts at d.
    EXPECT_EQ(std::string(ab_word), typed.substr(3));

    // Ending the word forgets it.
    ed_keys(" ");
    EXPECT_EQ(std::string(ab_word), "");
}

TEST_F(AbbrevTest, ListStaysSortedAndUnique)
{
    ab_clean();
    for (const char* name : {"c", "a", "b"})
        ab_insert(name, name);
    ab_insert("a", "again");
    EXPECT_EQ(listed(), (Pairs{{"a", "again"}, {"b", "b"}, {"c", "c"}}));

    EXPECT_EQ(ab_delete("b"), TRUE);
    EXPECT_EQ(ab_delete("b"), FALSE);
    EXPECT_EQ(listed(), (Pairs{{"a", "again"}, {"c", "c"}}));
    EXPECT_STREQ(ab_lookup("c"), "c");
    EXPECT_EQ(ab_lookup("b"), nullptr);

    // Redefined with its own expansion.
    EXPECT_EQ(ab_insert("a", ab_lookup("a")), TRUE);
    EXPECT_STREQ(ab_lookup("a"), "again");

    // Names are stored cut to 32 characters but looked up as given: the 32-character form is
    // found, the full 40 characters match nothing.
    std::string longname(40, 'n');
    ab_insert(longname.c_str(), "v");
    EXPECT_STREQ(ab_lookup(longname.substr(0, 32).c_str()), "v");
    EXPECT_EQ(ab_lookup(longname.c_str()), nullptr);
}

TEST_F(AbbrevTest, FailedAllocationLosesTheOldDefinition)
{
    alloc_fail(0, -1);
    // The old entry is already gone when the allocation fails, so teh ends up undefined rather
    // than with its old value.
    EXPECT_EQ(ab_insert("teh", "thee"), FALSE);
    alloc_fail_off();
    EXPECT_EQ(ab_lookup("teh"), nullptr);
}

TEST_F(AbbrevTest, AddAbbrevAsksForNameAndValue)
{
    struct Case {
        const char* replies;
        int f, n;
        int status;
        const char* value; // null: not defined
    } cases[] = {
        {"bc\rbecause\r", FALSE, 1, TRUE, "because"},
        {"five\r", TRUE, 5, TRUE, "5"},   // the argument is the value
        {"nil\r\r", FALSE, 1, TRUE, ""}, // empty reply: empty expansion
        {"gone\r\x07", FALSE, 1, ABORT, nullptr},
        {"\x07", FALSE, 1, ABORT, nullptr},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that listed() shows just what this call defined and an aborted
        // call must leave the list empty.
        ab_clean();
        EXPECT_EQ(answer(add_abbrev, c.replies, c.f, c.n), c.status) << c.replies;
        Pairs got = listed();
        if (c.value) {
            ASSERT_EQ(got.size(), 1u) << c.replies;
            EXPECT_EQ(got[0].second, c.value);
        } else {
            EXPECT_TRUE(got.empty()) << c.replies;
        }
    }
}

TEST_F(AbbrevTest, DeleteAndKillAbbrevs)
{
    ab_insert("a", "1");
    EXPECT_EQ(answer(del_abbrev, "teh\r"), TRUE);
    EXPECT_EQ(listed(), (Pairs{{"a", "1"}}));
    EXPECT_EQ(answer(del_abbrev, "zz\r"), FALSE);
    EXPECT_EQ(ed_message(), "");
    EXPECT_EQ(answer(del_abbrev, "\x07"), ABORT);

    ed_keys(keys("M-x kill-abbrevs ^M"));
    EXPECT_TRUE(listed().empty());
}

TEST_F(AbbrevTest, DescribeListsNamesInAColumnOf20)
{
    std::string longvalue(120, 'v');
    std::string longname(32, 'n');
    ab_insert("zz", longvalue.c_str());
    ab_insert(longname.c_str(), longvalue.c_str());
    ab_insert("a", "");

    int popped = popflag;
    popflag = FALSE; // in a window, not over the screen
    ed_keys(keys("M-x describe-abbrevs ^M"));
    popflag = popped;
    Buffer* bp = bfind("Abbreviation list", FALSE, 0);
    ASSERT_NE(bp, nullptr);
    EXPECT_TRUE(bp->flags & BUF_INVISIBLE);
    // Rows are built with append: g++ 12 in Release warns falsely about
    // "literal" + std::string.
    EXPECT_EQ(lines_of(bp), (std::vector<std::string>{
                                std::string("a").append(19, ' '),
                                (longname + longvalue).substr(0, 127),
                                std::string("teh").append(17, ' ').append("the"),
                                std::string("zz").append(18, ' ').append(longvalue, 0, 108).substr(0, 127),
                            }));
    EXPECT_EQ(bp->window_count, 1);
    EXPECT_EQ(curbp->name, std::string("main"));

    // A second listing replaces the first.
    ab_delete("zz");
    ed_keys(keys("M-x describe-abbrevs ^M"));
    EXPECT_EQ(lines_of(bp).size(), 3u);
}

TEST_F(AbbrevTest, InsertThenDefineRoundTrips)
{
    ab_insert("ab", "alpha beta");
    ed_load("top|");
    Line* pline = curwp->point_line;
    ASSERT_EQ(ins_abbrevs(FALSE, 1), TRUE);
    EXPECT_EQ(lines_of(curbp), (std::vector<std::string>{"top", "ab", "alpha beta", "teh", "the"}));
    EXPECT_EQ(curwp->point_line, pline);
    EXPECT_EQ(curwp->point_off, 3);
    EXPECT_TRUE(curbp->flags & BUF_CHANGED);

    Pairs before = listed();
    ab_clean();
    // The line top is left out: pairs are read from the first line, so top would become a name
    // with ab as its value and shift all the rest.
    ed_load("ab\nalpha beta\nteh\nthe");
    EXPECT_EQ(answer(def_abbrevs, "main\r"), TRUE);
    EXPECT_EQ(listed(), before);
}

TEST_F(AbbrevTest, DefineReadsPairsCutTo32)
{
    Buffer* bp = bfind("defs", TRUE, 0);
    std::string forty(40, 'x');
    // Five lines make two pairs and a leftover. k gets the 40 x's cut to 32; the longer line after
    // it is cut to the same 32 x's as a name and gets v; odd has no value line and is dropped.
    for (std::string s : {std::string("k"), forty, forty + "name", std::string("v"), std::string("odd")})
        addline(bp, s.c_str());
    ab_clean();
    EXPECT_EQ(answer(def_abbrevs, "defs\r"), TRUE);
    EXPECT_EQ(listed(), (Pairs{{"k", forty.substr(0, 32)}, {forty.substr(0, 32), "v"}}));

    EXPECT_EQ(answer(def_abbrevs, "\x07"), ABORT);
}

TEST_F(AbbrevTest, DefineOffersTheDefaultBuffer)
{
    Buffer* bp = bfind("defs", TRUE, 0);
    addline(bp, "q");
    addline(bp, "quick");
    ab_clean();
    // An empty reply takes the buffer proposed as the default.
    EXPECT_EQ(answer(def_abbrevs, "\r"), TRUE);
    EXPECT_STREQ(ab_lookup("q"), "quick");
}

TEST_F(AbbrevTest, InsertRefusedInView)
{
    ed_load("x");
    curbp->modes |= MDVIEW;
    EXPECT_EQ(ins_abbrevs(FALSE, 1), FALSE);
    // A refused insert must leave no part of the list in the text.
    EXPECT_EQ(lines_of(curbp), std::vector<std::string>{"x"});
}

} // namespace
