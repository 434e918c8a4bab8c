// Regular expressions in MAGIC mode: syntax, classes, closures, anchors,
// groups, compile errors and closures over very long lines.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "keys.h"
#include "macro/cmdline.h"
#include "search/regex.h"
#include "search/search.h"
#include "text/alloc.h"
#include "text/records.h"

namespace {

struct RegexCase {
    const char* pattern;
    const char* before;
    const char* after; // point after the search; the point stays when not found
    const char* match; // the matched text, or null for "Not found"
};

class RegexSearch : public EditorTest, public ::testing::WithParamInterface<RegexCase> {};

TEST_P(RegexSearch, Finds)
{
    const RegexCase& c = GetParam();
    ed_load(c.before);
    curbp->modes |= MDMAGIC;
    ed_keys(std::string("\x13") + c.pattern + "\x1b");
    EXPECT_EQ(ed_show(), c.after) << "pattern " << c.pattern;
    if (c.match) {
        ASSERT_NE(patmatch, nullptr) << "pattern " << c.pattern;
        EXPECT_STREQ(patmatch, c.match) << "pattern " << c.pattern;
    } else {
        EXPECT_EQ(ed_message(), "Not found") << "pattern " << c.pattern;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Syntax, RegexSearch,
    ::testing::Values(
        RegexCase{"^abc", "|xabc\nabc", "xabc\nabc|", "abc"},
        RegexCase{"a^b", "|x a^b", "x a^b|", "a^b"},
        RegexCase{"abc$", "|abcd abc\nz", "abcd abc|\nz", "abc"},
        RegexCase{"$x", "|a $x", "a $x|", "$x"},
        RegexCase{"ab*c", "|x ac", "x ac|", "ac"},
        RegexCase{"ab*c", "|x abbbc", "x abbbc|", "abbbc"},
        RegexCase{"ab+c", "|ac abbc", "ac abbc|", "abbc"},
        RegexCase{"ab+c", "|ac", "|ac", nullptr},
        RegexCase{"ab?c", "|abbc ac", "abbc ac|", "ac"},
        RegexCase{"\\*a", "|b*a", "b*a|", "*a"},
        RegexCase{"*a", "|b*a", "b*a|", "*a"},                 // a closure with nothing before it is literal
        RegexCase{"a.c", "|a\nc abc", "a\nc abc|", "abc"},      // a dot never matches a line end
        RegexCase{"a[^x]c", "|a\nc", "a\nc|", "a\rc"},          // a negated class does
        RegexCase{"[a-c]+", "|xxBcAd", "xxBcA|d", "BcA"},
        RegexCase{"[-a]+", "|x-a-b", "x-a-|b", "-a-"},
        RegexCase{"[a-]+", "|x-a-b", "x-a-|b", "-a-"},
        RegexCase{"[c-a]+", "|xb-ca", "xb-ca|", "-ca"},         // a backward range is its ends and the minus
        RegexCase{"[\\]]", "|a]", "a]|", "]"},
        RegexCase{"x.*y", "|x1y2y3", "x1y2y|3", "x1y2y"},       // greedy, backing off to the last y
        RegexCase{"a.*b.*c", "|a1b2c3c", "a1b2c3c|", "a1b2c3c"},
        RegexCase{"\\<in\\>", "|tin in", "tin in|", "in"},
        RegexCase{"in\\>", "|inside", "|inside", nullptr},
        RegexCase{"\\.c", "|abc .c", "abc .c|", ".c"},
        RegexCase{"\\(ab\\)*", "|q", "|q", nullptr},            // "*" after a group is a literal
        RegexCase{"a\\", "|xa\\", "xa\\|", "a\\"}));            // a trailing backslash is itself

// The same syntax found backwards, from the end of the text.
class RegexReverse : public EditorTest, public ::testing::WithParamInterface<RegexCase> {};

TEST_P(RegexReverse, Finds)
{
    const RegexCase& c = GetParam();
    ed_load(c.before);
    curbp->modes |= MDMAGIC;
    ed_keys(std::string("\x12") + c.pattern + "\x1b");
    EXPECT_EQ(ed_show(), c.after) << "pattern " << c.pattern;
    if (c.match) {
        ASSERT_NE(patmatch, nullptr) << "pattern " << c.pattern;
        EXPECT_STREQ(patmatch, c.match) << "pattern " << c.pattern;
    } else {
        EXPECT_EQ(ed_message(), "Not found") << "pattern " << c.pattern;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Syntax, RegexReverse,
    ::testing::Values(
        RegexCase{"^abc", "abc\nxabc|", "|abc\nxabc", "abc"},
        RegexCase{"abc$", "abc\nabcd|", "|abc\nabcd", "abc"},
        RegexCase{"\\<in", "tin in x|", "tin |in x", "in"},
        RegexCase{"in\\>", "in tint|", "|in tint", "in"},
        RegexCase{"b+c", "abbc x|", "a|bbc x", "bbc"},
        RegexCase{"a.*b", "a1b2b x|", "|a1b2b x", "a1b2b"},
        RegexCase{"x[0-9]?y", "x1y xy q|", "x1y |xy q", "xy"},
        RegexCase{"q.c", "q\nc|", "q\nc|", nullptr}));

class RegexTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        curbp->modes |= MDMAGIC;
    }
};

TEST_F(RegexTest, ClassesFollowExactMode)
{
    ed_load("|xB b");
    curbp->modes |= MDMAGIC | MDEXACT;
    ed_keys(keys("^S [a-c] ^["));
    EXPECT_EQ(ed_show(), "xB b|");
    ed_load("|b B");
    ed_keys(keys("^S [^a-c] ^["));
    EXPECT_EQ(ed_show(), "b |B"); // the blank
}

// Word edges look at the whole character on each side: in UTF-8 mode an
// accented letter, a CJK character or a letter with a combining mark is
// one letter; in 8-bit mode each byte is looked at by the editor's tables.
TEST_F(RegexTest, WordEdgesSeeWholeCharacters)
{
    const std::string e = "\xC3\xA9";     // é
    const std::string han = "\xE4\xB8\xAD"; // 中
    const std::string mark = "\xCC\x81";   // a combining acute
    struct Case {
        bool u8;
        std::string pattern, before, after; // forward from the start; "<" in front: backward from the end
    } cases[] = {
        {true, "\\<caf", "|" + e + "caf caf" + e, e + "caf caf|" + e},
        {true, "caf\\>", "|caf" + e + " caf", "caf" + e + " caf|"},
        {true, "\\<" + e, "|x" + e + e + " " + e, "x" + e + e + " " + e + "|"},
        {true, e + "\\>", "|" + e + "a " + e + "!", e + "a " + e + "|!"},
        {true, "\\<" + e + "t" + e + "\\>", "|x" + e + "t" + e + " " + e + "t" + e, "x" + e + "t" + e + " " + e + "t" + e + "|"},
        {true, "\\<" + han, "|x" + han + han + " " + han, "x" + han + han + " " + han + "|"},
        {true, han + "\\>", "|" + han + "a " + han + ".", han + "a " + han + "|."},
        {true, "<\\<" + e, e + " " + e + e + "|", e + " |" + e + e},
        {true, "<" + e + "\\>", e + " " + e + "a|", "|" + e + " " + e + "a"},
        // A mark belongs to the letter before it: no edge inside it.
        {true, "cafe\\>", "|cafe" + mark + " cafe", "cafe" + mark + " cafe|"},
        {true, "\\<x", "|e" + mark + "x x", "e" + mark + "x x|"},
        // 8-bit mode as before: the bytes of "é" are no letters there.
        {false, "\\<caf", "|" + e + "caf caf" + e, e + "caf| caf" + e},
        {false, e + "\\>", "|" + e + "a " + e + "!", "|" + e + "a " + e + "!"},
        {false, "\\<in\\>", "|tin in", "tin in|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.u8 ? "UTF-8 " : "8-bit ") + c.pattern + " in " + c.before);
        ASSERT_EQ(docmd(c.u8 ? "set $utf8 TRUE" : "set $utf8 FALSE"), TRUE);
        ed_load(c.before);
        curbp->modes |= MDMAGIC;
        bool back = c.pattern[0] == '<';
        ed_keys((back ? "\x12" : "\x13") + c.pattern.substr(back ? 1 : 0) + "\x1b");
        EXPECT_EQ(ed_show(), c.after);
    }
    ASSERT_EQ(docmd("set $utf8 FALSE"), TRUE);
}

TEST_F(RegexTest, GroupsForwardAndReverse)
{
    ed_load("|xx abcd yy");
    ed_keys("\x13\\(ab\\)\\(cd\\)\x1b");
    EXPECT_EQ(ed_show(), "xx abcd| yy");
    EXPECT_STREQ(grpmatch[0], "abcd");
    EXPECT_STREQ(grpmatch[1], "ab");
    EXPECT_STREQ(grpmatch[2], "cd");

    ed_load("xx abcd yy|");
    ed_keys(keys("^R ^["));
    EXPECT_EQ(ed_show(), "xx |abcd yy");
    EXPECT_STREQ(grpmatch[1], "ab");
    EXPECT_STREQ(grpmatch[2], "cd");
}

TEST_F(RegexTest, GroupsWithClosuresAndNesting)
{
    ed_load("|key = some value;");
    ed_keys("\x13\\([a-z]+\\) *= *\\(\\([a-z]+\\) *[a-z]*\\);\x1b");
    EXPECT_STREQ(grpmatch[1], "key");
    EXPECT_STREQ(grpmatch[2], "some value");
    EXPECT_STREQ(grpmatch[3], "some");
    ed_load("key = some value;|");
    ed_keys(keys("^R ^["));
    EXPECT_EQ(ed_show(), "|key = some value;");
    EXPECT_STREQ(grpmatch[1], "key");
    EXPECT_STREQ(grpmatch[2], "some value");
    EXPECT_STREQ(grpmatch[3], "some");
}

TEST_F(RegexTest, CompileErrors)
{
    struct Bad {
        const char* pattern;
        const char* message;
    };
    const Bad bad[] = {
        {"\\(\\(\\(\\(\\(\\(\\(\\(\\(\\(a\\)\\)\\)\\)\\)\\)\\)\\)\\)\\)", "Too many groups"},
        {"\\(ab", "Group not ended"},
        {"a[]b", "%No characters in character class"},
        {"a[bc", "%Character class not ended"},
        {"a[bc\\", "%Character class not ended"},
    };
    for (const Bad& b : bad) {
        ed_load("|a(ab");
        ed_keys(std::string("\x13") + b.pattern + "\x1b");
        EXPECT_EQ(ed_message(), b.message) << b.pattern;
        EXPECT_EQ(ed_show(), "|a(ab") << b.pattern;
        EXPECT_EQ(mcpat[0].type, PE_END) << b.pattern;
        EXPECT_EQ(tapcm[0].type, PE_END) << b.pattern;
    }
}

TEST_F(RegexTest, OutOfMemoryWhileCompiling)
{
    ed_load("|abc");
    bytecopy(pat, "a[bc]", NPAT - 1);
    alloc_fail(0, -1);
    int status = mcstr();
    alloc_fail_off();
    EXPECT_EQ(status, FALSE);
    EXPECT_EQ(ed_message(), "%%Out of memory");
    EXPECT_EQ(mcpat[0].type, PE_END);
    EXPECT_EQ(mcstr(), TRUE); // and compiles once memory is back
    EXPECT_EQ(mcpat[1].type, PE_CLASS);
}

TEST_F(RegexTest, NineGroupsAreAllowed)
{
    ed_load("|abcdefghi");
    ed_keys("\x13\\(a\\)\\(b\\)\\(c\\)\\(d\\)\\(e\\)\\(f\\)\\(g\\)\\(h\\)\\(i\\)\x1b");
    EXPECT_EQ(ed_show(), "abcdefghi|");
    EXPECT_STREQ(grpmatch[9], "i");
}

TEST_F(RegexTest, PlainPatternsUseTheFastSearch)
{
    ed_load("|one two");
    ed_keys(keys("^S two ^["));
    EXPECT_FALSE(magical);
    EXPECT_EQ(ed_show(), "one two|");
    ed_load("|one two");
    ed_keys(keys("^S tw. ^["));
    EXPECT_TRUE(magical);
    EXPECT_EQ(mcpat[0].type, PE_SKIPTABLE); // the leading "tw"
    EXPECT_EQ(ed_show(), "one two|");
}

TEST_F(RegexTest, HuntCompilesOnDemand)
{
    ed_load("|a1 a2");
    ed_keys(keys("^S a[0-9] ^["));
    mcclear();
    ed_code(KEY_ALT | 'S');
    EXPECT_EQ(ed_show(), "a1 a2|");
}

TEST_F(RegexTest, ClosuresOnAVeryLongLine)
{
    // Many closures over a long run of matching characters must neither
    // recurse per character nor try every split of the run.
    std::string line(100000, 'a');
    ed_load("|" + line);
    ed_keys(keys("^S a*a*a*a*b ^["));
    EXPECT_EQ(ed_message(), "Not found");
    ed_keys(keys("^S .*a$ ^["));
    EXPECT_EQ(matchlen, 100000);
    EXPECT_EQ(curwp->point_off, 100000);
    ed_keys(keys("^R [^b]* ^["));
    EXPECT_EQ(curwp->point_off, 0);
    EXPECT_EQ(matchlen, 100000);
}

} // namespace
