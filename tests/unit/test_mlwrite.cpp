/*
 * Drives the message-line writers against a terminal held in memory and compares the bottom row of
 * the screen, the text kept in lastmesg and the cursor column in ttcol. The editor's globals are
 * the shared state, so the terminal is installed before mlwrite_init, and a test that needs
 * another width installs it again before it writes. Some tests set discmd or eolexist by hand to
 * reach the silent path and the path without erase, or read the terminal's log to see which
 * operations were sent.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>

#include "display/memterm.h"
#include "display/mlwrite.h"
#include "display/tcap.h"
#include "display/term.h"

namespace {

// A bare terminal: the message line without the rest of the editor.
class MessageLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        memterm_install(6, 20);
        mlwrite_init();
    }

    // Trailing blanks are dropped because the row is padded to the screen width, so a message
    // ending in spaces looks the same as one without them.
    static std::string shown()
    {
        std::string s = memterm_row(memterm.nrows - 1);
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    }
    static int count(const std::string& op)
    {
        int n = 0;
        for (auto& e : memterm.log)
            n += e == op;
        return n;
    }
};

TEST_F(MessageLine, FormatterDirectives)
{
    // The writes are closures so that each runs only after the loop has set up a fresh screen. One
    // expected string serves for row, record and column, which works only while it is printable
    // ASCII and at most 19 long; the longest here has 18 characters.
    struct Case {
        const char* what;
        std::function<void()> write;
        const char* expect;
    } cases[] = {
        {"percent after number", [] { mlwrite("%d%%", 42); }, "42%"},
        {"hex upper case", [] { mlwrite("%x", 255); }, "FF"},
        {"negative hex", [] { mlwrite("%x", -255); }, "-FF"},
        {"octal", [] { mlwrite("%o", 8); }, "10"},
        {"negative decimal", [] { mlwrite("%d", -5); }, "-5"},
        {"most negative int", [] { mlwrite("%d", INT_MIN); }, "-2147483648"},
        {"long", [] { mlwrite("[%D]", 3000000000L); }, "[3000000000]"},
        {"hundredths", [] { mlwrite("%f", 987); }, "9.87"},
        {"small hundredths", [] { mlwrite("%f", 5); }, "0.05"},
        {"string", [] { mlwrite("<%s>", "abc"); }, "<abc>"},
        {"null string", [] { mlwrite("<%s>", (const char*)nullptr); }, "<>"},
        {"unknown directive takes no argument", [] { mlwrite("%q%d", 3); }, "q3"},
        {"lone percent at the end", [] { mlwrite("ab%"); }, "ab"},
        {"error prefix", [] { mlwrite("%%No such file as %s", "x"); }, "%No such file as x"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        memterm_install(6, 20);
        // A remembered position off the screen keeps movecursor from skipping the move as already
        // done.
        ttrow = ttcol = 1000;
        k.write();
        EXPECT_EQ(shown(), k.expect);
        EXPECT_STREQ(lastmesg, k.expect);
        EXPECT_EQ(ttcol, (int)std::strlen(k.expect));
        EXPECT_EQ(mpresf, 1);
    }
}

TEST_F(MessageLine, NewMessageReplacesOldOne)
{
    mlwrite("a long first message");
    mlwrite("short");
    EXPECT_EQ(shown(), "short");
    EXPECT_STREQ(lastmesg, "short");
}

TEST_F(MessageLine, LongMessageStopsBeforeLastColumn)
{
    std::string text(200, 'x');
    // The 'y' lies past the 127 characters kept, so a record holding the tail of the text instead
    // of its head would show it.
    text[150] = 'y';
    mlwrite("%s", text.c_str());
    EXPECT_EQ(shown(), std::string(19, 'x')); // cols - 1: the terminal never wraps
    EXPECT_EQ(std::strlen(lastmesg), 127u);
    EXPECT_EQ(std::string(lastmesg), text.substr(0, 127));
}

TEST_F(MessageLine, ControlBytesAreShownNotSent)
{
    memterm_install(6, 40);
    // The literal is split because \x01b would be read as one hex escape.
    mlwrite("[%s]", "a\x01" "b\x7f\x1b[2J");
    EXPECT_EQ(shown(), "[a^Ab^?^[[2J]");
    EXPECT_STREQ(lastmesg, "[a\x01" "b\x7f\x1b[2J]");
    // Seven printable characters take one column each and three control bytes take two: 7 + 6 =
    // 13.
    EXPECT_EQ(ttcol, 13);
    for (char c : memterm_row(5))
        EXPECT_FALSE((unsigned char)c < 32 || c == 127);

    mlforce("tab\there");
    EXPECT_EQ(shown(), "tab^Ihere");
    EXPECT_STREQ(lastmesg, "tab\there");
}

TEST_F(MessageLine, SilentMessagesAndForcedOnes)
{
    mlwrite("first");
    discmd = 0;
    // The first message set this flag, so it is cleared to show that the hidden one leaves it
    // alone.
    mpresf = 0;
    mlwrite("hidden");
    EXPECT_EQ(shown(), "first");
    EXPECT_EQ(mpresf, 0);
    EXPECT_STREQ(lastmesg, "first");

    mlforce("%%Out of memory"); // verbatim: both percent signs
    EXPECT_EQ(shown(), "%%Out of memory");
    EXPECT_EQ(discmd, 0);
    EXPECT_EQ(mpresf, 1);

    mlerase(); // only moves the cursor while messages are off
    EXPECT_EQ(shown(), "%%Out of memory");
    EXPECT_EQ(mpresf, 1);
    EXPECT_EQ(ttrow, 5);
    EXPECT_EQ(ttcol, 0);

    mlferase();
    EXPECT_EQ(shown(), "");
    EXPECT_EQ(mpresf, 0);
    EXPECT_EQ(discmd, 0);
}

TEST_F(MessageLine, TerminalWithoutEraseClearsWithBlanks)
{
    mlwrite("a long first message");
    eolexist = 0;
    memterm.logging = true;
    mlwrite("hi");
    EXPECT_EQ(shown(), "hi");
    EXPECT_EQ(count("eeol"), 0);
    // The blanks that wipe the old text run past "hi", so the cursor has to be brought back to
    // column 2.
    EXPECT_EQ(ttcol, 2);

    mlerase();
    EXPECT_EQ(shown(), "");
    EXPECT_EQ(count("eeol"), 0);
    EXPECT_EQ(ttrow, 5);
    EXPECT_EQ(ttcol, 0);
    EXPECT_EQ(memterm.col, 0);
}

TEST_F(MessageLine, BackspaceUnrecords)
{
    mlwrite("ab");
    mlout('c');
    ++ttcol;
    EXPECT_STREQ(lastmesg, "abc");
    mlout('\b');
    EXPECT_STREQ(lastmesg, "ab");
    // Empties the record by hand, so the next backspace meets lastptr at the very start and must
    // not step in front of it.
    lastptr = lastmesg;
    *lastptr = '\0';
    mlout('\b'); // nothing left to remove
    EXPECT_STREQ(lastmesg, "");
}

TEST_F(MessageLine, CursorMovesOnlyWhenNeeded)
{
    memterm.logging = true;
    movecursor(2, 3);
    movecursor(2, 3);
    EXPECT_EQ(memterm.log.size(), 1u);
    EXPECT_EQ(memterm.row, 2);
    EXPECT_EQ(memterm.col, 3);
    movecursor(2, 4);
    EXPECT_EQ(memterm.log.size(), 2u);
}

TEST_F(MessageLine, NumberWriters)
{
    struct Case {
        std::function<void()> write;
        const char* expect;
    } cases[] = {
        {[] { mlputi(255, 2); }, "11111111"},
        {[] { mlputi(-31, 16); }, "-1F"},
        {[] { mlputi(0, 10); }, "0"},
        {[] { mlputli(-1234567890123L, 10); }, "-1234567890123"},
        {[] { mlputf(100); }, "1.00"},
        {[] { mlputf(-250); }, "-2.50"},
    };
    for (const Case& k : cases) {
        memterm_install(6, 30);
        ttrow = ttcol = 1000;
        // The number writers print at the cursor and do not seek the message line themselves.
        movecursor(5, 0);
        k.write();
        EXPECT_EQ(shown(), k.expect);
        EXPECT_EQ(ttcol, (int)std::strlen(k.expect));
    }
}

} // namespace

namespace {

// The editor's own newlines move the screen up, so that one report per
// level stays visible; a newline or escape inside an argument does not.
TEST(MessageNewlines, OwnNewlinesScrollArgumentsDoNot)
{
    memterm_install(6, 40);
    mlwrite_init();
    mlforce("first report");
    mlforce("\nsecond report");
    EXPECT_EQ(memterm_row(4).substr(0, 12), "first report");
    EXPECT_EQ(memterm_row(5).substr(0, 13), "second report");
    EXPECT_STREQ(lastmesg, "\nsecond report");

    mlwrite("%s", "a\nb\x1b[2J");
    // The tenth character is the point of the blank: "second report" had a 'p' there, so the old
    // text was erased behind the shorter message.
    EXPECT_EQ(memterm_row(5).substr(0, 10), "a^Jb^[[2J ");
    EXPECT_EQ(memterm_row(4).substr(0, 12), "first report"); // nothing scrolled
}

} // namespace
