// Text entry and deletion at the point, driven through the real edit loop.
#include <gtest/gtest.h>

#include <string>

#include "display/display.h"
#include "command/bind.h"
#include "display/memterm.h"
#include "edit/entry.h"
#include "edit/word.h"
#include "harness.h"
#include "keys.h"
#include "text/alloc.h"
#include "text/kill.h"
#include "text/records.h"

namespace {

struct Case {
    const char* what;
    const char* before; // "|" marks the point
    const char* keys;   // key notation
    const char* after;
};

// run() sets only the text and modes of each row. Editor globals that a row changes, such as the
// soft tab step, are not put back by it, so the order of rows can matter.
class EntryTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        update(TRUE); // a settled screen, so messages stay readable
    }
    void run(const Case* cases, std::size_t count, unsigned modes = 0)
    {
        for (std::size_t i = 0; i < count; ++i) {
            const Case& c = cases[i];
            ed_load(c.before);
            curbp->modes = modes;
            ed_keys(keys(c.keys));
            EXPECT_EQ(ed_show(), c.after) << c.what;
        }
    }
};

// std::size takes the table as an array, so rows can be added without a count to update. The ##
// drops the comma when no modes are given; RUN(cases, MDCMOD) becomes run(cases, std::size(cases),
// MDCMOD).
#define RUN(table, ...) run(table, std::size(table), ##__VA_ARGS__)

TEST_F(EntryTest, TransposeSwapsAroundThePoint)
{
    // A successful swap leaves the point at its offset: a|bc becomes b|ac, offset 1 both times. At
    // the end of a line nothing stands at the point, so the two characters before it are swapped.
    // At the start of a line the break above is not used as a partner, and the command fails.
    const Case cases[] = {
        {"middle: char before and at the point", "a|bc", "^T", "b|ac"},
        {"on the second of two", "a|b", "^T", "b|a"},
        {"at the end: last two", "ab|", "^T", "ba|"},
        {"start of line fails", "x\n|ab", "^T", "x\n|ab"},
        {"empty line fails", "x\n|\ny", "^T", "x\n|\ny"},
        {"one char at the end fails", "a|", "^T", "a|"},
    };
    RUN(cases);
}

TEST_F(EntryTest, QuoteInsertsTheNextKeyLiterally)
{
    // In the count 0 row the quote takes the x without inserting it, and the y then arrives as an
    // ordinary key, which gives y|. In the expected texts the '|' also ends the hex escape; a
    // letter from a to f there would be read as part of it.
    const Case cases[] = {
        {"control char", "a|b", "^Q ^G", "a\x07|b"},
        {"count of three", "|", "^U 3 ^Q x", "xxx|"},
        {"count 0 still eats the key", "|", "^U 0 ^Q xy", "y|"},
        {"negative count inserts nothing but eats the key", "|", "^U - ^Q xy", "y|"},
        {"second quote key", "|", "^^ ^M", "\x0d|"},
    };
    RUN(cases);
}

TEST_F(EntryTest, QuoteOfAFunctionKeyInsertsItsName)
{
    ed_load("a|b");
    // The prefix and the function key go into one queue in order; ed_keys("") then adds nothing
    // and just runs the loop over them. With the count of 2 the name FNF goes in twice.
    memterm_keys(keys("^U 2 ^Q"));
    memterm_code(KEY_SPEC | 'F');
    ed_keys("");
    EXPECT_EQ(ed_show(), "aFNFFNF|b");
}

TEST_F(EntryTest, TabHardAndSoft)
{
    // A soft tab fills with spaces up to the next multiple of the step: with step 4, column 6 gets
    // 2 spaces to reach 8, while column 4, already a multiple, gets 4. The first row needs a step
    // of 0, and each soft-tab row sets its own.
    const Case cases[] = {
        {"hard tab", "ab|", "^I", "ab\t|"},
        {"argument 4 sets soft tabs, inserts nothing", "abcdef|", "^U 4 ^I", "abcdef|"},
        {"soft tab to the next multiple", "abcdef|", "^U 4 ^I ^I", "abcdef  |"},
        {"soft tab at a stop is a full step", "abcd|", "^U 4 ^I ^I", "abcd    |"},
        {"argument 0 returns to hard tabs", "ab|", "^U 4 ^I ^U 0 ^I ^I", "ab\t|"},
        {"negative argument refused", "ab|", "^U - ^I", "ab|"},
    };
    RUN(cases);
    // The fifth row set the step back to 0, so another value here means that the refused argument
    // of the sixth was stored.
    EXPECT_EQ(stabsize, 0);
}

