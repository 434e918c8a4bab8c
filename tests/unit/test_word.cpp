// Word motion, case, deletion, wrapping, filling and counting.
#include <gtest/gtest.h>

#include <string>

#include "edit/word.h"
#include "harness.h"
#include "keys.h"
#include "text/alloc.h"
#include "text/kill.h"
#include "text/records.h"

struct WordCase {
    const char* before;
    const char* keys; // key notation
    const char* after;
};

class WordCommands : public EditorTest, public ::testing::WithParamInterface<WordCase> {};

TEST_P(WordCommands, Edit)
{
    const WordCase& c = GetParam();
    ed_load(c.before);
    ed_keys(keys(c.keys));
    EXPECT_EQ(ed_show(), c.after) << "keys: " << c.keys;
}

INSTANTIATE_TEST_SUITE_P(
    Table, WordCommands,
    ::testing::Values(
        WordCase{"|one two three", "M-f", "one |two three"},
        WordCase{"|one two three", "M-2 M-f", "one two |three"},
        WordCase{"one two th|ree", "M-b", "one two |three"},
        WordCase{"one two th|ree", "M-2 M-b", "one |two three"},
        WordCase{"one| two\nthree", "M-f M-f", "one two\n|three"},                  // a line end separates words
        WordCase{"|hello world", "M-u", "HELLO| world"},
        WordCase{"|HELLO World", "M-l M-l", "hello world|"},
        WordCase{"|hELLO", "M-c", "Hello|"},                                        // capitals: only the first stays
        WordCase{"x |  foo bar", "M-c", "x   Foo| bar"},
        WordCase{"|one two three", "M-d", "|two three"},                            // the word and the blanks after it
        WordCase{"|one two three", "M-2 M-d", "|three"},
        WordCase{"a |last\nnext", "M-d", "a |next"},                                // the line break after the last word goes
        WordCase{"one two| three", "M-^H", "one | three"},
        WordCase{"a b\n|x", "M-^H", "a |x"},
        WordCase{"|ab", "M-- M-u", "|ab"},                                          // a lone minus: a count of 0
        WordCase{"|ab cd", "^U -1 M-u", "|ab cd"},                                  // negative counts change nothing
        WordCase{"|ab cd", "^U -1 M-l", "|ab cd"},
        WordCase{"|ab cd", "^U -1 M-c", "|ab cd"},
        WordCase{"|ab cd", "^U -1 M-d", "|ab cd"},
        WordCase{"ab cd|", "^U -1 M-^H", "ab cd|"},
        WordCase{"ab| cd", "^U -1 M-^W", "ab| cd"},
        WordCase{"one two th|ree", "^U -1 M-f", "one two |three"},                  // negative: the other way
        WordCase{"|one two three", "^U -2 M-b", "one two |three"},
        WordCase{"|one two", "M-x end-of-word ^M", "one| two"},
        WordCase{"one two th|ree", "^U -1 M-x end-of-word ^M", "one two |three"})); // back to the start

TEST_F(EditorTest, DeleteNextWordIsAKill)
{
    ed_load("|alpha beta gamma");
    ed_keys(keys("M-d M-d"));
    EXPECT_EQ(ed_show(), "|gamma");
    EXPECT_STREQ(getkill(), "alpha beta ");
    ed_keys(keys("^Y"));
    EXPECT_EQ(ed_show(), "alpha beta |gamma");
}

TEST_F(EditorTest, CaseChangeUndoesExactly)
{
    ed_load("|mixed Case words");
    ed_keys(keys("M-3 M-u"));
    EXPECT_EQ(ed_show(), "MIXED CASE WORDS|");
    ed_keys(keys("^_"));
    std::string text = ed_show();
    text.erase(text.find('|'), 1);
    EXPECT_EQ(text, "mixed Case words");
}

TEST_F(EditorTest, TypingPastTheFillColumnWraps)
{
    fillcol = 10;
    ed_load("");
    ed_keys(keys("^Xm WRAP ^M")); // ^XM WRAP
    ed_keys("aaaa bbbb cccc dd ");
    EXPECT_EQ(ed_show(), "aaaa bbbb\ncccc dd |");
    fillcol = 72;
}

TEST_F(EditorTest, FillParagraphBreaksAtBlanksAndKeepsThePoint)
{
    fillcol = 20;
    std::string longword(30, 'w');
    ed_load("first para line one\nline |two of it " + longword + " end\n\nnext");
    ed_keys(keys("M-q")); // M-Q
    EXPECT_EQ(ed_show(), "first para line one\nline |two of it\n" + longword + "\nend\n\nnext");
    fillcol = 0;
    ed_keys(keys("M-q"));
    EXPECT_EQ(ed_message(), "No fill column set");
    fillcol = 72;
}

// The last paragraph of a buffer has no line after it to insert in front
// of: the buffer must not gain an empty last line.
TEST_F(EditorTest, FillParagraphAtTheEndOfTheBuffer)
{
    struct Case {
        const char* before;
        const char* after;
    } cases[] = {
        {"alpha beta gamma delta epsilon |zeta", "alpha beta gamma\ndelta epsilon |zeta"},
        {"x\n\nalpha beta gamma delta epsilon zet|a", "x\n\nalpha beta gamma\ndelta epsilon zet|a"},
        {"alpha beta gamma delta|", "alpha beta gamma\ndelta|"},
        {"|alpha beta\ngamma", "|alpha beta gamma"},
    };
    fillcol = 20;
    for (const Case& c : cases) {
        ed_load(c.before);
        ed_keys(keys("M-q"));
        EXPECT_EQ(ed_show(), c.after) << c.before;
        ed_keys(keys("M-q")); // filling again changes nothing
        EXPECT_EQ(ed_show(), c.after) << c.before;
    }
    fillcol = 72;
}

