// Word motion, case, deletion, wrapping, filling and counting.
#include <gtest/gtest.h>

#include <string>

#include "edit/word.h"
#include "harness.h"
#include "text/kill.h"

struct WordCase {
    const char* before;
    const char* keys;
    const char* after;
};

class WordCommands : public EditorTest, public ::testing::WithParamInterface<WordCase> {};

TEST_P(WordCommands, Edit)
{
    const WordCase& c = GetParam();
    ed_load(c.before);
    ed_keys(c.keys);
    EXPECT_EQ(ed_show(), c.after) << "keys: " << c.keys;
}

INSTANTIATE_TEST_SUITE_P(
    Table, WordCommands,
    ::testing::Values(
        WordCase{"|one two three", "\x1b" "f", "one |two three"},
        WordCase{"|one two three", "\x1b" "2\x1b" "f", "one two |three"},
        WordCase{"one two th|ree", "\x1b" "b", "one two |three"},
        WordCase{"one two th|ree", "\x1b" "2\x1b" "b", "one |two three"},
        WordCase{"one| two\nthree", "\x1b" "f\x1b" "f", "one two\n|three"},   // a line end separates words
        WordCase{"|hello world", "\x1b" "u", "HELLO| world"},
        WordCase{"|HELLO World", "\x1b" "l\x1b" "l", "hello world|"},
        WordCase{"|hELLO", "\x1b" "c", "Hello|"},                              // capitals: only the first stays
        WordCase{"x |  foo bar", "\x1b" "c", "x   Foo| bar"},
        WordCase{"|one two three", "\x1b" "d", "|two three"},                  // the word and the blanks after it
        WordCase{"|one two three", "\x1b" "2\x1b" "d", "|three"},
        WordCase{"a |last\nnext", "\x1b" "d", "a |next"},                      // the line break after the last word goes
        WordCase{"one two| three", "\x1b\x08", "one | three"},
        WordCase{"a b\n|x", "\x1b\x08", "a |x"},
        WordCase{"|ab", "\x1b-\x1b" "u", "|ab"}));                             // negative count: nothing

TEST_F(EditorTest, DeleteNextWordIsAKill)
{
    ed_load("|alpha beta gamma");
    ed_keys("\x1b" "d\x1b" "d");
    EXPECT_EQ(ed_show(), "|gamma");
    EXPECT_STREQ(getkill(), "alpha beta ");
    ed_keys("\x19"); // ^Y
    EXPECT_EQ(ed_show(), "alpha beta |gamma");
}

TEST_F(EditorTest, CaseChangeUndoesExactly)
{
    ed_load("|mixed Case words");
    ed_keys("\x1b" "3\x1b" "u");
    EXPECT_EQ(ed_show(), "MIXED CASE WORDS|");
    ed_keys("\x1f"); // ^_
    std::string text = ed_show();
    text.erase(text.find('|'), 1);
    EXPECT_EQ(text, "mixed Case words");
}

TEST_F(EditorTest, TypingPastTheFillColumnWraps)
{
    fillcol = 10;
    ed_load("");
    ed_keys("\x18m" "WRAP\r"); // ^XM WRAP
    ed_keys("aaaa bbbb cccc dd ");
    EXPECT_EQ(ed_show(), "aaaa bbbb\ncccc dd |");
    fillcol = 72;
}

TEST_F(EditorTest, FillParagraphBreaksAtBlanksAndKeepsThePoint)
{
    fillcol = 20;
    std::string longword(30, 'w');
    ed_load("first para line one\nline |two of it " + longword + " end\n\nnext");
    ed_keys("\x1bq"); // M-Q
    EXPECT_EQ(ed_show(), "first para line one\nline |two of it\n" + longword + "\nend\n\nnext");
    fillcol = 0;
    ed_keys("\x1bq");
    EXPECT_EQ(ed_message(), "No fill column set");
    fillcol = 72;
}

TEST(Reform, LinesStayWithinTheFillColumn)
{
    fillcol = 10;
    char text[] = "aaa bbb ccc\tddd eeeeeeeeeeeeee f";
    reform(text);
    EXPECT_STREQ(text, "aaa bbb\rccc\rddd\reeeeeeeeeeeeee\rf");
    fillcol = 72;
}

TEST_F(EditorTest, KillParagraph)
{
    ed_load("one\n|two\n\nthree");
    ed_keys("\x1b\x17"); // M-^W
    EXPECT_EQ(ed_show(), "|three");
}

TEST_F(EditorTest, CountWordsReportsTheRegion)
{
    ed_load("|one two\nthree");
    ed_keys("\x1b ");  // set mark
    ed_keys("\x0e\x05"); // ^N ^E: the end of "three"
    ed_keys("\x1b\x03");  // M-^C
    EXPECT_EQ(ed_message(), "Words 3 Chars 13 Lines 2 Avg chars/word 4.33");
}

TEST_F(EditorTest, WordCharactersCanBeChosen)
{
    wlflag = 1;
    for (int c = 0; c < 256; ++c)
        wordlist[c] = (c >= 'a' && c <= 'z') || c == '-';
    ed_load("|semi-colon next");
    ed_keys("\x1b" "f");
    EXPECT_EQ(ed_show(), "semi-colon |next");
    wlflag = 0;
}
