// Mouse keys through the real edit loop: placing the point, dragging mode
// lines and text, right-button regions, screens made, moved, resized and
// deleted from the corners and the message line.
#include "harness.h"
#include "keys.h"

#include <string>
#include <vector>

#include "display/input.h"
#include "command/loop.h"
#include "display/display.h"
#include "display/memterm.h"
#include "command/mouse.h"
#include "display/screen.h"
#include "display/term.h"
#include "display/window.h"
#include "text/kill.h"
#include "text/records.h"

namespace {

// Queues one mouse key in its escaped form: 0, flag byte, column, row,
// character.
void queue_mouse(int c, int x, int y, int flags = 0)
{
    memterm_code(0);
    memterm_code((KEY_MOUSE >> 8) | flags);
    memterm_code(x);
    memterm_code(y);
    memterm_code(c);
}

// One mouse key, run by the edit loop.
void mouse(int c, int x, int y, int flags = 0)
{
    queue_mouse(c, x, y, flags);
    ed_keys("");
}

void click(int c_down, int c_up, int x, int y)
{
    mouse(c_down, x, y);
    mouse(c_up, x, y);
}

std::string numbered(int count, int width = 60)
{
    std::string text;
    for (int i = 1; i <= count; ++i) {
        std::string line = "line " + std::to_string(i);
        line.resize((std::size_t)width, '.');
        text += (i > 1 ? "\n" : "") + line;
    }
    return text;
}

int screen_count()
{
    int n = 0;
    for (Screen* sp = first_screen; sp; sp = sp->next)
        ++n;
    return n;
}

class MouseTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        mouse_init();
    }
    void split() { ed_keys(keys("^X2")); } // upper rows 0-9, mode line 10; lower 11-21, 22
};

TEST_F(MouseTest, WindowAndLineUnderARow)
{
    ed_load("a\nb\nc");
    Window* only = curwp;
    EXPECT_EQ(mouseline(only, 0), ed_line(1));
    EXPECT_EQ(mouseline(only, 2), ed_line(3));
    EXPECT_EQ(mouseline(only, 3), curbp->header); // just after the last line
    EXPECT_EQ(mouseline(only, 4), nullptr);
    EXPECT_EQ(mouseline(only, 22), nullptr); // its mode line

    ed_load(numbered(40));
    split();
    Window* upper = wheadp;
    Window* lower = wheadp->next;
    struct {
        int row;
        Window* wp;
    } rows[] = {{-1, nullptr}, {0, upper}, {10, upper}, {11, lower}, {22, lower}, {23, nullptr}};
    for (auto& r : rows)
        EXPECT_EQ(mousewindow(r.row), r.wp) << "row " << r.row;
    EXPECT_TRUE(ismodeline(upper, 10));
    EXPECT_FALSE(ismodeline(lower, 10));
    EXPECT_FALSE(ismodeline(nullptr, 10));
    EXPECT_EQ(mouseline(upper, 10), nullptr);

    modeflag = FALSE; // the mode-line row shows text then
    EXPECT_FALSE(ismodeline(upper, 10));
    ASSERT_EQ(upper->top_line, ed_line(1));
    EXPECT_EQ(mouseline(upper, 10), ed_line(11));
    modeflag = TRUE;
}

TEST_F(MouseTest, OffsetUnderAColumn)
{
    ed_load("a\tb\x01" "c");
    Line* lp = ed_line(1);
    struct {
        int tabs, first_col, col, off;
    } cases[] = {
        {8, 0, 0, 0}, {8, 0, 1, 1}, {8, 0, 7, 1}, {8, 0, 8, 2}, {8, 0, 9, 3},
        {8, 0, 10, 3}, {8, 0, 11, 4}, {8, 0, 12, 5}, {8, 0, 100, 5},
        {8, 8, 0, 2},                // the window is scrolled sideways
        {0, 0, 2, 1}, {0, 0, 3, 2}, // no tab stops: a tab is shown as ^I
        {4, 0, 3, 1}, {4, 0, 4, 2},
    };
    for (auto& c : cases) {
        tabsize = c.tabs;
        curwp->first_col = c.first_col;
        EXPECT_EQ(mouseoffset(curwp, lp, c.col), c.off)
            << "tabsize " << c.tabs << " first_col " << c.first_col << " col " << c.col;
    }
    curwp->first_col = 0;
    EXPECT_EQ(mouseoffset(curwp, curbp->header, 5), 0);
}

