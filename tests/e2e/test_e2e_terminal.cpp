// The editor binary on real terminal types, seen through an emulator.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "pty_harness.h"

namespace {

const std::string quelt = QUELT_BINARY;

// The current window's mode line: "====" and the program's version text.
bool has_modeline(const PtySession& s, int row)
{
    std::string r = s.row(row);
    return r.rfind("====", 0) == 0 && r.find(" 4.00 ") != std::string::npos && r.find(" main ") != std::string::npos;
}

::testing::AssertionResult started(PtySession& s, const std::string& type, int rows = 24, int cols = 80,
                                   const std::vector<std::string>& env = {})
{
    if (!s.start({quelt}, rows, cols, type, env))
        return ::testing::AssertionFailure() << "could not start " << quelt;
    if (!s.wait_for([rows](const PtySession& p) { return has_modeline(p, rows - 2); }))
        return ::testing::AssertionFailure() << "no mode line on row " << rows - 2 << ":\n" << s.dump();
    return ::testing::AssertionSuccess();
}

// Leaves a modified buffer with ^X^C and "y"; expects status 0 and the
// terminal's modes as they were.
void leave(PtySession& s)
{
    s.send("\030\003");
    EXPECT_TRUE(s.wait_text("Modified buffers exist. Leave anyway")) << s.dump();
    s.send("y");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    EXPECT_EQ(s.status, 0);
    EXPECT_TRUE(s.modes_restored());
}

TEST(Terminal, TypeAndLeaveOnEachTerminalType)
{
    struct Case {
        const char* type;
        bool italic; // the entry's standout string selects italics
    } cases[] = {
        {"xterm", false}, {"xterm-256color", false}, {"screen", true},
        {"tmux-256color", false}, {"linux", false}, {"vt100", false},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.type);
        PtySession s;
        ASSERT_TRUE(started(s, t.type));
        // The mode line stands out, over its whole width once it is drawn.
        bool italic = t.italic;
        EXPECT_TRUE(s.wait_for([italic](const PtySession& p) {
            return italic ? p.italic_row(22) == std::string(80, 'I') : p.rev_row(22) == std::string(80, 'R');
        })) << s.dump();
        s.send("hello world");
        // The cursor is placed last: wait for the text, the changed mark
        // and the cursor together.
        EXPECT_TRUE(s.wait_for([](const PtySession& p) {
            int r, c;
            p.cursor(&r, &c);
            return p.row(0) == "hello world" && p.row(22).rfind("=*==", 0) == 0 && r == 0 && c == 11;
        })) << s.dump();
        leave(s);
    }
}

// Poor descriptions: the editor has to do without these strings.
const char* poor_entries = R"(
xterm-noel|xterm without erase to end of line,
	el@, use=xterm,
xterm-noso|xterm without standout,
	smso@, rmso@, use=xterm,
)";

TEST(Terminal, PoorTerminalDescriptions)
{
    std::string dir = compile_terminfo(poor_entries);
    DirGuard guard{dir};
    ASSERT_FALSE(dir.empty());
    std::vector<std::string> env = {"TERMINFO=" + dir};
    {
        SCOPED_TRACE("no erase to end of line");
        PtySession s;
        ASSERT_TRUE(started(s, "xterm-noel", 24, 80, env));
        // Deleting has to blank the tail of the row some other way. Each
        // awaited row can only appear once all the keys sent are done.
        s.send("abcdefgh");
        EXPECT_TRUE(s.wait_for([](const PtySession& p) { return p.row(0) == "abcdefgh"; })) << s.dump();
        s.send("\177\177\177\177\177");
        EXPECT_TRUE(s.wait_for([](const PtySession& p) { return p.row(0) == "abc"; })) << s.dump();
        s.send("\r12345\r9");
        s.wait_for([](const PtySession& p) { return p.row(2) == "9"; });
        EXPECT_TRUE(screen_is(s, {"abc", "12345", "9", ""}));
        leave(s);
    }
    {
        SCOPED_TRACE("no standout");
        PtySession s;
        ASSERT_TRUE(started(s, "xterm-noso", 24, 80, env));
        EXPECT_EQ(s.rev_row(22), std::string(80, '.'));
        s.send("x");
        EXPECT_TRUE(s.wait_for([](const PtySession& p) { return p.row(0) == "x"; })) << s.dump();
        leave(s);
    }
}

