// The real program following its terminal's size as a user drags the
// window: shrinking, growing, bursts, and a size change in the middle of
// a prompt, a listing, two windows and two screens.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "pty_harness.h"

namespace {

const std::string quelt = QUELT_BINARY;

bool starts(const std::string& row, const std::string& prefix) { return row.rfind(prefix, 0) == 0; }

// A mode line: "=" runs (current window) or blanks (another, drawn in
// reverse video) around the program's version and the buffer name.
bool modeline(const PtySession& s, int row, const std::string& buffer = "main")
{
    std::string r = s.row(row) + " ";
    return (starts(r, "=") || starts(r, " ")) && r.find(" Pellinorax 4.00 ") != std::string::npos &&
           r.find(" " + buffer + " ") != std::string::npos;
}

::testing::AssertionResult started(PtySession& s, int rows = 24, int cols = 80)
{
    if (!s.start({quelt}, rows, cols, "xterm"))
        return ::testing::AssertionFailure() << "could not start " << quelt;
    if (!s.wait_for([rows](const PtySession& p) { return modeline(p, rows - 2); }))
        return ::testing::AssertionFailure() << "no mode line:\n" << s.dump();
    return ::testing::AssertionSuccess();
}

// Types lines "line 1" to "line n", each ended by a line break.
void type_lines(PtySession& s, int n)
{
    std::string text;
    for (int i = 1; i <= n; ++i)
        text += "line " + std::to_string(i) + "\r";
    s.send(text);
}

void leave(PtySession& s)
{
    s.send("\030\003");
    ASSERT_TRUE(s.wait_text("Modified buffers exist")) << s.dump();
    s.send("y");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    EXPECT_EQ(s.status, 0);
    EXPECT_TRUE(s.modes_restored());
}

TEST(Resize, ShrinkThenGrowKeepsThePointInViewAndTheMessageLineAtTheBottom)
{
    PtySession s;
    ASSERT_TRUE(started(s));
    type_lines(s, 30);
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(10) == "line 30" && starts(p.row(22), "=*"); }))
        << s.dump();

    // Shrunk: 12 rows, the mode line on row 10, the point's line in view.
    s.resize(12, 60);
    ASSERT_TRUE(s.wait_for([](const PtySession& p) {
        int r, c;
        p.cursor(&r, &c);
        return modeline(p, 10) && p.row(11).empty() && r > 0 && r < 10 && p.row(r - 1) == "line 30";
    })) << s.dump();
    EXPECT_LE(s.row(10).size(), 60u);
    // The point's line is framed in the middle, as after any jump.
    EXPECT_TRUE(screen_is(s, {"line 26", "line 27", "line 28", "line 29", "line 30", "", "", "", "", ""}));

    // Grown past the size it started with: every row is used.
    s.resize(30, 100);
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return modeline(p, 28) && p.row(28).size() > 80; })) << s.dump();
    int r, c;
    s.cursor(&r, &c);
    EXPECT_LT(r, 28);
    // The largest size a command accepts followed the terminal.
    s.send("\033x" "change-screen-size\r");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return modeline(p, 28); })) << s.dump();
    s.send("\03329\033x" "change-screen-size\r"); // 29 rows: one fewer
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return modeline(p, 27); })) << s.dump();
    s.send("\03331\033x" "change-screen-size\r");
    EXPECT_TRUE(s.wait_text("Screen size out of range")) << s.dump();
    leave(s);
}

TEST(Resize, ABurstOfSizesEndsAtTheLastOne)
{
    PtySession s;
    ASSERT_TRUE(started(s));
    s.send("burst");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(0) == "burst"; })) << s.dump();
    const int sizes[][2] = {{20, 70}, {10, 40}, {30, 90}, {15, 50}, {18, 64}};
    for (auto& sz : sizes)
        s.resize(sz[0], sz[1]);
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return modeline(p, 16) && p.row(0) == "burst"; })) << s.dump();
    EXPECT_LE(s.row(16).size(), 64u);
    s.send("!");
    EXPECT_TRUE(s.wait_for([](const PtySession& p) { return p.row(0) == "burst!"; })) << s.dump();
    leave(s);
}

