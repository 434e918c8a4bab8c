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
        {true, "\\<" + e + "t" + e + "\\>", "|x" + e + "t" + e + " " + e + "t" + e,
         "x" + e + "t" + e + " " + e + "t" + e + "|"},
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

// Named classes inside brackets: in 8-bit mode by the editor's letter
// tables (so a byte of a UTF-8 letter may be a letter), in UTF-8 mode by
// whole characters. Outside EXACT mode letters match either case.
TEST_F(RegexTest, NamedClassesInBrackets)
{
    const std::string e = "\xC3\xA9", E = "\xC3\x89"; // é É
    const std::string han = "\xE4\xB8\xAD\xE6\x96\x87"; // 中文
    struct Case {
        bool u8, exact;
        std::string pattern, before, after;
    } cases[] = {
        {false, false, "[[:digit:]]+", "|ab123c", "ab123|c"},
        {false, false, "[[:alpha:]]+", "|12abC3", "12abC|3"},
        {false, false, "[[:alpha:]]+", "|1\xE9t\xE9 2", "1\xE9t\xE9| 2"}, // Latin-1 letters
        {false, false, "[[:alpha:]]+", "|caf" + e, "caf\xC3|\xA9"},        // the second byte is none
        {false, false, "[[:space:]]", "|ab\tc", "ab\t|c"},
        {false, false, "[^[:space:]]+", "|  ab c", "  ab| c"},
        {false, true, "[[:upper:]]", "|abCd", "abC|d"},
        {false, false, "[[:upper:]]", "|abCd", "a|bCd"},
        {false, true, "[[:lower:]]+", "|ABcdE", "ABcd|E"},
        {false, false, "[[:alnum:]_]+", "|-a_1-", "-a_1|-"},
        {false, false, "[[:punct:]]+", "|ab.,;c", "ab.,;|c"},
        {false, false, "[[:xdigit:]]+", "|xyzBEEFg", "xyzBEEF|g"},
        {false, false, "[[:blank:]]", "|a\tb", "a\t|b"},
        {false, false, "x[[:digit:][:space:]]y", "|xay x y", "xay x y|"},
        {false, false, "[a[:digit:]]+", "|zz1a2b", "zz1a2|b"},
        {false, false, "[[:]+", "|a:[b", "a:[|b"}, // no name: two members as before
        {true, false, "[[:alpha:]]+", "|1caf" + e + "2", "1caf" + e + "|2"},
        {true, false, "[[:alpha:]]+", "|1" + han + "2", "1" + han + "|2"},
        {true, true, "[[:upper:]]+", "|" + e + E + "Xa", e + E + "X|a"},
        {true, false, "[[:upper:]]", "|1" + e, "1" + e + "|"},
        {true, false, "[^[:alpha:]]", "|" + e + "x1", e + "x1|"},
        {true, false, "[[:space:]]", "|a\xE3\x80\x80" "b", "a\xE3\x80\x80|b"}, // the ideographic space
        {true, false, "[[:digit:]" + e + "]+", "|x" + e + "1" + e + "y", "x" + e + "1" + e + "|y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.u8 ? "UTF-8 " : "8-bit ") + c.pattern + " in " + c.before);
        ASSERT_EQ(docmd(c.u8 ? "set $utf8 TRUE" : "set $utf8 FALSE"), TRUE);
        ed_load(c.before);
        curbp->modes |= MDMAGIC;
        if (c.exact)
            curbp->modes |= MDEXACT;
        else
            curbp->modes &= ~MDEXACT;
        ed_keys("\x13" + c.pattern + "\x1b");
        EXPECT_EQ(ed_show(), c.after);
    }
    // A bad name is refused in UTF-8 mode too.
    ed_load("|a");
    ed_keys("\x13[[:letter:]]\x1b");
    EXPECT_EQ(ed_message(), "%No such character class");
    EXPECT_EQ(mcpat[0].type, PE_END);
    ASSERT_EQ(docmd("set $utf8 FALSE"), TRUE);
}

// In UTF-8 mode no match starts or ends inside a character, though the
// scan goes byte by byte: a negated class never takes half of one.
TEST_F(RegexTest, NoMatchInsideAUtf8Character)
{
    const std::string e = "\xC3\xA9";                   // é
    const std::string han = "\xE4\xB8\xAD";             // 中
    struct Case {
        std::string keys, before, after;
    } cases[] = {
        {"\x13[^a-z" + e + "]", "|" + e + "x1", e + "x1|"},
        {"\x13[^a-z" + han + "]", "|" + han + "x1", han + "x1|"},
        {"\x12[^a-z" + e + "]", "1" + e + "x|", "|1" + e + "x"},
        {"\x13[^a-z]", "|x" + e, "x" + e + "|"}, // the whole character is the match
    };
    ASSERT_EQ(docmd("set $utf8 TRUE"), TRUE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys + " in " + c.before);
        ed_load(c.before);
        curbp->modes |= MDMAGIC;
        ed_keys(c.keys + "\x1b");
        EXPECT_EQ(ed_show(), c.after);
    }
    ASSERT_EQ(docmd("set $utf8 FALSE"), TRUE);
}

// A pattern compiled in one text mode is compiled again for the other when
// the mode changes: a class holds different things in each.
TEST_F(RegexTest, ModeChangeCompilesThePatternAgain)
{
    const std::string e = "\xC3\xA9"; // é
    ed_load("|x" + e + "b");
    ed_keys("\x13[b" + e + "]\x1b"); // 8-bit: the bytes of é are members
    EXPECT_EQ(ed_show(), "x\xC3|\xA9" "b");
    ASSERT_EQ(docmd("set $utf8 TRUE"), TRUE);
    ed_load("|x" + e + "b");
    ed_code(KEY_ALT | 'S'); // hunt: é is one member now
    EXPECT_EQ(ed_show(), "x" + e + "|b");
    ASSERT_EQ(docmd("set $utf8 FALSE"), TRUE);
    ed_load("|x" + e + "b");
    ed_code(KEY_ALT | 'S');
    EXPECT_EQ(ed_show(), "x\xC3|\xA9" "b");

    // A plain pattern's fast-search tables too: É finds é only as a character.
    curbp->modes &= ~MDMAGIC;
    ed_load("|ab" + e + "c");
    ed_keys("\x13\xC3\x89\x1b");
    EXPECT_EQ(ed_show(), "|ab" + e + "c");
    ASSERT_EQ(docmd("set $utf8 TRUE"), TRUE);
    ed_code(KEY_ALT | 'S');
    EXPECT_EQ(ed_show(), "ab" + e + "|c");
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
        {"[[:foo:]]", "%No such character class"},
        {"[[:Alpha:]]", "%No such character class"},
        {"[[:alpha]", "%Character class name not ended"},
        {"[x[:digit]]", "%Character class name not ended"},
        {"[[:alpha:]", "%Character class not ended"},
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
