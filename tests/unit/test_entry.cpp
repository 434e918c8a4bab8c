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
    const char* keys;   // raw bytes
    const char* after;
};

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
            ed_keys(c.keys);
            EXPECT_EQ(ed_show(), c.after) << c.what;
        }
    }
};

#define RUN(table, ...) run(table, std::size(table), ##__VA_ARGS__)

// ^U is the argument key; ^U - n gives -n.
constexpr const char* U = "\x15";

TEST_F(EntryTest, TransposeSwapsAroundThePoint)
{
    const Case cases[] = {
        {"middle: char before and at the point", "a|bc", "\x14", "b|ac"},
        {"on the second of two", "a|b", "\x14", "b|a"},
        {"at the end: last two", "ab|", "\x14", "ba|"},
        {"start of line fails", "x\n|ab", "\x14", "x\n|ab"},
        {"empty line fails", "x\n|\ny", "\x14", "x\n|\ny"},
        {"one char at the end fails", "a|", "\x14", "a|"},
    };
    RUN(cases);
}

TEST_F(EntryTest, QuoteInsertsTheNextKeyLiterally)
{
    const Case cases[] = {
        {"control char", "a|b", "\x11\x07", "a\x07|b"},
        {"count of three", "|", "\x15"
                                "3\x11x",
         "xxx|"},
        {"count 0 still eats the key", "|", "\x15"
                                          "0\x11xy",
         "y|"},
        {"negative count inserts nothing but eats the key", "|", "\x15-\x11xy", "y|"},
        {"second quote key", "|", "\x1e\x0d", "\x0d|"},
    };
    RUN(cases);
}

TEST_F(EntryTest, QuoteOfAFunctionKeyInsertsItsName)
{
    ed_load("a|b");
    memterm_keys(keys("^U 2 ^Q"));
    memterm_code(KEY_SPEC | 'F');
    ed_keys("");
    EXPECT_EQ(ed_show(), "aFNFFNF|b");
}

TEST_F(EntryTest, TabHardAndSoft)
{
    const Case cases[] = {
        {"hard tab", "ab|", "\t", "ab\t|"},
        {"argument 4 sets soft tabs, inserts nothing", "abcdef|", "\x15"
                                                            "4\t",
         "abcdef|"},
        {"soft tab to the next multiple", "abcdef|", "\x15"
                                                    "4\t\t",
         "abcdef  |"},
        {"soft tab at a stop is a full step", "abcd|", "\x15"
                                                   "4\t\t",
         "abcd    |"},
        {"argument 0 returns to hard tabs", "ab|", "\x15"
                                                  "4\t\x15"
                                                  "0\t\t",
         "ab\t|"},
        {"negative argument refused", "ab|", "\x15-\t", "ab|"},
    };
    RUN(cases);
    EXPECT_EQ(stabsize, 0);
}

TEST_F(EntryTest, OpenLineAndNewline)
{
    const Case cases[] = {
        {"open-line keeps the point", "ab|cd", "\x0f", "ab|\ncd"},
        {"open-line three", "ab|cd", "\x15"
                                    "3\x0f",
         "ab|\n\n\ncd"},
        {"open-line negative", "ab|cd", "\x15-\x0f", "ab|cd"},
        {"newline splits", "ab|cd", "\r", "ab\n|cd"},
        {"newline twice", "ab|cd", "\x15"
                                  "2\r",
         "ab\n\n|cd"},
        {"newline at end of buffer", "ab" "\n|<EOB>", "\r", "ab\n\n|<EOB>"},
        {"newline negative", "ab|cd", "\x15-\r", "ab|cd"},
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
    const Case cases[] = {
        {"after a brace: one more level", "\tif (x) {|", "\r", "\tif (x) {\n\t\t|"},
        {"keeps the indentation", "    x = 1;|", "\r", "    x = 1;\n    |"},
        {"trailing blanks go first", "\tx = 1;  \t|", "\r", "\tx = 1;\n\t|"},
        {"middle of text: no indentation", "\tab|cd", "\r", "\tab\n|cd"},
        {"indentation from the nearest non-empty line", "  a\n\n|", "\r", "  a\n\n\n  |"},
        {"with a count the plain newline is used", "\tx {|", "\x15"
                                                           "1\r",
         "\tx {\n\t\t|"},
        {"count 2: no indentation", "\tx {|", "\x15"
                                            "2\r",
         "\tx {\n\n|"},
    };
    RUN(cases, MDCMOD);
}

TEST_F(EntryTest, CmodeNewlineAfterBraceUsesSoftTabs)
{
    stabsize = 4;
    ed_load("  {|");
    curbp->modes = MDCMOD;
    ed_keys(keys("^M"));
    EXPECT_EQ(ed_show(), "  {\n    |");
}

TEST_F(EntryTest, NewlineAndIndentCopiesIndentation)
{
    const Case cases[] = {
        {"tab and spaces", "\t  ab|cd", "\n", "\t  ab\n\t  |cd"},
        {"spaces become tabs", "        x|", "\n", "        x\n\t|"},
        {"no indentation", "ab|", "\n", "ab\n|"},
        {"twice", "  a|", "\x15"
                         "2\n",
         "  a\n  \n  |"},
        {"negative", "a|", "\x15-\n", "a|"},
    };
    RUN(cases);

    tabsize = 0;
    ed_load("  \tx|");
    ed_keys(keys("^J"));
    EXPECT_EQ(ed_show(), "  \tx\n  |") << "a tab without stops ends the indentation";
}

TEST_F(EntryTest, CmodeBracesAndPound)
{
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
        {"group between text lines", "a\n\n|\n\nb", "\x18\x0f", "a\n|b"},
        {"after a text line", "a|\n\n\nb", "\x18\x0f", "a\n|b"},
        {"group at the top keeps one", "\n\n|\nb", "\x18\x0f", "\n|b"},
        {"blank-looking line is not empty", "a\n \n|\nb", "\x18\x0f", "a\n \n|b"},
        {"nothing to delete", "a\n|b", "\x18\x0f", "a\n|b"},
    };
    RUN(cases);
}