TEST_F(EditorTest, FillParagraphIsUndoneWhole)
{
    const char* texts[] = {
        "one\n\nalpha beta gamma delta |epsilon zeta\n\nnext",
        "alpha beta\ngamma delta epsilon |zeta", // the last paragraph
    };
    fillcol = 20;
    for (std::string text : texts) {
        ed_load(text);
        ed_keys(keys("M-q"));
        ASSERT_NE(ed_show(), text);
        ed_keys(keys("^_"));
        std::string undone = ed_show();
        undone.erase(undone.find('|'), 1);
        EXPECT_EQ(undone, text.erase(text.find('|'), 1));
    }
    fillcol = 72;
}

TEST_F(EditorTest, FillParagraphWithoutMemoryLeavesTheText)
{
    const std::string text = "alpha beta gamma delta |epsilon zeta\n\nnext";
    fillcol = 20;
    ed_load(text);
    alloc_fail(0, -1);
    EXPECT_EQ(fillpara(FALSE, 1), FALSE);
    alloc_fail_off();
    EXPECT_EQ(ed_message(), "%Out of memory");
    EXPECT_EQ(ed_show(), text);
    fillcol = 72;
}

// Nothing that changes text runs in VIEW mode, and the refusal comes
// before any motion.
TEST_F(EditorTest, ViewModeRefusesWordCommands)
{
    for (const char* k : {"M-u", "M-l", "M-c", "M-d", "M-^H", "M-q", "M-^W"}) {
        SCOPED_TRACE(k);
        ed_load("one\ntwo |three\n\nfour");
        curbp->modes |= MDVIEW;
        ed_keys(keys(k));
        EXPECT_EQ(ed_show(), "one\ntwo |three\n\nfour");
        EXPECT_EQ(ed_message(), "[Key illegal in VIEW mode]");
    }
}

TEST(Reform, LinesStayWithinTheFillColumn)
{
    fillcol = 10;
    char text[] = "aaa bbb ccc\tddd eeeeeeeeeeeeee f";
    reform(text);
    EXPECT_STREQ(text, "aaa bbb\rccc\rddd\reeeeeeeeeeeeee\rf");
    fillcol = 72;
}

// Filling keeps every byte of the lines: a NUL does not end the text and
// a 13 is no line break; only blanks become line breaks.
TEST_F(EditorTest, FillParagraphKeepsNulAndThirteen)
{
    using namespace std::string_literals;
    fillcol = 10;
    ed_load("|a\rb c\0d\nee ff gg"s);
    ed_keys(keys("M-q"));
    fillcol = 72;
    std::string text = ed_show();
    text.erase(text.find('|'), 1);
    EXPECT_EQ(text, "a\rb c\0d ee\nff gg"s);
}

TEST_F(EditorTest, KillParagraph)
{
    ed_load("one\n|two\n\nthree");
    ed_keys(keys("M-^W"));
    EXPECT_EQ(ed_show(), "|three");
}

// A count kills as many paragraphs as the key typed that often: one kill,
// yanked back whole.
TEST_F(EditorTest, KillParagraphsWithACountIsOneKill)
{
    for (const char* k : {"M-2 M-^W", "M-^W M-^W"}) {
        SCOPED_TRACE(k);
        ed_load("a\n|b\n\nc\n\nd");
        ed_keys(keys(k));
        EXPECT_EQ(ed_show(), "|d");
        ed_keys(keys("^Y"));
        EXPECT_EQ(ed_show(), "a\nb\n\nc\n\n|d");
    }
}

TEST_F(EditorTest, CountWordsReportsTheRegion)
{
    ed_load("|one two\nthree");
    ed_keys(keys("M-space"));  // set mark
    ed_keys(keys("^N ^E")); // ^N ^E: the end of "three"
    ed_keys(keys("M-^C"));
    EXPECT_EQ(ed_message(), "Words 3 Chars 13 Lines 2 Avg chars/word 4.33");
}

TEST_F(EditorTest, WordCharactersCanBeChosen)
{
    wlflag = 1;
    for (int c = 0; c < 256; ++c)
        wordlist[c] = (c >= 'a' && c <= 'z') || c == '-';
    ed_load("|semi-colon next");
    ed_keys(keys("M-f"));
    EXPECT_EQ(ed_show(), "semi-colon |next");
    ed_load("|semi-colon next");
    ed_keys(keys("M-d"));
    EXPECT_EQ(ed_show(), "|next");

    // Counting keeps to letters and digits whatever the word characters.
    ed_load("|semi-colon snake_case");
    ed_keys(keys("M-space ^E M-^C")); // mark, ^E, M-^C
    EXPECT_EQ(ed_message(), "Words 4 Chars 21 Lines 1 Avg chars/word 5.25");
    wlflag = 0;
}