TEST_F(MouseTest, LeftClickPlacesThePointAndNothingMore)
{
    ed_load(numbered(30));
    Line* top = curwp->top_line;
    click('a', 'b', 3, 2);
    EXPECT_EQ(curwp->point_line, ed_line(3));
    EXPECT_EQ(curwp->point_off, 3);
    EXPECT_EQ(curwp->top_line, top);
    EXPECT_EQ(movemu(FALSE, 1), FALSE); // released where it was pressed

    // Below the last line the point goes to the end; below the window
    // nothing moves.
    ed_load("a\nb");
    mouse('a', 5, 2);
    EXPECT_EQ(curwp->point_line, curbp->header);
    mouse('a', 5, 23);
    EXPECT_EQ(curwp->point_line, curbp->header);
}

TEST_F(MouseTest, ClickOnATabPlacesThePointOnIt)
{
    ed_load("x\ty");
    for (int col = 1; col <= 7; ++col) {
        mouse('a', col, 0);
        EXPECT_EQ(curwp->point_off, 1) << "column " << col;
    }
    mouse('a', 8, 0);
    EXPECT_EQ(curwp->point_off, 2);
}

TEST_F(MouseTest, ClickInAnotherWindowSelectsIt)
{
    ed_load(numbered(40));
    split();
    Window* lower = wheadp->next;
    ASSERT_NE(curwp, lower);
    mouse('a', 2, 13);
    EXPECT_EQ(curwp, lower);
    EXPECT_EQ(curbp, lower->buffer);
    EXPECT_EQ(curwp->point_line, lower->top_line->next->next);
    EXPECT_EQ(curwp->point_off, 2);
}

TEST_F(MouseTest, DraggingAModeLineResizesWindows)
{
    ed_load(numbered(40));
    split();
    Window* upper = wheadp;
    Window* lower = wheadp->next;
    mouse('a', 5, 10);
    mouse('b', 5, 8); // two rows up
    EXPECT_EQ(upper->rows, 8);
    EXPECT_EQ(lower->top_row, 9);
    EXPECT_EQ(lower->rows, 13);

    mouse('a', 5, 8);
    mouse('b', 5, 11); // three rows down, into the lower window
    EXPECT_EQ(upper->rows, 11);
    EXPECT_EQ(lower->top_row, 12);
    EXPECT_EQ(lower->rows, 10);

    // The last window's mode line stays where it is.
    mouse('a', 5, 22);
    mouse('b', 5, 20);
    EXPECT_EQ(upper->rows, 11);
    EXPECT_EQ(lower->rows, 10);
    EXPECT_EQ(lower->top_row + lower->rows, 22);
}

TEST_F(MouseTest, SidewaysModeLineDragScrollsTheWindow)
{
    ed_load(numbered(40));
    curwp->point_off = 50; // far enough right to stay in view
    split();
    Window* upper = wheadp;
    mouse('a', 10, 10);
    mouse('b', 4, 10);
    EXPECT_EQ(upper->first_col, 6);
    EXPECT_EQ(upper->rows, 10);
    mouse('a', 4, 10);
    mouse('b', 30, 10); // never below column 0
    EXPECT_EQ(upper->first_col, 0);
}