TEST(Resize, MidPromptTheReplyIsDrawnAgainAndGoesOn)
{
    PtySession s;
    ASSERT_TRUE(started(s));
    s.send("\030\006"); // ^X^F find-file
    ASSERT_TRUE(s.wait_text("Find file:")) << s.dump();
    s.send("ab");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(23) == "Find file: ab"; })) << s.dump();
    s.resize(15, 70);
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return modeline(p, 13) && p.row(14) == "Find file: ab"; }))
        << s.dump();
    int r, c;
    s.cursor(&r, &c);
    EXPECT_EQ(r, 14);
    EXPECT_EQ(c, 13);
    s.send("cd\r");
    EXPECT_TRUE(s.wait_for([](const PtySession& p) { return modeline(p, 13, "abcd"); })) << s.dump();
    s.send("\030\003");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    EXPECT_TRUE(s.modes_restored());
}

TEST(Resize, MidListingThePageIsDrawnAgainAtTheNewSize)
{
    PtySession s;
    ASSERT_TRUE(started(s));
    s.send("\033x" "describe-variables\r");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) {
        return starts(p.row(0), "$abbell") && p.row(23) == "--- more ---";
    })) << s.dump();
    std::string fourteenth = s.row(13); // the first row of the next page, once it is 13 rows high
    s.resize(15, 80);
    ASSERT_TRUE(s.wait_for([](const PtySession& p) {
        return starts(p.row(0), "$abbell") && p.row(14) == "--- more ---";
    })) << s.dump();
    EXPECT_TRUE(modeline(s, 13)) << s.dump(); // the listing's page is rows 0 to 12
    s.send(" ");
    EXPECT_TRUE(s.wait_for([&fourteenth](const PtySession& p) { return p.row(0) == fourteenth; })) << s.dump();
    s.send("\007");
    s.send("\030\003");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
}

TEST(Resize, TwoWindowsGiveUpRowsBottomUpAndGetThemBack)
{
    PtySession s;
    ASSERT_TRUE(started(s));
    type_lines(s, 5);
    s.send("\0302"); // ^X2: 10 text rows above, 11 below
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return modeline(p, 10) && modeline(p, 22); })) << s.dump();

    struct Step {
        int rows, cols;
        std::vector<int> modelines; // rows of the two mode lines
    } steps[] = {
        {10, 80, {6, 8}},   // the lower window keeps one row, the upper gives the rest
        {5, 80, {1, 3}},    // both at one row
        {24, 80, {1, 22}},  // growth goes to the last window
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.rows);
        s.resize(st.rows, st.cols);
        std::vector<int> rows = st.modelines;
        ASSERT_TRUE(s.wait_for([&rows](const PtySession& p) {
            return modeline(p, rows[0]) && modeline(p, rows[1]) && p.row(rows[1] + 1).empty();
        })) << s.dump();
    }
    // Too few rows for both: the other window goes, the current one stays.
    s.resize(4, 80);
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return modeline(p, 2) && starts(p.row(2), "=*"); }))
        << s.dump();
    s.resize(24, 80);
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return modeline(p, 22); })) << s.dump();
    for (int r = 3; r < 22; ++r)
        EXPECT_FALSE(modeline(s, r)) << s.dump();
    leave(s);
}

TEST(Resize, EveryScreenIsFitted)
{
    PtySession s;
    ASSERT_TRUE(started(s));
    s.send("\033x" "find-screen\rsecond\r");
    ASSERT_TRUE(s.wait_text("[Switched to screen second]")) << s.dump();
    s.send("\0302"); // two windows on this screen
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return modeline(p, 10) && modeline(p, 22); })) << s.dump();
    s.resize(14, 72);
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return modeline(p, 10) && modeline(p, 12); })) << s.dump();
    // The screen in the back was fitted too: one window over all rows.
    s.send("\033x" "find-screen\rMAIN\r");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) {
        return modeline(p, 12) && starts(p.row(12), "==") && p.row(13) == "[Switched to screen MAIN]";
    })) << s.dump();
    EXPECT_TRUE(screen_is(s, {"", "", "", "", "", "", "", "", "", "", "", ""}));
    s.send("\030\003");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
}

TEST(Resize, TooSmallShowsNothingAndGrowingRestoresEverything)
{
    PtySession s;
    ASSERT_TRUE(started(s));
    s.send("kept text");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(0) == "kept text"; })) << s.dump();
    s.resize(3, 80);
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(0).empty() && p.row(1).empty() && p.row(2).empty(); }))
        << s.dump();
    s.send("!"); // typed while nothing shows: still goes in
    s.resize(24, 9);
    s.resize(24, 80);
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(0) == "kept text!" && modeline(p, 22); }))
        << s.dump();
    leave(s);
}