TEST(Terminal, CursorKeysInBothForms)
{
    PtySession s;
    ASSERT_TRUE(started(s, "xterm"));
    s.send("one\rtwo\rthree");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(2) == "three"; })) << s.dump();
    struct Case {
        const char* keys;
        int row, col;
    } cases[] = {
        {"\033OA", 1, 3},    // up, application form
        {"\033[A", 0, 3},    // up, normal form
        {"\033[B", 1, 3},    // down
        {"\033OD\033[D", 1, 1}, // left twice
        {"\033[C", 1, 2},    // right
        {"\033[H", 0, 0},    // home: beginning of the file
        {"\033[F", 3, 0},    // end: after the last line
        {"\033[1~", 0, 0},
        {"\033[4~", 3, 0},
        {"\033[1;5D", 2, 0}, // control-left: previous word
        {"\033[1;5D", 1, 0},
        {"\033[1;5C", 2, 0}, // control-right: next word
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.keys)));
        s.send(c.keys);
        EXPECT_TRUE(s.wait_for([&c](const PtySession& p) {
            int r, col;
            p.cursor(&r, &col);
            return r == c.row && col == c.col;
        })) << s.dump();
    }
    // None of the keys left bytes in the text.
    EXPECT_TRUE(screen_is(s, {"one", "two", "three", ""}));
    leave(s);
}

TEST(Terminal, FlowControlKeysReachTheEditor)
{
    PtySession s;
    ASSERT_TRUE(started(s, "xterm"));
    s.send("a\021\023b\021\021c"); // ^Q quotes the next key
    EXPECT_TRUE(s.wait_for([](const PtySession& p) { return p.row(0) == "a^Sb^Qc"; })) << s.dump();
    leave(s);
}

TEST(Terminal, TallAndWideTerminal)
{
    PtySession s;
    ASSERT_TRUE(started(s, "xterm", 150, 200));
    EXPECT_TRUE(s.wait_for([](const PtySession& p) { return p.rev_row(148) == std::string(200, 'R'); })) << s.dump();
    s.send("tall");
    EXPECT_TRUE(s.wait_for([](const PtySession& p) { return p.row(0) == "tall"; })) << s.dump();
    leave(s);
}

TEST(Terminal, StartUpFailures)
{
    struct Case {
        const char* type;
        int rows, cols;
        const char* text;
    } cases[] = {
        {"nosuchterm", 24, 80, "Unknown terminal type nosuchterm!"},
        {"xterm", 3, 80, "Screen size is too small!"},
        {"xterm", 24, 2, "Screen size is too small!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PtySession s;
        ASSERT_TRUE(s.start({quelt}, c.rows, c.cols, c.type));
        ASSERT_TRUE(s.wait_exit()) << s.dump();
        EXPECT_EQ(s.status, 1);
        // The message may wrap on a narrow screen: compare without blanks.
        auto squeeze = [](std::string t) {
            std::erase(t, ' ');
            return t;
        };
        std::string all;
        for (int r = 0; r < s.rows; ++r)
            all += squeeze(s.row(r));
        EXPECT_NE(all.find(squeeze(c.text)), std::string::npos) << s.dump();
        EXPECT_TRUE(s.modes_restored());
    }
}

// Rows that move sideways go out as character deletions and insertions
// where the entry has them (xterm: DC, IC; one with insert mode only; one
// with neither): the screen ends the same on all.
const char* shift_entries = R"(
xterm-imonly|xterm inserting in insert mode only,
	ich@, ich1@, use=xterm,
xterm-noshift|xterm without character insertion or deletion,
	dch@, dch1@, ich@, ich1@, smir@, rmir@, use=xterm,
)";