TEST_F(MouseTest, DraggingTextScrollsTheWindow)
{
    struct {
        int diag;
        int first_col;
    } cases[] = {{FALSE, 0}, {TRUE, 6}};
    for (auto& c : cases) {
        ed_load(numbered(100));
        diagflag = c.diag;
        mouse('a', 10, 10);
        mouse('b', 4, 7); // three rows up and six columns left
        EXPECT_EQ(curwp->top_line, ed_line(4)) << "diagflag " << c.diag;
        EXPECT_EQ(curwp->first_col, c.first_col) << "diagflag " << c.diag;
        curwp->first_col = 0;
    }

    // Into another window: nothing.
    ed_load(numbered(100));
    split();
    Line* top = wheadp->top_line;
    mouse('a', 1, 3);
    mouse('b', 1, 14);
    EXPECT_EQ(wheadp->top_line, top);
}

TEST_F(MouseTest, RightPressAtTheCornerMakesAScreen)
{
    ed_load("one\ntwo|");
    mouse('e', 0, 0);
    EXPECT_STREQ(first_screen->name, "SCREEN0");
    EXPECT_EQ(ed_message(), "[Switched to screen SCREEN0]");
    EXPECT_EQ(curbp->name, std::string("main"));
    EXPECT_EQ(curwp->point_line, ed_line(2));
    EXPECT_EQ(curwp->point_off, 3);

    // Names in use are skipped.
    init_screen("SCREEN2", curbp);
    mouse_scount = 1;
    mouse('e', 0, 0);
    EXPECT_STREQ(first_screen->name, "SCREEN1");
    mouse('e', 0, 0);
    EXPECT_STREQ(first_screen->name, "SCREEN3");
    EXPECT_EQ(screen_count(), 5);
}

TEST_F(MouseTest, RightClickOnTheMessageLineDeletesTheScreenOrLeaves)
{
    mouse('e', 0, 0);
    ASSERT_EQ(screen_count(), 2);
    mouse('e', 5, 23);
    mouse('f', 5, 5); // released elsewhere: nothing
    EXPECT_EQ(screen_count(), 2);

    click('e', 'f', 5, 23);
    EXPECT_EQ(screen_count(), 1);
    EXPECT_STREQ(first_screen->name, "MAIN");
    EXPECT_FALSE(eexitflag);

    click('e', 'f', 5, 23);
    EXPECT_TRUE(eexitflag);
}

TEST_F(MouseTest, RightClickOnAModeLineDeletesThatWindow)
{
    ed_load(numbered(40));
    split();
    Window* lower = wheadp->next;
    click('e', 'f', 5, 10); // the upper window's mode line
    EXPECT_EQ(wheadp, lower);
    EXPECT_EQ(lower->next, nullptr);
    EXPECT_EQ(curwp, lower);
    EXPECT_EQ(lower->top_row, 0);

    // The only window stays.
    click('e', 'f', 5, 22);
    EXPECT_EQ(wheadp, lower);
    EXPECT_EQ(ed_message(), "Can not delete this window");
}

TEST_F(MouseTest, RightButtonCopiesKillsAndYanks)
{
    ed_load("x\nhello world\nend");
    mouse('e', 0, 1);
    EXPECT_EQ(curwp->mark_line[0], ed_line(2));
    EXPECT_EQ(curwp->mark_line[hilite], ed_line(2));
    EXPECT_EQ(curwp->mark_line[hilite + 1], nullptr);

    mouse('f', 5, 1); // a drag copies
    EXPECT_EQ(curwp->point_off, 5);
    EXPECT_STREQ(getkill(), "hello");
    EXPECT_EQ(ed_show(), "x\nhello| world\nend");

    // Pressed again where released, right after the copy: the kill goes
    // into a kill buffer of its own.
    mouse('e', 0, 1);
    queue_mouse('f', 5, 1);
    queue_mouse('e', 5, 1);
    ed_keys("");
    EXPECT_EQ(ed_show(), "x\n| world\nend");
    EXPECT_STREQ(getkill(), "hello");
    mouse('f', 5, 1); // the third event at one place ends the gesture
    EXPECT_EQ(nclicks, 0);
    EXPECT_EQ(ed_show(), "x\n| world\nend");

    click('e', 'f', 0, 2); // a click yanks
    EXPECT_EQ(ed_show(), "x\n world\nhello|end");
}