// An interactive shell with job control takes the terminal's foreground,
// so the size signals of a resize meanwhile go to it, not to the editor:
// coming back, the editor still draws at the size the terminal has now.
TEST(Resize, ASizeChangeDuringAnInteractiveShellIsSeenOnReturn)
{
    char tmpl[] = "/tmp/quelt-e2e-ishell-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    DirGuard tmp{tmpl};
    std::string sh = tmp.path + "/ishell";
    std::ofstream(sh) << "#!/bin/sh\nexec /bin/bash --norc --noprofile -i\n";
    ASSERT_EQ(chmod(sh.c_str(), 0755), 0);

    PtySession s;
    ASSERT_TRUE(s.start({quelt}, 24, 80, "xterm", {"SHELL=" + sh, "PS1=ishell-ready$ "}));
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return modeline(p, 22); })) << s.dump();
    s.send("kept");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(0) == "kept"; })) << s.dump();
    s.send("\030C"); // ^XC i-shell
    ASSERT_TRUE(s.wait_text("ishell-ready$")) << s.dump();
    s.resize(30, 100); // grown: the emulator keeps the shell's cursor in range
    s.send("exit\r");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(0) == "kept" && modeline(p, 28); })) << s.dump();
    EXPECT_EQ(s.row(28).size(), 100u) << s.dump();
    s.send("\030\003y");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    EXPECT_TRUE(s.modes_restored());
}

// A size change while a shell command's output waits for its key is drawn
// on the user's screen; the editor's own screen must be drawn whole again
// when it comes back, not left blank.
TEST(Resize, ASizeChangeAtTheEndOfAShellCommandRedrawsTheEditorScreen)
{
    PtySession s;
    s.altscreen = true;
    ASSERT_TRUE(started(s));
    s.send("kept");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(0) == "kept"; })) << s.dump();
    s.send("\030!echo from-the-shell\r");
    ASSERT_TRUE(s.wait_text("[End]")) << s.dump();
    s.resize(30, 100);
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return modeline(p, 28); })) << s.dump();
    s.send(" ");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.alt_shown && p.row(0) == "kept" && modeline(p, 28); }))
        << s.dump();
    leave(s);
}

// A prompt waiting for one key (describe-key, a y or n question) is drawn
// again on the new last row and takes the key.
TEST(Resize, MidOneKeyPromptThePromptIsDrawnAgainAndTakesTheKey)
{
    PtySession s;
    ASSERT_TRUE(started(s));
    s.send("kept");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(0) == "kept"; })) << s.dump();

    s.send("\033x" "describe-key\r");
    ASSERT_TRUE(s.wait_text(": describe-key")) << s.dump();
    s.resize(30, 100);
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return modeline(p, 28) && p.row(29) == ": describe-key"; }))
        << s.dump();
    s.send("\006");
    ASSERT_TRUE(s.wait_text(": describe-key ^F forward-character")) << s.dump();

    s.send("\030\003");
    ASSERT_TRUE(s.wait_text("Modified buffers exist. Leave anyway [y/n]?")) << s.dump();
    s.resize(34, 110);
    ASSERT_TRUE(s.wait_for([](const PtySession& p) {
        return modeline(p, 32) && p.row(33) == "Modified buffers exist. Leave anyway [y/n]?";
    })) << s.dump();
    s.send("y");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    EXPECT_TRUE(s.modes_restored());
}

// The pause after a failed macro waits for a key too: after a size change
// it says so again on the new last row, and the key still ends it.
TEST(Resize, MidMacroFailurePauseThePauseIsDrawnAgainAndTakesTheKey)
{
    PtySession s;
    ASSERT_TRUE(started(s));
    s.send("set"); // a command line lacking its variable
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(0) == "set"; })) << s.dump();
    s.send("\033x" "execute-buffer\rmain\r");
    ASSERT_TRUE(s.wait_text("--- Press any key to Continue ---")) << s.dump();
    s.resize(30, 100);
    ASSERT_TRUE(s.wait_for([](const PtySession& p) {
        return modeline(p, 28) && p.row(29) == "--- Press any key to Continue ---";
    })) << s.dump();
    s.send("x");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(29).empty() && modeline(p, 28); })) << s.dump();
    s.send("\005y"); // the x went to the pause, this y to the text
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(0) == "sety"; })) << s.dump();
    leave(s);
}

} // namespace