TEST_F(EntryTest, DeleteCharacters)
{
    const Case cases[] = {
        {"next", "a|bcd", "\x04", "a|cd"},
        {"next two", "a|bcd", "\x15"
                             "2\x04",
         "a|d"},
        {"next across a line break", "ab|\ncd", "\x04", "ab|cd"},
        {"next negative deletes backwards", "ab|cd", "\x15-2\x04", "|cd"},
        {"previous", "ab|c", "\x08", "a|c"},
        {"previous via DEL", "ab|c", "\x7f", "a|c"},
        {"previous two across a break", "a\nb|c", "\x15"
                                              "2\x08",
         "a|c"},
        {"previous negative deletes forwards", "a|bcd", "\x15-2\x08", "a|d"},
        {"previous at start fails", "|ab", "\x08", "|ab"},
        {"previous too many: nothing deleted", "a|b", "\x15"
                                                     "5\x08",
         "|ab"},
    };
    RUN(cases);
}

TEST_F(EntryTest, DeletionWithArgumentKills)
{
    ed_load("a|bcd");
    ed_keys(std::string(U) + "2\x04");
    EXPECT_STREQ(getkill(), "bc");
    ed_keys(keys("^B ^Y")); // back, yank
    EXPECT_EQ(ed_show(), "bc|ad");

    ed_load("abc|d");
    ed_keys(std::string(U) + "2\x08");
    EXPECT_STREQ(getkill(), "bc");

    ed_load("ab|cd");
    ed_keys(keys("^D"));
    EXPECT_STREQ(getkill(), "bc") << "a plain delete leaves the kill ring alone";
}

TEST_F(EntryTest, KillToEndOfLine)
{
    const Case cases[] = {
        {"rest of the line", "a|bc\nd", "\x0b", "a|\nd"},
        {"at the end: the line break", "ab|\ncd", "\x0b", "ab|cd"},
        {"argument 0: start of line to point", "ab|cd", "\x15"
                                                      "0\x0b",
         "|cd"},
        {"argument 2: two whole lines from the point", "a|b\nc\nd", "\x15"
                                                                   "2\x0b",
         "a|d"},
        {"argument -1: back to the start of the line above", "ab\nc|d", "\x15-\x0b", "|d"},
        {"argument 3 past the end: nothing", "a\n|b\nc", "\x15"
                                                        "3\x0b",
         "a\n|b\nc"},
        {"argument -2 past the start: nothing", "a\n|b", "\x15-2\x0b", "a\n|b"},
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
    ed_keys(std::string(U) + "3\x04");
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
    const char* keys[] = {"\x14", "\x11x", "\x0f", "\r", "\n", "\x18\x0f", "\x04", "\x08", "\x0b", "\x03"};
    for (const char* k : keys) {
        ed_load("ab\n|\n\ncd");
        curbp->modes = MDVIEW;
        ed_keys(k);
        EXPECT_EQ(ed_show(), "ab\n|\n\ncd") << "key " << (int)(unsigned char)k[0];
        EXPECT_EQ(ed_message(), "[Key illegal in VIEW mode]") << "key " << (int)(unsigned char)k[0];
    }
}

TEST_F(EntryTest, UndoTakesBackEachCommand)
{
    const Case cases[] = {
        {"transpose", "a|bc", "\x14\x1f", "abc"},
        {"kill to end of line", "a|bc\nd", "\x0b\x1f", "abc\nd"},
        {"whole lines", "a|b\nc\nd", "\x15"
                                    "2\x0b\x1f",
         "ab\nc\nd"},
        {"backward delete", "ab\nc|d", "\x15"
                                      "2\x08\x1f",
         "ab\ncd"},
        {"newline-and-indent", "\tab|cd", "\n\x1f", "\tabcd"},
        {"delete blank lines", "a\n\n\n|b", "\x18\x0f\x1f", "a\n\n\nb"},
    };
    for (const Case& c : cases) {
        ed_load(c.before);
        ed_keys(c.keys);
        std::string text = ed_show();
        text.erase(text.find('|'), 1);
        EXPECT_EQ(text, c.after) << c.what;
    }
}

} // namespace
