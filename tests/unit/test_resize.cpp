// Following the terminal's size, and pastes, through the in-memory
// terminal: windows fitted on every screen, the sizes the size commands
// accept, a terminal too small to use, and pasted text at the point and
// in a reply.
#include "harness.h"

#include "display/display.h"
#include "display/keyseq.h"
#include "display/memterm.h"
#include "display/screen.h"
#include "display/term.h"
#include "display/window.h"
#include "macro/cmdline.h"
#include "text/flags.h"
#include "text/records.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// (top row, text rows) of each window of the front screen, and whether
// the current window is among them at the given place.
std::vector<std::pair<int, int>> layout()
{
    std::vector<std::pair<int, int>> v;
    for (Window* wp = wheadp; wp; wp = wp->next)
        v.emplace_back(wp->top_row, wp->rows);
    return v;
}

int current_index()
{
    int i = 0;
    for (Window* wp = wheadp; wp; wp = wp->next, ++i)
        if (wp == curwp)
            return i;
    return -1;
}

class ResizeTest : public EditorTest {};

} // namespace

TEST_F(ResizeTest, WindowsAreFittedBottomUpAndTheCurrentOneStays)
{
    struct Case {
        const char* setup;  // keys before the size change
        int rows, cols;     // the new size, message line included
        std::vector<std::pair<int, int>> want;
        int current;        // index of the current window after
    } cases[] = {
        {"", 12, 60, {{0, 10}}, 0},
        {"", 40, 100, {{0, 38}}, 0},
        {"\0302", 10, 80, {{0, 6}, {7, 1}}, 0},          // the other window gives first
        {"\0302\030o", 10, 80, {{0, 1}, {2, 6}}, 1},     // the same with the lower current
        {"\0302", 40, 80, {{0, 10}, {11, 27}}, 0},       // growth goes to the last window
        {"\0302\030o", 4, 80, {{0, 2}}, 0},              // no room for two: the current one stays
        {"\0302\0302", 5, 80, {{0, 1}, {2, 1}}, 0},      // three windows, room for two
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.setup) + " to " + std::to_string(c.rows));
        ed_stop();
        ed_start();
        ed_keys(std::string("one\rtwo\r") + c.setup);
        memterm_resize(c.rows, c.cols);
        ed_keys("x"); // the change is taken before this key
        EXPECT_EQ(layout(), c.want);
        EXPECT_EQ(current_index(), c.current);
        EXPECT_EQ(term.rows, c.rows - 1);
        EXPECT_EQ(term.cols, c.cols);
        EXPECT_EQ(term.max_rows, c.rows - 1);
        // The message line is the last row and the mode line above it.
        std::string last_mode = ed_row(c.rows - 2);
        EXPECT_NE(last_mode.find(" Pellinorax 4.00 "), std::string::npos) << last_mode;
        EXPECT_LE((int)last_mode.size(), c.cols);
    }
}

TEST_F(ResizeTest, TheSizeCommandsAcceptWhatTheTerminalHolds)
{
    memterm_resize(30, 100);
    ed_keys("x");
    EXPECT_EQ(docmd("set $pagelen 30"), TRUE);
    EXPECT_EQ(docmd("set $pagelen 31"), FALSE);
    EXPECT_EQ(docmd("set $curwidth 100"), TRUE);
    EXPECT_EQ(docmd("set $curwidth 101"), FALSE);
    EXPECT_EQ(docmd("set $pagelen 20"), TRUE);
    // Smaller again: a screen set smaller than the terminal stays so.
    memterm_resize(26, 100);
    ed_keys("y");
    EXPECT_EQ(term.rows, 19);
    EXPECT_EQ(term.max_rows, 25);
}