TEST_F(EntryTest, OpenLineAndNewline)
{
    const Case cases[] = {
        {"open-line keeps the point", "ab|cd", "^O", "ab|\ncd"},
        {"open-line three", "ab|cd", "^U 3 ^O", "ab|\n\n\ncd"},
        {"open-line negative", "ab|cd", "^U - ^O", "ab|cd"},
        {"newline splits", "ab|cd", "^M", "ab\n|cd"},
        {"newline twice", "ab|cd", "^U 2 ^M", "ab\n\n|cd"},
        {"newline at end of buffer", "ab" "\n|<EOB>", "^M", "ab\n\n|<EOB>"},
        {"newline negative", "ab|cd", "^U - ^M", "ab|cd"},
    };
    RUN(cases);
}

int wraps;
int countwrap(int, int)
{
    ++wraps;
    return TRUE;
}

TEST_F(EntryTest, NewlinePastTheFillColumnRunsTheWrapHook)
{
    wraphook.kind = BIND_COMMAND;
    wraphook.target = (void*)countwrap;
    // The hook is due only beyond this column: 12 letters run it, exactly 10 do not. Without
    // MDWRAP, or with MDCMOD added, it stays idle even at 12.
    fillcol = 10;
    struct {
        const char* before;
        unsigned modes;
        int wraps;
    } cases[] = {
        {"abcdefghijkl|", MDWRAP, 1},
        {"abcdefghij|", MDWRAP, 0},
        {"abcdefghijkl|", 0, 0},
        {"abcdefghijkl|", MDWRAP | MDCMOD, 0},
    };
    for (auto& c : cases) {
        wraps = 0;
        ed_load(c.before);
        curbp->modes = c.modes;
        ed_keys(keys("^M"));
        EXPECT_EQ(wraps, c.wraps) << c.before << " modes " << c.modes;
        EXPECT_EQ(ed_show().back(), '|');
    }
}

TEST_F(EntryTest, CmodeNewlineIndents)
{
    // The indentation comes from the line being left, plus one level after an opening brace: one
    // tab becomes two. An explicit count of 1 still indents, while a count of 2 gives bare line
    // breaks. Where the line left is empty, the two spaces come from the line above holding a.
    const Case cases[] = {
        {"after a brace: one more level", "\tif (x) {|", "^M", "\tif (x) {\n\t\t|"},
        {"keeps the indentation", "    x = 1;|", "^M", "    x = 1;\n    |"},
        {"trailing blanks go first", "\tx = 1;  \t|", "^M", "\tx = 1;\n\t|"},
        {"middle of text: no indentation", "\tab|cd", "^M", "\tab\n|cd"},
        {"indentation from the nearest non-empty line", "  a\n\n|", "^M", "  a\n\n\n  |"},
        {"with a count the plain newline is used", "\tx {|", "^U 1 ^M",
         "\tx {\n\t\t|"},
        {"count 2: no indentation", "\tx {|", "^U 2 ^M",
         "\tx {\n\n|"},
    };
    RUN(cases, MDCMOD);
}

TEST_F(EntryTest, CmodeNewlineAfterBraceUsesSoftTabs)
{
    stabsize = 4;
    // The new line goes to the next soft tab stop, not a full step further: from column 2 with
    // step 4 that is column 4, not 6.
    ed_load("  {|");
    curbp->modes = MDCMOD;
    ed_keys(keys("^M"));
    EXPECT_EQ(ed_show(), "  {\n    |");
}

TEST_F(EntryTest, NewlineAndIndentCopiesIndentation)
{
    // The indentation is copied by its width, not character by character: eight spaces come back
    // as one tab. With a count of 2 the first new line is indented too, so it keeps two spaces of
    // its own.
    const Case cases[] = {
        {"tab and spaces", "\t  ab|cd", "^J", "\t  ab\n\t  |cd"},
        {"spaces become tabs", "        x|", "^J", "        x\n\t|"},
        {"no indentation", "ab|", "^J", "ab\n|"},
        {"twice", "  a|", "^U 2 ^J", "  a\n  \n  |"},
        {"negative", "a|", "^U - ^J", "a|"},
    };
    RUN(cases);

    // Changed only after the table, since the row that turns spaces into a tab needs tab stops.
    // Without them only the two spaces before the tab are copied.
    tabsize = 0;
    ed_load("  \tx|");
    ed_keys(keys("^J"));
    EXPECT_EQ(ed_show(), "  \tx\n  |") << "a tab without stops ends the indentation";
}

