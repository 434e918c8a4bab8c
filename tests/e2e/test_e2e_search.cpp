// Searching in the real program: forward and backward searches, a query
// replace answered y, n and !, and an incremental search, checked on the
// screen and by the cursor.
#include <gtest/gtest.h>

#include <string>

#include "pty_harness.h"

namespace {

const std::string quelt = QUELT_BINARY;

bool cursor_at(const PtySession& p, int row, int col)
{
    int r, c;
    p.cursor(&r, &c);
    return r == row && c == col;
}

bool has(const std::string& row, const std::string& text) { return row.find(text) != std::string::npos; }

TEST(Search, ForwardBackwardQueryReplaceAndIncremental)
{
    PtySession s;
    ASSERT_TRUE(s.start({quelt}, 24, 80, "xterm"));
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(22).rfind("====", 0) == 0; })) << s.dump();
    s.send("alpha beta\rgamma beta\rbeta delta");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(2) == "beta delta" && cursor_at(p, 2, 10); }))
        << s.dump();

    // ^S from the top: the point ends after the first "beta".
    s.send("\033<\023beta\033");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return cursor_at(p, 0, 10); })) << s.dump();

    // An empty answer searches for the same pattern again.
    s.send("\023\033");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return cursor_at(p, 1, 10); })) << s.dump();

    // ^R: the point ends at the start of the match.
    s.send("\022beta\033");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return cursor_at(p, 1, 6); })) << s.dump();

    // A failing search leaves the point and says so.
    s.send("\023zeta\033");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return has(p.row(23), "Not found") && cursor_at(p, 1, 6); }))
        << s.dump();

    // Query replace from the top: y, then n, then ! for the rest.
    s.send("\033<\033\022beta\033B\033");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return has(p.row(23), "Replace 'beta' with 'B'?"); }))
        << s.dump();
    EXPECT_EQ(s.row(0), "alpha beta");
    s.send("y");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) {
        return p.row(0) == "alpha B" && has(p.row(23), "Replace 'beta' with 'B'?");
    })) << s.dump();
    s.send("n");
    // The third occurrence is asked about: the second stays as it was.
    s.send("!");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) {
        return has(p.row(23), "2 substitutions") && p.row(2) == "B delta" && cursor_at(p, 2, 1);
    })) << s.dump();
    EXPECT_TRUE(screen_is(s, {"alpha B", "gamma beta", "B delta"}));

    // Incremental search: the point follows each typed character.
    s.send("\033<\030s");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return has(p.row(23), "ISearch: [beta]<META>:"); }))
        << s.dump();
    s.send("g");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return has(p.row(23), "<META>: g"); })) << s.dump();
    s.send("am");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return has(p.row(23), "<META>: gam"); })) << s.dump();
    s.send("\033"); // the terminator ends it where it stands
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return cursor_at(p, 1, 3) && !has(p.row(23), "ISearch"); }))
        << s.dump();

    // A key that is no search key ends the search and then runs: ^E.
    s.send("\030sdel\005");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return cursor_at(p, 2, 7); })) << s.dump();
    EXPECT_TRUE(screen_is(s, {"alpha B", "gamma beta", "B delta"}));

    s.send("\030\003");
    ASSERT_TRUE(s.wait_text("Modified buffers exist")) << s.dump();
    s.send("y");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    EXPECT_EQ(s.status, 0);
    EXPECT_TRUE(s.modes_restored());
}

} // namespace
