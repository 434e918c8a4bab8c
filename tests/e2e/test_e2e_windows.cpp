// Splitting, switching and deleting windows in the real program.
#include <gtest/gtest.h>

#include <string>

#include "pty_harness.h"

namespace {

const std::string quelt = QUELT_BINARY;

bool starts(const std::string& row, const std::string& prefix) { return row.rfind(prefix, 0) == 0; }

TEST(Windows, SplitSwitchAndDelete)
{
    PtySession s;
    ASSERT_TRUE(s.start({quelt}, 24, 80, "xterm"));
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return starts(p.row(22), "===="); })) << s.dump();
    s.send("top");
    s.send("\0302"); // ^X2: 22 text rows become 10 above and 11 below
    // The current window is the upper one: its mode line is drawn with
    // "=", the other's with blanks (xterm has reverse video). The lower
    // mode line is the last row drawn, so wait until it is complete.
    ASSERT_TRUE(s.wait_for([](const PtySession& p) {
        return starts(p.row(10), "=*==") && starts(p.row(22), " *  ") && p.row(22).find("main") != std::string::npos &&
               p.rev_row(22) == std::string(80, 'R');
    })) << s.dump();
    EXPECT_EQ(s.row(0), "top");
    EXPECT_EQ(s.row(11), "top");

    s.send("\030o"); // ^XO: the lower window becomes current
    // The cursor is placed after the mode lines are drawn: wait for it too.
    EXPECT_TRUE(s.wait_for([](const PtySession& p) {
        int r, c;
        p.cursor(&r, &c);
        return starts(p.row(22), "=*==") && !starts(p.row(10), "=*==") && r == 11;
    })) << s.dump();

    s.send("\0300"); // ^X0: delete the current window; the other takes all rows
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return starts(p.row(22), "=*==") && p.row(10).empty(); })) << s.dump();
    EXPECT_EQ(s.row(0), "top");

    s.send("\0301"); // ^X1 with one window: nothing changes
    s.send("\030\003");
    ASSERT_TRUE(s.wait_text("Modified buffers exist")) << s.dump();
    s.send("y");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    EXPECT_EQ(s.status, 0);
    EXPECT_TRUE(s.modes_restored());
}

TEST(Windows, PoorTerminalFillsOtherModeLinesWithDashes)
{
    // A terminal without standout: the other window's mode line is drawn
    // with "-" so it can still be told apart.
    PtySession s;
    std::string dir = compile_terminfo("plain|plain terminal without standout,\n"
                                       "\tam, cols#80, lines#24,\n"
                                       "\tclear=\\E[H\\E[J, cup=\\E[%i%p1%d;%p2%dH, el=\\E[K,\n"
                                       "\tcuu1=\\E[A, bel=^G, cr=\\r, cud1=\\n, ind=\\n,\n");
    DirGuard guard{dir};
    ASSERT_FALSE(dir.empty());
    ASSERT_TRUE(s.start({quelt}, 24, 80, "plain", {"TERMINFO=" + dir}));
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return starts(p.row(22), "===="); })) << s.dump();
    s.send("\0302");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return starts(p.row(22), "----"); })) << s.dump();
    EXPECT_TRUE(starts(s.row(10), "===="));
    s.send("\030\003");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    EXPECT_EQ(s.status, 0);
}

} // namespace
