/*
 * Checks the character class and case-partner tables, conversion of a character in place, the
 * teaching of new letter pairs, and string reversal. The tables are shared by the whole program,
 * so the fixture rebuilds them with initchars before each test; a test may then alter them without
 * changing what the next one sees.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "text/chartab.h"

namespace {

class CharTab : public ::testing::Test {
protected:
    void SetUp() override { initchars(); }
};

TEST_F(CharTab, InitialClassesAndPartners)
{
    struct Case {
        int c;
        bool lower, upper;
        int up, down;
    } cases[] = {
        {'a', true, false, 'A', 'a'},   {'z', true, false, 'Z', 'z'},   {'A', false, true, 'A', 'a'},
        {'Z', false, true, 'Z', 'z'},   {'5', false, false, '5', '5'},  {'[', false, false, '[', '['},
        {'`', false, false, '`', '`'},  {'{', false, false, '{', '{'},  {'@', false, false, '@', '@'},
        {224, true, false, 192, 224},   {192, false, true, 192, 224},   {247, true, false, 215, 247},
        {253, true, false, 221, 253},   {221, false, true, 221, 253},   {254, false, false, 254, 254},
        {255, false, false, 255, 255},  {222, false, false, 222, 222},  {191, false, false, 191, 191},
        {0, false, false, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.c);
        EXPECT_EQ(is_lower(k.c), k.lower);
        EXPECT_EQ(is_upper(k.c), k.upper);
        EXPECT_EQ(is_letter(k.c), k.lower || k.upper);
        EXPECT_EQ(upperc(k.c), k.up);
        EXPECT_EQ(lowerc(k.c), k.down);
        // The expected swap follows from the row: 247 is lower, so it must give 215; 192 is upper,
        // so 224; 254 is neither and stays 254.
        EXPECT_EQ(chcase(k.c), k.lower ? k.up : k.upper ? k.down : k.c);
    }
}

TEST_F(CharTab, InPlaceConversionReportsChange)
{
    unsigned char c = 'q';
    EXPECT_TRUE(uppercase(&c));
    EXPECT_EQ(c, 'Q');
    // The character is already upper case, so nothing changes and the answer is false, which tells
    // callers whether they have altered the text.
    EXPECT_FALSE(uppercase(&c));
    EXPECT_EQ(c, 'Q');
    EXPECT_TRUE(lowercase(&c));
    EXPECT_EQ(c, 'q');
    EXPECT_FALSE(lowercase(&c));

    unsigned char d = '7';
    EXPECT_FALSE(uppercase(&d));
    EXPECT_FALSE(lowercase(&d));
    EXPECT_EQ(d, '7');
}

TEST_F(CharTab, TaughtPairsChangeOnlyTheirTable)
{
    // The first text names the lower-case letter, the second its partner. Only the lower table
    // learns of it, so '[' has no way back to '{' until setupper supplies one.
    setlower("{", "[");
    EXPECT_TRUE(is_lower('{'));
    EXPECT_EQ(upperc('{'), '[');
    EXPECT_FALSE(is_upper('['));
    EXPECT_EQ(lowerc('['), '[');

    setupper("[", "{");
    EXPECT_TRUE(is_upper('['));
    EXPECT_EQ(lowerc('['), '{');

    // Setting an entry to 0 removes the letter.
    setlower("a", "");
    EXPECT_FALSE(is_lower('a'));
    EXPECT_EQ(upperc('a'), 'a');
    EXPECT_TRUE(is_upper('A')); // the other direction stays

    // An empty first text names no character.
    setlower("", "x");
    EXPECT_FALSE(is_lower(0));

    initchars(); // start-up state again
    EXPECT_FALSE(is_lower('{'));
    EXPECT_TRUE(is_lower('a'));
}

TEST_F(CharTab, StrrevReversesInPlace)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"abc", "cba"}, {"a", "a"}, {"", ""}, {"ab", "ba"}, {"abcd", "dcba"}};
    for (const Case& k : cases) {
        char buf[16];
        std::strcpy(buf, k.in);
        // The result must be the very buffer passed in, since the reversal makes no copy.
        EXPECT_EQ(strrev(buf), buf);
        EXPECT_STREQ(buf, k.out) << k.in;
    }
}

} // namespace
