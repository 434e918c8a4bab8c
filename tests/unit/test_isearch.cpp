// Incremental search: the point follows the growing pattern, search keys
// repeat, the delete key replays, the terminator, abort and other keys end.
#include <gtest/gtest.h>

#include <string>

#include "display/display.h"
#include "display/input.h"
#include "display/keyseq.h"
#include "display/memterm.h"
#include "harness.h"
#include "keys.h"
#include "macro/cmdline.h"
#include "search/search.h"
#include "text/records.h"

namespace {

#define ISEARCH "\x18s"  // ^XS
#define RISEARCH "\x18r" // ^XR
#define ESC "\x1b"

struct IsearchCase {
    const char* before;
    const char* keys;
    const char* after;
};

class IsearchKeys : public EditorTest, public ::testing::WithParamInterface<IsearchCase> {};

TEST_P(IsearchKeys, MovesThePoint)
{
    const IsearchCase& c = GetParam();
    ed_load(c.before);
    ed_keys(c.keys);
    EXPECT_EQ(ed_show(), c.after) << "keys: " << c.keys;
}

INSTANTIATE_TEST_SUITE_P(
    Table, IsearchKeys,
    ::testing::Values(
        IsearchCase{"|cat cart car", ISEARCH "c" ESC, "c|at cart car"},
        IsearchCase{"|cat cart car", ISEARCH "car" ESC, "cat car|t car"},
        IsearchCase{"|cat cart car", ISEARCH "car\x13" ESC, "cat cart car|"},   // ^S: the next one
        IsearchCase{"|cat cart car", ISEARCH "CAR" ESC, "cat car|t car"},       // folded outside EXACT
        IsearchCase{"|aaab", ISEARCH "ab" ESC, "aaab|"},
        IsearchCase{"|aaab", ISEARCH "aab" ESC, "aaab|"},                      // the longer pattern starts inside the match
        IsearchCase{"aab|", RISEARCH "aa" ESC, "|aab"},
        IsearchCase{"|ab\ncd", ISEARCH "b\x0d" "c" ESC, "ab\nc|d"},             // ^M: a line end
        IsearchCase{"|a^Sb a\x13" "b", ISEARCH "a\x11\x13" ESC, "a^Sb a\x13|b"}, // ^Q ^S is part of the pattern
        IsearchCase{"|one two", ISEARCH "tw\x06", "one two|"},                  // ^F ends the search and runs
        IsearchCase{"|one two", ISEARCH "tw\x07", "|one two"},                  // abort: back to the start
        IsearchCase{"cat cart car|", RISEARCH "ca" ESC, "cat cart |car"},
        IsearchCase{"cat cart car|", RISEARCH "car" ESC, "cat cart |car"},
        IsearchCase{"cat cart car|", RISEARCH "ca\x12" ESC, "cat |cart car"},   // ^R: the previous one
        IsearchCase{"cat cart car|", RISEARCH "cart" ESC, "cat |cart car"},     // grows backward in place, then scans
        IsearchCase{"|xab ab", ISEARCH "ab\x12" ESC, "x|ab ab"}));               // direction changes

class IsearchTest : public EditorTest {};

TEST_F(IsearchTest, SecondSearchKeyTakesTheOldPattern)
{
    ed_load("|foo bar foo bar");
    ed_keys(keys("^Xs bar ^["));
    EXPECT_EQ(ed_show(), "foo bar| foo bar");
    ed_keys(keys("^Xs ^Xs ^["));
    EXPECT_EQ(ed_show(), "foo bar foo bar|");
    EXPECT_STREQ(pat, "bar");
}

TEST_F(IsearchTest, FailureBeepsUntilDeleteReplays)
{
    ed_load("|abc abd");
    long beeps = memterm.beeps;
    ed_keys(keys("^Xs abx"));
    EXPECT_EQ(memterm.beeps, beeps + 1);
    EXPECT_EQ(ed_prompt(), "ISearch: <META>: abx");
    ed_load("|abc abd");
    beeps = memterm.beeps;
    ed_keys(keys("^Xs abxy ^? ^? d ^["));
    EXPECT_EQ(memterm.beeps, beeps + 3); // x, y, and x again while the keys are replayed
    EXPECT_EQ(ed_show(), "abc abd|");
    EXPECT_STREQ(pat, "abd");
}

TEST_F(IsearchTest, DeleteAfterQuotedKeyDropsTheQuote)
{
    ed_load("|a\x13" "b ab");
    ed_keys(keys("^Xs a ^Q ^S ^? b ^["));
    EXPECT_EQ(ed_show(), "a\x13" "b ab|");
}

TEST_F(IsearchTest, DeleteWithNothingTypedEndsTheSearch)
{
    ed_load("|abc");
    ed_keys(keys("^Xs ^?"));
    EXPECT_EQ(ed_show(), "|abc");
    EXPECT_EQ(ed_message(), "");
}

TEST_F(IsearchTest, AbortRestoresThePatternAndReports)
{
    ed_load("|one two");
    ed_keys(keys("^S one ^["));
    ed_keys(keys("^Xs tw ^G"));
    EXPECT_EQ(ed_message(), "[search failed]");
    EXPECT_STREQ(pat, "one");
    ed_keys(keys("^A"));
    ed_code(KEY_ALT | 'S');
    EXPECT_EQ(ed_show(), "one| two"); // tables agree with the pattern
}

TEST_F(IsearchTest, HuntAfterTheSearchFindsTheNext)
{
    ed_load("|xy xy xy");
    ed_keys(keys("^Xs xy ^["));
    ed_code(KEY_ALT | 'S');
    EXPECT_EQ(ed_show(), "xy xy| xy");
}

TEST_F(IsearchTest, TooLongPattern)
{
    ed_load("|abc");
    ed_keys(ISEARCH + std::string(NPAT, 'q'));
    EXPECT_EQ(ed_message(), "[search failed]");
    EXPECT_STREQ(pat, "");
}

TEST_F(IsearchTest, TooManyKeysEndsTheSearch)
{
    ed_load("|abc");
    // After 255 recorded keys the search ends as with the terminator, so
    // what follows is typed into the buffer.
    ed_keys(ISEARCH + std::string(255, '\x13') + "zz");
    EXPECT_EQ(ed_show(), "zz|abc");
}

TEST_F(IsearchTest, KeyEndingTheSearchRunsOnceInAKeyboardMacro)
{
    ed_load("|ab ab ab xx");
    ed_keys("\x18(" ISEARCH "ab\x06\x18)"); // the ^F ends the search and moves
    EXPECT_EQ(ed_show(), "ab |ab ab xx");
    ed_keys(keys("^Xe"));
    EXPECT_EQ(ed_show(), "ab ab |ab xx");
    ed_keys(keys("^A"));
    EXPECT_EQ(ed_show(), "|ab ab ab xx");

    // A search ended by the macro's own end key.
    ed_load("|ab ab ab xx");
    ed_keys("\x18(" ISEARCH "ab\x18)");
    ed_keys(keys("^Xe"));
    EXPECT_EQ(ed_show(), "ab ab| ab xx");
    ed_keys(keys("^F"));
    EXPECT_EQ(ed_show(), "ab ab |ab xx");
    EXPECT_EQ(ed_message(), "");
}

// A paste goes into the search string as if its characters were typed:
// none of them is a key, and line ends are the ^M that matches one.
TEST_F(IsearchTest, PasteIsAddedToTheSearchString)
{
    struct Case {
        const char* before;
        const char* start;  // the search key and what is typed before the paste
        std::string pasted;
        const char* after;  // typed after the paste
        const char* result;
        const char* pattern;
    } cases[] = {
        {"|one two three", ISEARCH, "two", ESC, "one two| three", "two"},
        {"|ab\ncd", ISEARCH, "b\r\nc", ESC, "ab\nc|d", "b\rc"},
        {"|ab\ncd", ISEARCH, "b\nc", ESC, "ab\nc|d", "b\rc"},
        {"|a\x1b\x07\x13" "b x", ISEARCH, "a\x1b\x07\x13", "b" ESC, "a\x1b\x07\x13" "b| x", "a\x1b\x07\x13" "b"},
        {"|cat cart car", ISEARCH "c", "ar", "t" ESC, "cat cart| car", "cart"},
        {"|cat cart car", ISEARCH, "cart", "\x7f" ESC, "cat car|t car", "car"}, // delete takes one back
        {"cat cart car|", RISEARCH, "cart", ESC, "cat |cart car", "cart"},
        {"|tab\tstop", ISEARCH, std::string("\t\0s", 3), ESC, "tab\ts|top", "\ts"}, // a NUL is left out
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.pasted));
        ed_load(c.before);
        paste_text = c.pasted;
        memterm_keys(c.start);
        memterm_code(KEY_PASTE);
        ed_keys(c.after);
        EXPECT_EQ(ed_show(), c.result);
        EXPECT_STREQ(pat, c.pattern);
        EXPECT_EQ(ed_message(), "");
    }

    // Shown in the prompt as typed characters are.
    ed_load("|ab\ncd");
    paste_text = "b\r\n\x07";
    memterm_keys(ISEARCH);
    ed_code(KEY_PASTE);
    EXPECT_EQ(ed_prompt(), "ISearch: [^Is]<META>: b<NL>^G");

    // Longer than a pattern may be: the search fails as if typed, and the
    // rest of the paste is not inserted.
    ed_load("|abc");
    paste_text = std::string(NPAT + 10, 'q');
    memterm_keys(ISEARCH);
    ed_code(KEY_PASTE);
    EXPECT_EQ(ed_message(), "[search failed]");
    ed_keys("z");
    EXPECT_EQ(ed_show(), "z|abc");
}