TEST_F(MouseTest, PointerMotionMovesTheHighlightEnd)
{
    ed_load("x\nhello world\nend");
    mouse('e', 0, 1);
    struct {
        int flags, x, off;
    } moves[] = {{0, 4, 4}, {KEY_CTRL >> 8, 6, 6}, {KEY_SHIFT >> 8, 2, 2}, {(KEY_SHIFT | KEY_CTRL) >> 8, 9, 9}};
    for (auto& m : moves) {
        mouse('m', m.x, 1, m.flags);
        EXPECT_EQ(curwp->mark_line[hilite + 1], ed_line(2)) << "flags " << m.flags;
        EXPECT_EQ(curwp->mark_off[hilite + 1], m.off) << "flags " << m.flags;
    }
    EXPECT_EQ(curwp->point_off, 0); // the point stays at the press

    // Not during a left-button gesture.
    mouse('a', 0, 2);
    mouse('m', 3, 2);
    EXPECT_EQ(curwp->mark_line[hilite + 1], ed_line(2));
    EXPECT_EQ(curwp->mark_off[hilite + 1], 9);
}

TEST_F(MouseTest, PointerMotionStaysInThePressedWindow)
{
    ed_load(numbered(40));
    split();
    mouse('e', 0, 2);
    lastmcmd = 2;
    xpos = 3;
    ypos = 14;
    EXPECT_EQ(mmove(FALSE, 1), FALSE);
    EXPECT_EQ(curwp->mark_line[hilite + 1], nullptr);

    // A press on a mode line starts no highlight.
    lastypos = 10;
    ypos = 5;
    EXPECT_EQ(mmove(FALSE, 1), FALSE);
    EXPECT_EQ(curwp->mark_line[hilite + 1], nullptr);
}

TEST_F(MouseTest, ScreenResizedToThePointer)
{
    mouse('1', 59, 19);
    EXPECT_EQ(term.cols, 60);
    EXPECT_EQ(term.rows, 19);
    EXPECT_EQ(curwp->top_row + curwp->rows, 18);

    // Dragged from the last column of the message line.
    mouse('a', 59, 19);
    mouse('b', 49, 15);
    EXPECT_EQ(term.cols, 50);
    EXPECT_EQ(term.rows, 15);
}

TEST_F(MouseTest, DragFromTheTopLeftCornerMovesTheScreen)
{
    newsize(TRUE, 12);
    newwidth(TRUE, 60);
    mouse('a', 0, 0);
    mouse('b', 2, 3);
    EXPECT_EQ(term.row_origin, 3);
    EXPECT_EQ(term.col_origin, 2);

    // The pointer is counted from the new origin.
    ed_load(numbered(20));
    mouse('a', 2 + 4, 3 + 1);
    EXPECT_EQ(curwp->point_line, ed_line(2));
    EXPECT_EQ(curwp->point_off, 4);
}

TEST_F(MouseTest, PressOnAnotherScreenSelectsIt)
{
    newsize(TRUE, 12);
    Screen* other = init_screen("LOWER", curbp);
    ASSERT_NE(other, nullptr);
    other->row_origin = 12;
    mouse('a', 2, 2);
    mouse('a', 2, 14); // the same screen position, on the other screen
    EXPECT_EQ(first_screen, other);
    EXPECT_EQ(term.row_origin, 12);
    EXPECT_EQ(lastypos, 2);
    EXPECT_EQ(nclicks, 1); // no second click of the same place
    EXPECT_EQ(ed_message(), ""); // selected without announcement
}

} // namespace
