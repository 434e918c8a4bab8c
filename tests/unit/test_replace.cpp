// replace-string and query-replace-string: plain and MAGIC replacements,
// the query answers, taking back the last replacement, empty matches.
#include <gtest/gtest.h>

#include <string>

#include "display/keyseq.h"
#include "display/memterm.h"
#include "harness.h"
#include "keys.h"
#include "macro/cmdline.h"
#include "search/replace.h"
#include "search/search.h"
#include "text/alloc.h"
#include "text/records.h"

namespace {

#define REPLACE "\x1br"    // M-R
#define QREPLACE "\x1b\x12" // M-^R
#define ESC "\x1b"

struct ReplaceCase {
    const char* before;
    unsigned modes;
    const char* keys;
    const char* after;
    const char* message;
};

class ReplaceKeys : public EditorTest, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(ReplaceKeys, Edits)
{
    const ReplaceCase& c = GetParam();
    ed_load(c.before);
    curbp->modes |= c.modes;
    ed_keys(c.keys);
    EXPECT_EQ(ed_show(), c.after) << "keys: " << c.keys;
    EXPECT_EQ(ed_message(), c.message) << "keys: " << c.keys;
}

INSTANTIATE_TEST_SUITE_P(
    Plain, ReplaceKeys,
    ::testing::Values(
        ReplaceCase{"|a b a b", 0, REPLACE "a" ESC "x" ESC, "x b x| b", "2 substitutions"},
        ReplaceCase{"a b |a b", 0, REPLACE "a" ESC "x" ESC, "a b x| b", "1 substitutions"},     // only after the point
        ReplaceCase{"|cat cat", 0, REPLACE "cat" ESC "cats" ESC, "cats cats|", "2 substitutions"}, // no loop
        ReplaceCase{"|Cat CAT", 0, REPLACE "cat" ESC "dog" ESC, "dog dog|", "2 substitutions"},
        ReplaceCase{"|Cat CAT cat", MDEXACT, REPLACE "cat" ESC "dog" ESC, "Cat CAT dog|", "1 substitutions"},
        ReplaceCase{"|a a a", 0, "\x15" "2" REPLACE "a" ESC "x" ESC, "x x| a", "2 substitutions"},
        ReplaceCase{"|ab ab", 0, REPLACE "b" ESC "&" ESC, "a& a&|", "2 substitutions"},          // no MAGIC: literal
        ReplaceCase{"|ab ab", 0, REPLACE "b" ESC "\x0b", "a a|", "2 substitutions"},             // ^K: replace by nothing
        ReplaceCase{"|a-b", 0, REPLACE "-" ESC "\x11\x0d" ESC, "a\n|b", "1 substitutions"},      // a line break goes in
        ReplaceCase{"|a\nb\nc", 0, "\x15" "1" REPLACE "\x11\x0d" ESC " " ESC, "a |b\nc", "1 substitutions"},
        ReplaceCase{"|abc", 0, REPLACE "z" ESC "y" ESC, "|abc", "0 substitutions"},
        ReplaceCase{"|abc", MDVIEW, REPLACE, "|abc", "[Key illegal in VIEW mode]"},
        ReplaceCase{"|a a", 0, "\x15-" REPLACE "q", "q|a a", ""},     // a negative count refuses at once:
        ReplaceCase{"|a a", 0, "\x15-2" QREPLACE "q", "q|a a", ""})); // the next key is typed, not read as a pattern

INSTANTIATE_TEST_SUITE_P(
    Magic, ReplaceKeys,
    ::testing::Values(
        ReplaceCase{"|x ab", MDMAGIC, REPLACE "\\(a\\)\\(b\\)" ESC "\\2\\1" ESC, "x ba|", "1 substitutions"},
        ReplaceCase{"|abbc", MDMAGIC, REPLACE "b+" ESC "[&]" ESC, "a[bb]|c", "1 substitutions"},
        ReplaceCase{"|ab", MDMAGIC, REPLACE "b" ESC "\\&" ESC, "a&|", "1 substitutions"},
        ReplaceCase{"|ab", MDMAGIC, REPLACE "b" ESC "\\\\x\\" ESC, "a\\x\\|", "1 substitutions"},
        ReplaceCase{"|k=v", MDMAGIC, REPLACE "\\([a-z]\\)=\\([a-z]\\)" ESC "\\2=\\1 \\3." ESC, "v=k .|", "1 substitutions"},
        ReplaceCase{"a|b\ncd", MDMAGIC, REPLACE "^" ESC "> " ESC, "ab\n> |cd", "Empty string replaced, stopping."},
        ReplaceCase{"|abc", MDMAGIC, REPLACE "x*" ESC "-" ESC, "-|abc", "Empty string replaced, stopping."},
        ReplaceCase{"|a1 b22", MDMAGIC, REPLACE "[0-9]+" ESC "#" ESC, "a# b#|", "2 substitutions"}));

INSTANTIATE_TEST_SUITE_P(
    Query, ReplaceKeys,
    ::testing::Values(
        ReplaceCase{"|a a", 0, QREPLACE "a" ESC "x" ESC "nn", "a a|", "0 substitutions"},
        ReplaceCase{"|a a a", 0, QREPLACE "a" ESC "x" ESC "y n", "x x a|", "2 substitutions"},
        ReplaceCase{"|a a a", 0, QREPLACE "a" ESC "x" ESC "yuynn", "x a a|", "1 substitutions"},  // u: ask again
        ReplaceCase{"|a a a", 0, QREPLACE "a" ESC "x" ESC "u", "|a a a", "Aborted!"},            // nothing to take back; then ^G
        ReplaceCase{"|a a a", 0, QREPLACE "a" ESC "x" ESC "!", "x x x|", "3 substitutions"},
        ReplaceCase{"|a a a", 0, QREPLACE "a" ESC "x" ESC "yl", "x x| a", "2 substitutions"},
        ReplaceCase{"|a a a", 0, QREPLACE "a" ESC "x" ESC "y\x07", "x |a a", "Aborted!"},
        ReplaceCase{"q |a a a", 0, QREPLACE "a" ESC "x" ESC "yy.", "q |x x a", "Aborted!"},      // back to the origin
        ReplaceCase{"|a a a", 0, "\x15" "2" QREPLACE "a" ESC "x" ESC "yy", "x x| a", "2 substitutions"},
        ReplaceCase{"|a a", 0, QREPLACE "a" ESC "x" ESC "zy!", "x x|", "2 substitutions"},        // other keys: help, ask again
        ReplaceCase{"q |a a", 0, QREPLACE "a" ESC "\x11\x0d" ESC "yu.", "q |a a", "Aborted!"},  // the origin's line split and joined again
        ReplaceCase{"|ab ab", MDMAGIC, QREPLACE "\\(a\\)\\(b\\)" ESC "\\2\\1" ESC "yu n", "ba a|b", "1 substitutions"}));

class ReplaceTest : public EditorTest {};

TEST_F(ReplaceTest, QueryLineShowsMatchAndReplacement)
{
    ed_load("|one Two");
    ed_keys(keys("M-^R two ^[ 2 ^["));
    EXPECT_EQ(ed_prompt(), "Replace 'Two' with '2'?");
    ed_load("|k=v");
    curbp->modes |= MDMAGIC;
    ed_keys(QREPLACE "\\([a-z]\\)=\\([a-z]\\)" ESC "\\2:\\1" ESC);
    EXPECT_EQ(ed_prompt(), "Replace 'k=v' with 'v:k'?");
}

// A match holding a NUL byte: the match, its groups, the take-back of
// "u" and the query line all go by length, not up to the NUL.
TEST_F(ReplaceTest, NulBytesInAMatchAreKept)
{
    using namespace std::string_literals;
    const std::string text = "|ax\0yb x\0y"s;
    struct {
        std::string keys;
        std::string after;
    } cases[] = {
        {QREPLACE "x.y" ESC "Q" ESC "yu\x07", "a|x\0yb x\0y"s},
        {QREPLACE "x.y" ESC "Q" ESC "y!", "aQb Q|"s},
        {REPLACE "x.y" ESC "[&]" ESC, "a[x\0y]b [x\0y]|"s},
        {REPLACE "\\(x.y\\)" ESC "<\\1>" ESC, "a<x\0y>b <x\0y>|"s},
        {REPLACE "\\(x\\)\\(.\\)y" ESC "\\2\\1" ESC, "a\0xb \0x|"s},
    };
    for (auto& c : cases) {
        ed_load(text);
        curbp->modes |= MDMAGIC;
        ed_keys(c.keys);
        EXPECT_EQ(ed_show(), c.after) << c.keys;
    }
    ed_load(text);
    curbp->modes |= MDMAGIC;
    ed_keys(keys("M-^R x.y ^[ Q ^["));
    EXPECT_EQ(ed_prompt(), "Replace 'x^@y' with 'Q'?");
    ed_keys(keys("^G"));
    ed_load(text);
    curbp->modes |= MDMAGIC;
    ed_keys(QREPLACE "\\(x.y\\)" ESC "<\\1>" ESC);
    EXPECT_EQ(ed_prompt(), "Replace 'x^@y' with '<x^@y>'?");
    ed_keys(keys("^G"));
}

// A byte 13 inside a matched line goes back in as that byte, not as a
// line break; a line end in the match still goes back in as one.
TEST_F(ReplaceTest, ByteThirteenInAMatchStaysInItsLine)
{
    struct {
        std::string before;
        std::string keys;
        std::string after;
    } cases[] = {
        // A 13 in the pattern matches the byte as well as a line end.
        {"|ax\ryb x\ry", REPLACE "x\x11\x0dy" ESC "[&]" ESC, "a[x\ry]b [x\ry]|"},
        {"|ax\ryb x\ry", REPLACE "\\(x\x11\x0dy\\)" ESC "<\\1>" ESC, "a<x\ry>b <x\ry>|"},
        {"|ax\ryb x\ry", QREPLACE "x\x11\x0dy" ESC "Q" ESC "yu\x07", "a|x\ryb x\ry"},
        {"|ax\nyb", REPLACE "x\x11\x0dy" ESC "[&]" ESC, "a[x\ny]|b"},
        {"|ax\nyb ax\nyb", QREPLACE "x\x11\x0dy" ESC "Q" ESC "yu\x07", "a|x\nyb ax\nyb"},
    };
    for (auto& c : cases) {
        ed_load(c.before);
        curbp->modes |= MDMAGIC;
        ed_keys(c.keys);
        EXPECT_EQ(ed_show(), c.after) << c.keys;
    }
}

TEST_F(ReplaceTest, QueryHelpOnQuestionMark)
{
    ed_load("|a");
    ed_keys(keys("M-^R a ^[ x ^[ ?"));
    EXPECT_EQ(ed_prompt(), "(Y)es, (N)o, (!)Do rest, (U)ndo last, (^G)Abort, (.)Abort back, (?)Help:");
}

TEST_F(ReplaceTest, EachQueryReplacementUndoesAlone)
{
    ed_load("|a a a");
    ed_keys(keys("M-^R a ^[ x ^[ !"));
    EXPECT_EQ(ed_show(), "x x x|");
    ed_keys(keys("^_"));
    std::string text = ed_show();
    text.erase(text.find('|'), 1);
    EXPECT_EQ(text, "x x a");
}

TEST_F(ReplaceTest, PatternsArePrompted)
{
    ed_load("|a");
    ed_keys(keys("M-r a ^[ b ^["));
    ed_keys(keys("M-r"));
    EXPECT_EQ(ed_prompt(), "Replace [a]<META>:");
    ed_keys(keys("M-r ^["));
    EXPECT_EQ(ed_prompt(), "with [b]<META>:");
    EXPECT_STREQ(rpat, "b");
}

// Pasted at either pattern prompt a paste keeps its line ends: the match
// and the replacement may run across lines.
TEST_F(ReplaceTest, PastedLineEndsStayInThePatterns)
{
    struct Case {
        const char* before;  // keys typed before the paste
        std::string pasted;
        const char* after;   // keys typed after it
        const char* result;
    } cases[] = {
        {REPLACE, "a\nb", ESC "x" ESC, "x|\nc"},
        {REPLACE, "a\r\nb", ESC "x" ESC, "x|\nc"},
        {REPLACE, "b\n", ESC "-" ESC, "a\n-|c"},
        {REPLACE "b" ESC, "x\r\ny", ESC, "a\nx\ny|\nc"},
        {QREPLACE, "a\nb", ESC "x" ESC "y", "x|\nc"},
        {QREPLACE "c" ESC, "1\n2\n", ESC "y", "a\nb\n1\n2\n|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.pasted));
        ed_load("|a\nb\nc");
        memterm_keys(c.before);
        paste_text = c.pasted;
        memterm_code(KEY_PASTE);
        ed_keys(c.after);
        EXPECT_EQ(ed_show(), c.result);
        EXPECT_EQ(ed_message(), "1 substitutions");
    }
}

TEST_F(ReplaceTest, OutOfMemoryNeverInsertsTheReplacementAsText)
{
    // Whichever allocation fails, "[&]" goes in compiled or not at all.
    for (long skip = 0;; ++skip) {
        ASSERT_LT(skip, 1000);
        ed_load("|ab");
        curbp->modes |= MDMAGIC;
        alloc_fail(skip, 1);
        int status = docmd("replace-string \"b\" \"[&]\"");
        alloc_fail_off();
        std::string text = ed_show();
        EXPECT_EQ(text.find('&'), std::string::npos) << "skip " << skip << ": " << text;
        if (status == TRUE) {
            EXPECT_EQ(text, "a[b]|");
            break;
        }
    }
}

TEST_F(ReplaceTest, CommandLinesTakeTheirArguments)
{
    ed_load("|one two one");
    EXPECT_EQ(docmd("search-forward \"two\""), TRUE);
    EXPECT_EQ(ed_show(), "one two| one");
    EXPECT_EQ(docmd("replace-string \"one\" \"1\""), TRUE);
    EXPECT_EQ(ed_show(), "one two 1|");
    EXPECT_EQ(docmd("search-reverse \"zz\""), FALSE);
    EXPECT_EQ(ed_message(), "Not found");
}

} // namespace
