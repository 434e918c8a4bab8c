// Bindings, prompts, completion, keyboard macros and help in the real
// program on a real terminal type.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pty_harness.h"

namespace {

const std::string quelt = QUELT_BINARY;

::testing::AssertionResult started(PtySession& s)
{
    if (!s.start({quelt}, 24, 80, "xterm"))
        return ::testing::AssertionFailure() << "could not start " << quelt;
    // Keys are sent only after the mode line is drawn, on row 22 of 0 to 23. rfind from position 0
    // matches only at the start of the row.
    if (!s.wait_for([](const PtySession& p) { return p.row(22).rfind("====", 0) == 0; }))
        return ::testing::AssertionFailure() << "no mode line:\n" << s.dump();
    return ::testing::AssertionSuccess();
}

// Works only while no buffer is changed: otherwise ^X^C asks about modified buffers and waits for
// an answer, so wait_exit would fail. A failed ASSERT here returns from this helper only, not from
// the calling test.
void leave_unchanged(PtySession& s)
{
    s.send("\030\003");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    EXPECT_EQ(s.status, 0);
    EXPECT_TRUE(s.modes_restored());
}

TEST(Keys, DescribeKeyShowsTheCommand)
{
    PtySession s;
    ASSERT_TRUE(started(s));
    s.send("\030?\006"); // ^X? ^F
    EXPECT_TRUE(s.wait_text("^F forward-character")) << s.dump();
    leave_unchanged(s);
}

TEST(Keys, BufferListPopsUp)
{
    PtySession s;
    ASSERT_TRUE(started(s));
    s.send("\030\002"); // ^X^B
    // Both texts must be in the same screen, so the heading alone does not pass.
    EXPECT_TRUE(s.wait_for([](const PtySession& p) {
        return p.dump().find("ACTN   Modes        Size Buffer          File") != std::string::npos &&
               p.dump().find(" main") != std::string::npos;
    })) << s.dump();
    leave_unchanged(s);
}

TEST(Keys, NamedCommandWithCompletion)
{
    PtySession s;
    ASSERT_TRUE(started(s));
    s.send("hello");
    ASSERT_TRUE(s.wait_text("hello")) << s.dump();
    // M-X "beginning-of-l" completed with a blank runs the command.
    s.send("\033xbeginning-of-l ");
    // Moving the cursor changes no text, so its position is the sign that the command has run. The
    // ">" typed next then lands before "hello".
    ASSERT_TRUE(s.wait_for([](const PtySession& p) {
        int r, c;
        p.cursor(&r, &c);
        return r == 0 && c == 0;
    })) << s.dump();
    s.send(">");
    EXPECT_TRUE(s.wait_text(">hello")) << s.dump();
    s.send("\030\003");
    ASSERT_TRUE(s.wait_text("Modified buffers exist")) << s.dump();
    s.send("y");
    ASSERT_TRUE(s.wait_exit());
}

TEST(Keys, KeyboardMacroReplaysWithACount)
{
    PtySession s;
    ASSERT_TRUE(started(s));
    s.send("\030(ab\030)"); // record "ab"
    ASSERT_TRUE(s.wait_text("[End macro]")) << s.dump();
    // An octal escape takes at most three digits, so this is ^U and then the character 3.
    // Recording already typed "ab" once; three replays make four, "abababab".
    s.send("\0253\030e"); // ^U 3 ^XE
    EXPECT_TRUE(s.wait_text("abababab")) << s.dump();
    s.send("\030\003");
    ASSERT_TRUE(s.wait_text("Modified buffers exist")) << s.dump();
    s.send("y");
    ASSERT_TRUE(s.wait_exit());
}

TEST(Keys, HelpOpensTheHelpFileInViewMode)
{
    PtySession s;
    ASSERT_TRUE(s.start({quelt}, 24, 80, "xterm"));
    // The copy is made before M-? is sent, so the help file is there when the command needs it.
    std::filesystem::copy_file(QUELT_HELPFILE, s.dir + "/quelt.hlp");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(22).rfind("====", 0) == 0; })) << s.dump();
    s.send("\033?"); // M-?
    ASSERT_TRUE(s.wait_text("quick help")) << s.dump();
    EXPECT_TRUE(s.wait_text("(VIEW)")) << s.dump();
    // The refused key leaves the buffer unchanged, which leave_unchanged relies on.
    s.send("x"); // refused in VIEW mode
    EXPECT_TRUE(s.wait_text("[Key illegal in VIEW mode]")) << s.dump();
    leave_unchanged(s);
}

} // namespace