TEST_F(EntryTest, CmodeBracesAndPound)
{
    // When only blanks stand before the point, they are replaced by the indentation of the line
    // holding the matching opener. In the nested row the inner pair is skipped, so the match is
    // the brace after a, at indentation 0, and the four spaces go.
    const Case cases[] = {
        {"closing brace lines up with its opener", "\tif (x) {\n\t\ty;\n\t\t|", "}", "\tif (x) {\n\t\ty;\n\t}|"},
        {"under-indented line is filled up", "\t\tf() {\n|", "}", "\t\tf() {\n\t\t}|"},
        {"opener first on its line", "{\n\tx;\n\t|", "}", "{\n\tx;\n}|"},
        {"nested", "a {\n  b {\n  }\n    |", "}", "a {\n  b {\n  }\n}|"},
        {"no opener: just inserted", "x\n\t|", "}", "x\n\t}|"},
        {"text before the point: just inserted", "\tx|", "}", "\tx}|"},
        {"pound goes to column 0", "\t  |", "#", "#|"},
        {"pound after text stays", "x |", "#", "x #|"},
    };
    RUN(cases, MDCMOD);

    ed_load("  f(a,\n        |");
    curbp->modes = MDCMOD;
    // The opener's line is indented by 2, so eight spaces shrink to two before both parentheses go
    // in.
    EXPECT_EQ(insbrace(2, ')'), TRUE);
    EXPECT_EQ(ed_show(), "  f(a,\n  ))|");

    ed_load("  {\n\t|");
    curbp->modes = MDCMOD;
    EXPECT_EQ(insbrace(1, 'x'), FALSE) << "not a closing fence";
    EXPECT_EQ(ed_show(), "  {\n\t|");
}

TEST_F(EntryTest, DeleteBlankLines)
{
    const Case cases[] = {
        {"group between text lines", "a\n\n|\n\nb", "^X^O", "a\n|b"},
        {"after a text line", "a|\n\n\nb", "^X^O", "a\n|b"},
        {"group at the top keeps one", "\n\n|\nb", "^X^O", "\n|b"},
        {"blank-looking line is not empty", "a\n \n|\nb", "^X^O", "a\n \n|b"},
        {"nothing to delete", "a\n|b", "^X^O", "a\n|b"},
    };
    RUN(cases);
}

TEST_F(EntryTest, DeleteCharacters)
{
    // A negative count turns each command into the other, and a line break counts as one
    // character: ^U 2 ^H takes b and the break before it. When five are asked for and only one is
    // there, the text stays whole but the point ends at the start.
    const Case cases[] = {
        {"next", "a|bcd", "^D", "a|cd"},
        {"next two", "a|bcd", "^U 2 ^D", "a|d"},
        {"next across a line break", "ab|\ncd", "^D", "ab|cd"},
        {"next negative deletes backwards", "ab|cd", "^U -2 ^D", "|cd"},
        {"previous", "ab|c", "^H", "a|c"},
        {"previous via DEL", "ab|c", "^?", "a|c"},
        {"previous two across a break", "a\nb|c", "^U 2 ^H", "a|c"},
        {"previous negative deletes forwards", "a|bcd", "^U -2 ^H", "a|d"},
        {"previous at start fails", "|ab", "^H", "|ab"},
        {"previous too many: nothing deleted", "a|b", "^U 5 ^H", "|ab"},
    };
    RUN(cases);
}

TEST_F(EntryTest, DeletionWithArgumentKills)
{
    ed_load("a|bcd");
    ed_keys(keys("^U 2 ^D"));
    EXPECT_STREQ(getkill(), "bc");
    ed_keys(keys("^B ^Y")); // back, yank
    EXPECT_EQ(ed_show(), "bc|ad");

    ed_load("abc|d");
    ed_keys(keys("^U 2 ^H"));
    EXPECT_STREQ(getkill(), "bc");

    // Plain ^D removes c here. The kill must still read bc from the counted delete before it, not
    // c.
    ed_load("ab|cd");
    ed_keys(keys("^D"));
    EXPECT_STREQ(getkill(), "bc") << "a plain delete leaves the kill ring alone";
}

TEST_F(EntryTest, KillToEndOfLine)
{
    // Argument 2 takes b and its break, then c and its break, leaving a|d. The last two rows ask
    // for more lines than exist and expect nothing to go, not a partial kill.
    const Case cases[] = {
        {"rest of the line", "a|bc\nd", "^K", "a|\nd"},
        {"at the end: the line break", "ab|\ncd", "^K", "ab|cd"},
        {"argument 0: start of line to point", "ab|cd", "^U 0 ^K", "|cd"},
        {"argument 2: two whole lines from the point", "a|b\nc\nd", "^U 2 ^K", "a|d"},
        {"argument -1: back to the start of the line above", "ab\nc|d", "^U - ^K", "|d"},
        {"argument 3 past the end: nothing", "a\n|b\nc", "^U 3 ^K", "a\n|b\nc"},
        {"argument -2 past the start: nothing", "a\n|b", "^U -2 ^K", "a\n|b"},
    };
    RUN(cases);
}

