// The pseudo-terminal harness itself, on a shell script whose output is
// known, so the editor's tests can trust what it reports.
#include <gtest/gtest.h>

#include <string>

#include "pty_harness.h"

namespace {

TEST(PtyHarness, ScreenCursorExitAndModes)
{
    PtySession s;
    // The script stops in read until a line arrives, so the screen and modes can be checked before
    // the typing and again after the exit.
    const char* script = "printf 'plain \\033[7mrev\\033[m\\033[3;5Hx'; read line; "
                         "printf '\\033[2;1H[%s]' \"$line\"; stty -echo -icanon; exit 3";
    ASSERT_TRUE(s.start({"/bin/sh", "-c", script}, 5, 20, "xterm"));
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(2) == "    x"; })) << s.dump();
    EXPECT_EQ(s.row(0), "plain rev");
    // One mark per column of the 20: six plain for "plain ", three reversed for "rev", eleven
    // plain.
    EXPECT_EQ(s.rev_row(0), "......RRR...........");
    int r, c;
    s.cursor(&r, &c);
    // Escape positions count from 1, these from 0: "3;5H" puts the x at row 2, column 4, and
    // leaves the cursor at column 5.
    EXPECT_EQ(r, 2);
    EXPECT_EQ(c, 5);
    EXPECT_TRUE(s.modes_restored()); // nothing changed yet

    s.send("typed\r");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    EXPECT_EQ(s.status, 3);
    EXPECT_EQ(s.row(1), "[typed]");
    EXPECT_FALSE(s.modes_restored()); // the script left its modes behind

    EXPECT_TRUE(screen_is(s, {"plain rev", "[typed]", "    xtyped"})); // echoed
    ::testing::AssertionResult differ = screen_is(s, {"plain rev", "[other]"});
    EXPECT_FALSE(differ);
    EXPECT_NE(std::string(differ.message()).find("! [other]"), std::string::npos) << differ.message();
}

TEST(PtyHarness, PrivateTerminalDescriptions)
{
    // The "@" cancels a capability, so tput smso has nothing to send for this type, while
    // use=xterm supplies the rest.
    std::string dir = compile_terminfo("xterm-plain|test entry,\n\tsmso@, rmso@, use=xterm,\n");
    DirGuard guard{dir};
    ASSERT_FALSE(dir.empty());
    for (const char* type : {"xterm", "xterm-plain"}) {
        SCOPED_TRACE(type);
        PtySession s;
        ASSERT_TRUE(s.start({"/bin/sh", "-c", "tput smso; echo \"$TERM\""}, 5, 20, type, {"TERMINFO=" + dir}));
        ASSERT_TRUE(s.wait_exit()) << s.dump();
        EXPECT_EQ(s.row(0), type);
        // The std::string makes this compare text, not pointers.
        EXPECT_EQ(s.reverse(0, 0), type == std::string("xterm"));
    }
}

} // namespace