TEST_F(ResizeTest, EveryScreenIsFitted)
{
    ed_keys("\033x" "find-screen\rsecond\r" "\0302");
    memterm_resize(10, 60);
    ed_keys("x");
    EXPECT_EQ(layout(), (std::vector<std::pair<int, int>>{{0, 6}, {7, 1}}));
    ed_keys("\033x" "find-screen\rMAIN\r");
    EXPECT_EQ(layout(), (std::vector<std::pair<int, int>>{{0, 8}}));
    EXPECT_EQ(term.rows, 9);
    EXPECT_EQ(term.cols, 60);
}

TEST_F(ResizeTest, TooSmallDrawsNothingAndGrowingRestores)
{
    ed_keys("\0302kept");
    auto before = layout();
    memterm_resize(3, 80);
    ed_keys("!");
    EXPECT_NE(tt_silent, 0);
    EXPECT_EQ(layout(), before); // nothing was fitted to the unusable size
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(ed_row(r), "") << r;
    memterm_resize(24, 8);
    ed_keys("?");
    EXPECT_NE(tt_silent, 0);
    memterm_resize(24, 80);
    ed_keys("\033<");
    EXPECT_EQ(tt_silent, 0);
    EXPECT_EQ(layout(), before);
    EXPECT_EQ(ed_row(0), "kept!?");
    EXPECT_EQ(ed_row(11), "kept!?");
}

TEST_F(ResizeTest, MidPromptTheReplyIsDrawnAgainOnTheNewLastRow)
{
    memterm_keys("\033x" "insert-string\rab");
    memterm_resize(12, 60);
    ed_keys("c");
    // What the user saw while the reply was open: on the new last row.
    EXPECT_EQ(ed_prompt(), "String to insert: abc");
}

// A pattern prompt, with the old pattern it offers, is drawn again whole.
TEST_F(ResizeTest, MidPatternPromptThePromptIsDrawnAgainWithTheReply)
{
    ed_load("|xx ab abc");
    memterm_keys("\x13" "ab\x1b"); // a first search sets the old pattern
    memterm_keys("\x13" "ab");
    memterm_resize(12, 60);
    ed_keys("c");
    EXPECT_EQ(ed_prompt(), "Search [ab]<META>: abc");
}

TEST_F(EditorTest, APasteGoesInExactlyAsOneChange)
{
    ed_keys("\030mcmode\r" "\033xset\r$fillcol\r10\r\030mwrap\r");
    paste_text = std::string("if (a) {\r\n\tb;\n  }\n") + '\0' + "word word word word";
    ed_code(KEY_PASTE);
    EXPECT_EQ(ed_show(), "if (a) {\n\tb;\n  }\nword word word word|");
    ed_keys("\037"); // one undo takes all of it
    EXPECT_EQ(ed_show(), "|");

    // Into the middle of a line: the rest of the line follows the paste.
    struct Case {
        const char* before;
        const char* pasted;
        const char* after;
    } cases[] = {
        {"ab|cd\nef", "1\n2\n3", "ab1\n2\n3|cd\nef"},
        {"ab|cd", "\r\n", "ab\n|cd"},
        {"ab|cd", "x", "abx|cd"},
        {"|", "one\ntwo\n", "one\ntwo\n|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pasted);
        ed_load(c.before);
        paste_text = c.pasted;
        ed_code(KEY_PASTE);
        EXPECT_EQ(ed_show(), c.after);
        ed_keys("\037"); // one undo gives the text back as it was
        std::string was = c.before;
        was.erase(was.find('|'), 1);
        EXPECT_EQ(ed_buffer_text("main"), was.empty() ? "" : was + "\n");
    }

    // A VIEW buffer refuses it and keeps its text.
    ed_keys("x\030mview\r");
    ed_code(KEY_PASTE);
    EXPECT_EQ(ed_show(), "x|");
}

TEST_F(EditorTest, APasteInAReplyStopsAtTheFirstLineBreak)
{
    paste_text = "ab\r\ncd";
    memterm_keys("\033x" "insert-string\r");
    memterm_code(KEY_PASTE);
    memterm_code(KEY_UNKNOWN); // a sequence no key is bound to: nothing
    ed_keys("e\033");
    EXPECT_EQ(ed_show(), "abe|");
}