TEST(Terminal, SidewaysRowsLookTheSameWithOrWithoutShifting)
{
    std::string dir = compile_terminfo(shift_entries);
    DirGuard guard{dir};
    ASSERT_FALSE(dir.empty());
    std::vector<std::string> env = {"TERMINFO=" + dir};
    std::vector<std::string> l;
    for (int i = 0; i < 3; ++i) {
        std::string t = "row" + std::to_string(i) + " ";
        while (t.size() < 60)
            t += (char)('a' + (t.size() * 7 + (std::size_t)i) % 23); // no "x"
        l.push_back(t);
    }
    auto cursor_at = [](int row, int col) {
        return [row, col](const PtySession& p) {
            int r, c;
            p.cursor(&r, &c);
            return r == row && c == col;
        };
    };
    std::string first = (l[0] + std::string(25, 'x')).substr(0, 79) + "$";
    std::string second = l[1].substr(0, 10) + "QQ" + l[1].substr(12);
    for (const char* type : {"xterm", "xterm-imonly", "xterm-noshift"}) {
        SCOPED_TRACE(type);
        PtySession s;
        ASSERT_TRUE(started(s, type, 24, 80, env));
        s.send(l[0] + "\r" + l[1] + "\r" + l[2] + "\033<\005");
        ASSERT_TRUE(s.wait_for(cursor_at(0, 60))) << s.dump();
        // Past the right edge every row scrolls a column per key: each key
        // is drawn before the next is sent.
        for (int k = 1; k <= 25; ++k) {
            s.send("x");
            std::string tail(std::size_t(k), 'x');
            ASSERT_TRUE(s.wait_for([&](const PtySession& p) {
                std::string r = p.row(0);
                return r.size() > tail.size() && r.compare(r.size() - tail.size(), tail.size(), tail) == 0 &&
                       r[r.size() - tail.size() - 1] != 'x';
            })) << k << "\n" << s.dump();
        }
        // Back at the line start the rows come back; then a mid-row
        // insertion and deletion.
        s.send("\016\001");
        ASSERT_TRUE(s.wait_for(cursor_at(1, 0))) << s.dump();
        s.send("\006\006\006\006\006\006\006\006\006\006");
        ASSERT_TRUE(s.wait_for(cursor_at(1, 10))) << s.dump();
        s.send("Q");
        ASSERT_TRUE(s.wait_for(cursor_at(1, 11))) << s.dump();
        s.send("Q");
        ASSERT_TRUE(s.wait_for(cursor_at(1, 12))) << s.dump();
        s.send("\004");
        ASSERT_TRUE(s.wait_for([&](const PtySession& p) { return p.row(1).size() == 61; })) << s.dump();
        s.send("\004\033<");
        EXPECT_TRUE(s.wait_for([&](const PtySession& p) {
            int r, c;
            p.cursor(&r, &c);
            return r == 0 && c == 0 && p.row(0) == first && p.row(1) == second && p.row(2) == l[2];
        })) << s.dump();
        EXPECT_TRUE(screen_is(s, {first, second, l[2], ""}));
        leave(s);
    }
}

TEST(Terminal, HangUpEndsTheEditor)
{
    // With the hang-up signal ignored the editor can only notice by its reads.
    for (const char* trap : {"", "trap '' HUP; "}) {
        SCOPED_TRACE(trap);
        PtySession s;
        ASSERT_TRUE(s.start({"/bin/sh", "-c", std::string(trap) + "exec '" + quelt + "'"}, 24, 80, "xterm"));
        ASSERT_TRUE(s.wait_for([](const PtySession& p) { return has_modeline(p, 22); })) << s.dump();
        s.send("unsaved");
        ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(0) == "unsaved"; })) << s.dump();
        close(s.master);
        s.master = -1;
        close(s.slave);
        s.slave = -1;
        EXPECT_TRUE(s.wait_exit());
    }
}

} // namespace
