// A short, realistic editing session in the real program: a C function
// typed in CMODE, lines killed and yanked, a region narrowed and widened,
// the file saved.
#include <gtest/gtest.h>

#include <string>

#include "pty_harness.h"

namespace {

const std::string quelt = QUELT_BINARY;

TEST(Editing, CFunctionKillYankNarrowSave)
{
    PtySession s;
    ASSERT_TRUE(s.start({quelt, "prog.c"}, 24, 80, "xterm"));
    ASSERT_TRUE(s.wait_text("[New file]")) << s.dump();

    s.send("\030mCMODE\r");
    ASSERT_TRUE(s.wait_text("(CMODE)")) << s.dump();
    s.send("int main(void)\r{\rreturn 0;\r}");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(3) == "}"; })) << s.dump();
    EXPECT_TRUE(screen_is(s, {"int main(void)", "{", "        return 0;", "}"}));

    // Kill the first line with its line break and yank it before the last.
    s.send("\033<\013\013\033>\020\031");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(2) == "int main(void)"; })) << s.dump();
    EXPECT_TRUE(screen_is(s, {"{", "        return 0;", "int main(void)", "}"}));

    // Narrow to the first two lines, then widen again.
    s.send("\033<\033 \016\016\030<");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(2).empty(); })) << s.dump();
    EXPECT_TRUE(screen_is(s, {"{", "        return 0;", ""}));
    EXPECT_TRUE(s.wait_text("[Buffer is narrowed]")) << s.dump();
    s.send("\030>");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(3) == "}" && p.row(2) == "int main(void)"; }))
        << s.dump();

    s.send("\030\023"); // ^X^S
    ASSERT_TRUE(s.wait_text("[Wrote 4 lines]")) << s.dump();
    s.send("\030\003");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    EXPECT_EQ(s.status, 0);
    EXPECT_TRUE(s.modes_restored());
    EXPECT_EQ(file_bytes(s.dir + "/prog.c"), "{\n\treturn 0;\nint main(void)\n}\n");
}

// The buffer "main" run as a macro narrows itself so that the line being
// run is hidden: the run ends there and the editor goes on.
TEST(Editing, RunningBufferThatHidesItsOwnLine)
{
    PtySession s;
    ASSERT_TRUE(s.start({quelt}, 24, 80, "xterm"));
    s.send("beginning-of-file\rset-mark\rnext-line\rnarrow-to-region\r");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) {
        int r, c;
        p.cursor(&r, &c);
        return p.row(3) == "narrow-to-region" && r == 4;
    })) << s.dump();
    s.send("\033\030"); // M-^X
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(23) == ":"; })) << s.dump();
    s.send("execute-buffer main\r");
    // Narrowed to its first line, which is all the window shows.
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(0) == "beginning-of-file" && p.row(1).empty(); }))
        << s.dump();
    s.send("\030\003y"); // ^X^C, leave the changed buffer unsaved
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    EXPECT_TRUE(s.modes_restored());
}

} // namespace