// In UTF-8 mode a pasted character is shown whole, and a delete takes
// all of its bytes back.
TEST_F(IsearchTest, PastedCharactersAreWholeInUtf8Mode)
{
    ASSERT_EQ(docmd("set $utf8 TRUE"), TRUE);
    update(TRUE); // the screen drawn anew for the mode, before the prompt
    const std::string han = "\xE4\xB8\xAD"; // 中
    ed_load("|a" + han + "b a" + han + "c");
    paste_text = "a" + han + "c";
    memterm_keys(ISEARCH);
    ed_code(KEY_PASTE);
    EXPECT_EQ(ed_prompt(), "ISearch: <META>: a" + han + "c");
    ed_load("|a" + han + "b a" + han + "c");
    paste_text = "a" + han + han;
    memterm_keys(ISEARCH);
    memterm_code(KEY_PASTE);
    ed_keys("\x7f" ESC);
    EXPECT_EQ(ed_show(), "a" + han + "|b a" + han + "c");
    EXPECT_EQ(std::string(pat), "a" + han);
    ASSERT_EQ(docmd("set $utf8 FALSE"), TRUE);
}

TEST_F(IsearchTest, PasteInASearchIsReplayedByAKeyboardMacro)
{
    ed_load("|ab ab ab xx");
    paste_text = "ab";
    memterm_keys("\x18(" ISEARCH);
    memterm_code(KEY_PASTE);
    ed_keys(ESC "\x18)");
    EXPECT_EQ(ed_show(), "ab| ab ab xx");
    paste_text = "xx";
    ed_keys(keys("^Xe"));
    EXPECT_EQ(ed_show(), "ab ab| ab xx");
}

} // namespace