TEST_F(EntryTest, ConsecutiveKillsShareOneKillBuffer)
{
    ed_load("ab|cd\nef");
    ed_keys(keys("^K ^K"));
    EXPECT_EQ(ed_show(), "ab|ef");
    EXPECT_STREQ(getkill(), "cd\r");

    ed_keys(keys("^F ^K")); // a motion in between starts a new kill buffer
    EXPECT_STREQ(getkill(), "f");
}

// There is no line break after a non-empty last line to take: a kill there
// must leave the kill ring as it was, or a yank would add a line.
TEST_F(EntryTest, KillAtTheEndOfTheBufferAddsNoLineBreak)
{
    ed_load("x\na|b");
    ed_keys(keys("^K ^K"));
    EXPECT_EQ(ed_show(), "x\na|");
    EXPECT_STREQ(getkill(), "b");
    ed_keys(keys("^Y"));
    EXPECT_EQ(ed_show(), "x\nab|");

    ed_load("x\nab|");
    ed_keys(keys("^U 3 ^D"));
    EXPECT_STREQ(getkill(), "");
    EXPECT_EQ(ed_show(), "x\nab|");
}

TEST_F(EntryTest, InsertAndOverwriteString)
{
    ed_load("a|b");
    memterm_keys(keys("xy ^["));
    EXPECT_EQ(istring(TRUE, 3), TRUE);
    EXPECT_EQ(ed_show(), "axyxyxy|b");

    ed_load("a|b");
    memterm_keys(keys("1 ^M 2 ^[")); // Return puts a line break into the string
    EXPECT_EQ(istring(FALSE, 1), TRUE);
    EXPECT_EQ(ed_show(), "a1\n2|b");

    ed_load("|abcd");
    memterm_keys(keys("xy ^["));
    EXPECT_EQ(ovstring(TRUE, -2), TRUE) << "a negative count is used as its size";
    EXPECT_EQ(ed_show(), "xyxy|");

    ed_load("|ab");
    memterm_keys(keys("zz ^G"));
    EXPECT_EQ(istring(FALSE, 1), ABORT);
    EXPECT_EQ(ed_show(), "|ab");

    ed_load("|ab");
    memterm_keys(keys("zz ^["));
    EXPECT_EQ(istring(TRUE, 0), TRUE);
    EXPECT_EQ(ed_show(), "|ab");
}

TEST_F(EntryTest, OutOfMemoryEndsTheCommand)
{
    ed_load("ab|cd");
    alloc_fail(1, -1); // the second new line cannot be made
    EXPECT_EQ(openline(TRUE, 3), FALSE);
    alloc_fail_off();
    // On success open-line ends with the point before the new breaks; here it stays after the one
    // that went in.
    EXPECT_EQ(ed_show(), "ab\n|cd") << "what went in stays";

    // Re-indenting before a brace must stop when nothing can be inserted.
    ed_load("\t\tf() {\n|");
    curbp->modes = MDCMOD;
    alloc_fail(0, -1);
    EXPECT_EQ(insbrace(1, '}'), FALSE);
    alloc_fail_off();
    EXPECT_EQ(ed_show(), "\t\tf() {\n|");
}

TEST_F(EntryTest, ViewModeRefusesChanges)
{
    // The text alone cannot show a refusal, since ^T fails on an empty line in any mode, so the
    // message is checked too. Loading afresh gives every command the same start.
    for (const char* k : {"^T", "^Q x", "^O", "^M", "^J", "^X^O", "^D", "^H", "^K", "^C"}) {
        SCOPED_TRACE(k);
        ed_load("ab\n|\n\ncd");
        curbp->modes = MDVIEW;
        ed_keys(keys(k));
        EXPECT_EQ(ed_show(), "ab\n|\n\ncd");
        EXPECT_EQ(ed_message(), "[Key illegal in VIEW mode]");
    }
}

TEST_F(EntryTest, UndoTakesBackEachCommand)
{
    const Case cases[] = {
        {"transpose", "a|bc", "^T ^_", "abc"},
        {"kill to end of line", "a|bc\nd", "^K ^_", "abc\nd"},
        {"whole lines", "a|b\nc\nd", "^U 2 ^K ^_", "ab\nc\nd"},
        {"backward delete", "ab\nc|d", "^U 2 ^H ^_", "ab\ncd"},
        {"newline-and-indent", "\tab|cd", "^J ^_", "\tabcd"},
        {"delete blank lines", "a\n\n\n|b", "^X^O ^_", "a\n\n\nb"},
    };
    for (const Case& c : cases) {
        ed_load(c.before);
        ed_keys(keys(c.keys));
        // The rows give after without a marker, as the place of the point following an undo is not
        // compared, so the marker is taken out of the shown text.
        std::string text = ed_show();
        text.erase(text.find('|'), 1);
        EXPECT_EQ(text, c.after) << c.what;
    }
}

} // namespace
