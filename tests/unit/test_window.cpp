// Window commands on a real editor: geometry of splits, deletions and
// resizes, selection by number, listing pop-ups and the screen geometry
// commands. 24x80 terminal: one full window has 22 text rows.
#include "harness.h"
#include "keys.h"

#include "display/display.h"
#include "display/mlwrite.h"
#include "display/screen.h"
#include "display/term.h"
#include "display/window.h"
#include "edit/motion.h"
#include "text/alloc.h"
#include "text/buffer.h"
#include "text/line.h"
#include "text/records.h"

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Text of n lines "line 1" ... with the point at the start of line `at`.
std::string numbered(int n, int at = 1)
{
    // The result has no trailing newline, so the text ends with line n itself. An `at` outside
    // 1..n would leave no '|' in the text.
    std::string s;
    for (int i = 1; i <= n; ++i) {
        if (i > 1)
            s += '\n';
        if (i == at)
            s += '|';
        s += "line " + std::to_string(i);
    }
    return s;
}

// 1-based line number of lp in bp; 0 for the header line.
int lineno(Buffer* bp, Line* lp)
{
    // The lines form a ring closed by the header, so the walk ends when it comes back there. A
    // line that belongs to another buffer also gives 0, which means a positive result shows that
    // lp is in bp as well as where.
    int n = 1;
    for (Line* p = bp->header->next; p != bp->header; p = p->next, ++n)
        if (p == lp)
            return n;
    return 0;
}

// Snapshot of the front screen's list, top window first. It does not follow later splits or
// deletions; tests use this to keep hold of a given window while the list changes around it.
std::vector<Window*> windows()
{
    std::vector<Window*> v;
    for (Window* wp = wheadp; wp; wp = wp->next)
        v.push_back(wp);
    return v;
}

// Every buffer's window_count equals the windows showing it on all screens,
// and the windows tile rows 0 .. term.rows - 1 of the front screen.
::testing::AssertionResult consistent()
{
    // allwindows reaches windows on every screen, while wheadp lists the front one alone. A buffer
    // shown once on each of two screens must therefore have a count of 2.
    for (Buffer* bp = bheadp; bp; bp = bp->next) {
        int n = 0;
        allwindows([&](Window* wp) { n += wp->buffer == bp; });
        if (n != bp->window_count)
            return ::testing::AssertionFailure()
                   << bp->name << ": window_count " << bp->window_count << ", shown in " << n;
    }
    if (first_screen->windows != wheadp)
        return ::testing::AssertionFailure() << "front screen's window list is not wheadp";
    // Each window takes its text rows plus one row for the mode line, and the next must start
    // right after that. With 10 and 11 rows the starts are 0 and 11, and the sum 11 + 12 = 23
    // equals term.rows. The extra row is counted even when modeflag is 0.
    int row = 0;
    bool found_current = false;
    for (Window* wp = wheadp; wp; wp = wp->next) {
        if (wp->top_row != row)
            return ::testing::AssertionFailure() << "window starts on row " << wp->top_row << ", expected " << row;
        row += wp->rows + 1;
        // Accumulates over the walk, because curwp may be any window in the list; a curwp that has
        // been unlinked leaves this false.
        found_current |= wp == curwp;
    }
    if (row != term.rows)
        return ::testing::AssertionFailure() << "windows end on row " << row << ", terminal has " << term.rows;
    if (!found_current || curbp != curwp->buffer)
        return ::testing::AssertionFailure() << "curwp/curbp out of step";
    return ::testing::AssertionSuccess();
}

// The lines read "name 1", "name 2" and so on, so text on the screen tells which buffer it came
// from. The point ends up on the first line, which gives later checks of a saved or reset point a
// known start.
Buffer* buffer_with(const char* name, int lines)
{
    Buffer* bp = bfind(name, TRUE, 0);
    for (int i = 1; i <= lines; ++i)
        addline(bp, (std::string(name) + " " + std::to_string(i)).c_str());
    bp->point_line = bp->header->next;
    bp->point_off = 0;
    return bp;
}

// Changes the current window without going through the commands under test. Both globals have to
// move together, since consistent() rejects a curbp that differs from curwp->buffer.
void select(Window* wp)
{
    curwp = wp;
    curbp = wp->buffer;
}

class WindowTest : public EditorTest {};

} // namespace

// A split spends one text row on the new mode line and halves the rest, with an odd row going to
// the lower window. 21 rows leave 20, so 10 and 10; 20 rows leave 19, so 9 and 10; 3 rows leave 2,
// so 1 and 1.
TEST_F(WindowTest, SplitSizes)
{
    struct Case {
        int term_rows, window_rows, upper, lower;
    } cases[] = {{23, 21, 10, 10}, {22, 20, 9, 10}, {5, 3, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window_rows);
        ed_start(c.term_rows, 80);
        ed_load(numbered(40));
        ASSERT_EQ(curwp->rows, c.window_rows);
        EXPECT_EQ(splitwind(FALSE, 1), TRUE);
        auto w = windows();
        // An ASSERT, because the lines below index w[1] and must not run on a shorter list.
        ASSERT_EQ(w.size(), 2u);
        EXPECT_EQ(w[0], curwp);
        EXPECT_EQ(w[0]->rows, c.upper);
        EXPECT_EQ(w[1]->rows, c.lower);
        EXPECT_TRUE(consistent());
        EXPECT_EQ(curbp->window_count, 2);
    }

    // Two text rows less the new mode line leave one row for two windows, so the split is refused
    // and the single window stays.
    ed_start(4, 80);
    EXPECT_EQ(curwp->rows, 2);
    EXPECT_EQ(splitwind(FALSE, 1), FALSE);
    EXPECT_EQ(ed_message(), "Cannot split a 2 line window");
    EXPECT_EQ(gettwnum(), 1);
}

TEST_F(WindowTest, SplitPlacesCurrentWindowAndTopLine)
{
    // 22 rows: upper 10, lower 11; the point's row decides unless n says.
    struct Case {
        int f, n, point, top_row_of_current, top_line;
    } cases[] = {
        {FALSE, 1, 1, 0, 1},   // point high: stays on top
        {FALSE, 1, 11, 0, 2},  // point on row 10, the new mode line: one line down
        {FALSE, 1, 15, 11, 12}, // point low: goes to the bottom
        {TRUE, 1, 15, 0, 1},   // argument 1: always on top
        {TRUE, 2, 1, 11, 12},  // any other argument: always at the bottom
        {TRUE, 0, 1, 11, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point);
        ed_start();
        ed_load(numbered(40, c.point));
        // A mark other than number 0, at a non-zero offset, shows that the split copies the
        // further marks and their offsets too.
        curwp->mark_line[3] = ed_line(7, curbp);
        curwp->mark_off[3] = 2;
        Window* old = curwp;
        EXPECT_EQ(splitwind(c.f, c.n), TRUE);
        // The current window stays the same object even when it becomes the lower one; it is the
        // new window that is placed above it.
        EXPECT_EQ(curwp, old);
        EXPECT_EQ(curwp->top_row, c.top_row_of_current);
        auto w = windows();
        ASSERT_EQ(w.size(), 2u);
        Window* other = w[0] == curwp ? w[1] : w[0];
        EXPECT_EQ(lineno(curbp, curwp->top_line), c.top_line);
        EXPECT_EQ(lineno(curbp, other->top_line), c.top_line);
        EXPECT_EQ(other->point_line, curwp->point_line);
        EXPECT_EQ(other->mark_line[3], curwp->mark_line[3]);
        EXPECT_EQ(other->mark_off[3], 2);
        EXPECT_EQ(curwp->rows, c.top_row_of_current == 0 ? 10 : 11);
        EXPECT_TRUE(consistent());
    }
}

TEST_F(WindowTest, SplitOnPointRowShowsBothWindowsOneLineDown)
{
    ed_load(numbered(40, 11));
    ed_keys(keys("^X2"));
    EXPECT_EQ(ed_row(0), "line 2");
    EXPECT_EQ(ed_row(9), "line 11");
    EXPECT_EQ(ed_row(11), "line 2");
    EXPECT_EQ(ed_row(21), "line 12");
    EXPECT_EQ(lineno(curbp, curwp->point_line), 11);
}

// Deleting a window also frees its mode line row. The top window hands its rows to the one below,
// any other window to the one above, and the receiver becomes current.
TEST_F(WindowTest, DeleteGivesRowsToNeighbour)
{
    ed_load(numbered(60));
    EXPECT_EQ(delwind(FALSE, 1), FALSE);
    EXPECT_EQ(ed_message(), "Can not delete this window");

    // Top window: the one below takes row 0 and keeps its top line.
    splitwind(FALSE, 1);
    Window* lower = windows()[1];
    // A top line other than 1 tells "keeps its top line" apart from a reset to the start of the
    // buffer.
    lower->top_line = ed_line(5, curbp);
    EXPECT_EQ(delwind(FALSE, 1), TRUE);
    EXPECT_EQ(curwp, lower);
    EXPECT_EQ(curwp->top_row, 0);
    EXPECT_EQ(curwp->rows, 22);
    EXPECT_EQ(lineno(curbp, curwp->top_line), 5);
    EXPECT_EQ(curbp->window_count, 1);
    EXPECT_TRUE(consistent());

    // Middle window of three: the one above grows over it.
    splitwind(TRUE, 1);
    splitwind(TRUE, 1); // A 4 rows, B 5, C 11
    auto w = windows();
    ASSERT_EQ(w.size(), 3u);
    select(w[1]);
    EXPECT_EQ(delwind(FALSE, 1), TRUE);
    EXPECT_EQ(curwp, w[0]);
    // The last 1 is the mode line row between A and B, which turns into a text row. C still starts
    // on row 11.
    EXPECT_EQ(w[0]->rows, 4 + 5 + 1);
    EXPECT_EQ(w[2]->top_row, 11);
    EXPECT_TRUE(consistent());
}

TEST_F(WindowTest, DeletingLastWindowOfABufferSavesItsPoint)
{
    ed_load(numbered(10));
    Buffer* other = buffer_with("other", 10);
    splitwind(FALSE, 1);
    select(windows()[1]);
    swbuffer(other);
    curwp->point_line = ed_line(6, other);
    curwp->point_off = 3;
    curwp->mark_line[0] = ed_line(2, other);
    curwp->first_col = 4;
    EXPECT_EQ(delwind(FALSE, 1), TRUE);
    EXPECT_EQ(other->window_count, 0);
    EXPECT_EQ(lineno(other, other->point_line), 6);
    EXPECT_EQ(other->point_off, 3);
    EXPECT_EQ(lineno(other, other->mark_line[0]), 2);
    EXPECT_EQ(other->first_col, 4);
    EXPECT_EQ(curbp->name, std::string("main"));
    EXPECT_TRUE(consistent());
}

TEST_F(WindowTest, GrowAndShrinkLimits)
{
    ed_load(numbered(60));
    EXPECT_EQ(enlargewind(FALSE, 1), FALSE);
    EXPECT_EQ(ed_message(), "Only one window");
    EXPECT_EQ(shrinkwind(FALSE, 1), FALSE);
    EXPECT_EQ(ed_message(), "Only one window");

    // Upper window 10 rows (current), lower 11, both from line 1.
    struct Case {
        int (*fn)(int, int);
        int n;
        int status, upper, lower_top;
        const char* message;
    } cases[] = {
        {enlargewind, 11, FALSE, 10, 1, "Impossible change"}, // the neighbour would keep no row
        {shrinkwind, 10, FALSE, 10, 1, "Impossible change"},
        {enlargewind, 10, TRUE, 20, 11, nullptr},
        {shrinkwind, 9, TRUE, 1, 1, nullptr}, // moving back stops at the first line
        {enlargewind, -3, TRUE, 7, 1, nullptr}, // negative: the other one, by |n|
        {shrinkwind, -2, TRUE, 12, 3, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        ed_start();
        ed_load(numbered(60));
        splitwind(FALSE, 1);
        Window* lower = windows()[1];
        mlerase();
        EXPECT_EQ(c.fn(TRUE, c.n), c.status);
        EXPECT_EQ(curwp->rows, c.upper);
        EXPECT_EQ(lower->rows, 21 - c.upper);
        // The lower window's text stays where it was on the terminal.
        EXPECT_EQ(lineno(curbp, lower->top_line), c.lower_top);
        if (c.message) {
            EXPECT_EQ(ed_message(), c.message);
        }
        EXPECT_TRUE(consistent());
    }
}

// The last window has no neighbour below, so its top edge moves up instead: from row 11 to 8, with
// 14 rows against 7 above. Its top line goes back by the same 3, from 5 to 2, to keep the text in
// place.
TEST_F(WindowTest, GrowLastWindowTakesRowsFromAbove)
{
    ed_load(numbered(60));
    splitwind(FALSE, 1);
    Window* upper = windows()[0];
    select(windows()[1]);
    curwp->top_line = ed_line(5, curbp);
    EXPECT_EQ(enlargewind(TRUE, 3), TRUE);
    EXPECT_EQ(curwp->top_row, 8);
    EXPECT_EQ(curwp->rows, 14);
    EXPECT_EQ(upper->rows, 7);
    EXPECT_EQ(lineno(curbp, curwp->top_line), 2);
    // Moving the top back stops at the first line.
    EXPECT_EQ(enlargewind(TRUE, 3), TRUE);
    EXPECT_EQ(lineno(curbp, curwp->top_line), 1);
    EXPECT_TRUE(consistent());
}

// With modeflag 0 the row kept for the mode line shows text, so a window with rows 0 still has one
// line to show. The shrink by 10 that is refused with mode lines succeeds here, and the next one,
// which would make rows negative, is refused.
TEST_F(WindowTest, WithoutModeLinesAWindowMayGiveUpAllItsRows)
{
    modeflag = 0;
    splitwind(FALSE, 1);
    EXPECT_EQ(shrinkwind(TRUE, 10), TRUE);
    EXPECT_EQ(curwp->rows, 0);
    EXPECT_EQ(shrinkwind(TRUE, 1), FALSE);
    EXPECT_EQ(ed_message(), "Impossible change");
}

// The argument is the wanted number of rows, not a change; without an argument nothing happens and
// the status is still TRUE. After the split 21 rows are shared, so 17 leaves 4 below, and 21 fails
// because the other window would get 0.
TEST_F(WindowTest, ResizeSetsRowsThroughGrow)
{
    ed_load(numbered(60));
    EXPECT_EQ(resize(FALSE, 5), TRUE);
    EXPECT_EQ(curwp->rows, 22);
    EXPECT_EQ(resize(TRUE, 22), TRUE); // no change needs no neighbour
    EXPECT_EQ(resize(TRUE, 5), FALSE);
    EXPECT_EQ(ed_message(), "Only one window");
    splitwind(FALSE, 1);
    EXPECT_EQ(resize(TRUE, 5), TRUE);
    EXPECT_EQ(curwp->rows, 5);
    EXPECT_EQ(resize(TRUE, 17), TRUE);
    EXPECT_EQ(windows()[1]->rows, 4);
    EXPECT_EQ(resize(TRUE, 21), FALSE);
    EXPECT_TRUE(consistent());
}

// Three windows with three different buffers, so a selection that moved curwp but forgot curbp
// would show up.
TEST_F(WindowTest, SelectWindowByNumber)
{
    Buffer* b2 = buffer_with("b2", 3);
    Buffer* b3 = buffer_with("b3", 3);
    splitwind(TRUE, 1);
    splitwind(TRUE, 1);
    auto w = windows();
    ASSERT_EQ(w.size(), 3u);
    select(w[1]);
    swbuffer(b2);
    select(w[2]);
    swbuffer(b3);

    // Without an argument the commands step to the neighbour and wrap round at the ends. With one,
    // nextwind takes n as a position from the top, or from the bottom when negative: -1 is window
    // 3 and -3 is window 1. prevwind counts from the bottom, so its 1 is window 3. 0 and anything
    // beyond 3 either way is refused.
    struct Case {
        int (*fn)(int, int);
        int f, n, from, to; // window positions from 1; to 0: refused
    } cases[] = {
        {nextwind, FALSE, 1, 1, 2}, {nextwind, FALSE, 1, 3, 1}, {prevwind, FALSE, 1, 1, 3},
        {prevwind, FALSE, 1, 2, 1}, {nextwind, TRUE, -1, 1, 3}, {nextwind, TRUE, -3, 2, 1},
        {nextwind, TRUE, 2, 3, 2},  {nextwind, TRUE, 0, 1, 0},  {nextwind, TRUE, 4, 1, 0},
        {nextwind, TRUE, -4, 1, 0}, {prevwind, TRUE, 1, 1, 3},  {prevwind, TRUE, -2, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " by " + std::to_string(c.n));
        select(w[c.from - 1]);
        // Several refused cases expect the same text, so the message line is cleared to make each
        // one produce its own.
        mlerase();
        int s = c.fn(c.f, c.n);
        if (c.to == 0) {
            EXPECT_EQ(s, FALSE);
            EXPECT_EQ(ed_message(), "Window number out of range");
            EXPECT_EQ(getcwnum(), c.from);
        } else {
            EXPECT_EQ(s, TRUE);
            EXPECT_EQ(getcwnum(), c.to);
            EXPECT_EQ(curbp, curwp->buffer);
        }
    }
    EXPECT_EQ(gettwnum(), 3);
}

TEST_F(WindowTest, MoveWindowKeepsPointInView)
{
    ed_load(numbered(100));
    EXPECT_EQ(mvdnwind(TRUE, 30), TRUE);
    EXPECT_EQ(lineno(curbp, curwp->top_line), 31);
    EXPECT_EQ(lineno(curbp, curwp->point_line), 42); // rows / 2 below the top
    EXPECT_EQ(curwp->point_off, 0);

    curwp->point_line = ed_line(45, curbp);
    EXPECT_EQ(mvupwind(TRUE, 5), TRUE); // still visible: point stays
    EXPECT_EQ(lineno(curbp, curwp->top_line), 26);
    EXPECT_EQ(lineno(curbp, curwp->point_line), 45);
    EXPECT_EQ(getwpos(), 20);

    EXPECT_EQ(mvupwind(TRUE, 1000), TRUE);
    EXPECT_EQ(lineno(curbp, curwp->top_line), 1);
    EXPECT_EQ(lineno(curbp, curwp->point_line), 12);

    EXPECT_EQ(mvdnwind(TRUE, 1000), TRUE); // stops on the header line
    EXPECT_EQ(curwp->top_line, curbp->header);
    EXPECT_EQ(curwp->point_line, curbp->header);
}

TEST_F(WindowTest, OnlyWindowKeepsTextInPlace)
{
    ed_load(numbered(60));
    Buffer* other = buffer_with("other", 5);
    splitwind(FALSE, 1);
    select(windows()[0]);
    swbuffer(other);
    select(windows()[1]); // rows 11 .. 21
    curwp->top_line = ed_line(20, curbp);
    EXPECT_EQ(onlywind(FALSE, 1), TRUE);
    EXPECT_EQ(gettwnum(), 1);
    EXPECT_EQ(curwp->top_row, 0);
    EXPECT_EQ(curwp->rows, 22);
    EXPECT_EQ(lineno(curbp, curwp->top_line), 9);
    EXPECT_EQ(other->window_count, 0);
    EXPECT_TRUE(consistent());
}

// savewnd remembers the window itself, not its number. Once that window has been deleted, restwnd
// has to find that it is no longer in the list and report it rather than make it current.
TEST_F(WindowTest, SaveAndRestoreWindow)
{
    splitwind(FALSE, 1);
    Window* top = curwp;
    EXPECT_EQ(savewnd(FALSE, 1), TRUE);
    nextwind(FALSE, 1);
    EXPECT_EQ(restwnd(FALSE, 1), TRUE);
    EXPECT_EQ(curwp, top);

    delwind(FALSE, 1);
    EXPECT_EQ(restwnd(FALSE, 1), FALSE);
    EXPECT_EQ(ed_message(), "[No such window exists]");
}

// reposition asks for the point to be placed on a given row, with 0 when there is no argument.
// update() carries the request out and clears WIN_FORCE, so the updates in between keep one
// request from being taken for the next.
TEST_F(WindowTest, RedrawRequestsReframe)
{
    EXPECT_EQ(reposition(TRUE, -3), TRUE);
    EXPECT_EQ(curwp->force_row, -3);
    EXPECT_TRUE(curwp->flags & WIN_FORCE);
    update(TRUE);
    EXPECT_EQ(reposition(FALSE, 1), TRUE);
    EXPECT_EQ(curwp->force_row, 0);
    update(TRUE);

    // Without an argument refresh marks the whole screen for redrawing and leaves the framing
    // alone; with one it asks for a reframe of the current window and leaves sgarbf alone.
    sgarbf = FALSE;
    EXPECT_EQ(refresh(FALSE, 1), TRUE);
    EXPECT_TRUE(sgarbf);
    EXPECT_FALSE(curwp->flags & WIN_FORCE);
    update(TRUE);
    // A leftover value, so that the 0 expected below must have been written by refresh.
    curwp->force_row = 5;
    EXPECT_EQ(refresh(TRUE, 1), TRUE);
    EXPECT_FALSE(sgarbf);
    EXPECT_EQ(curwp->force_row, 0);
    EXPECT_TRUE(curwp->flags & WIN_FORCE);
}

// A buffer that is already on the screen needs no new window. Every window showing it goes back to
// the first line and loses its marks, because a listing may have been rebuilt since.
TEST_F(WindowTest, PopupOfBufferShownInTwoWindows)
{
    Buffer* list = buffer_with("list", 30);
    swbuffer(list);
    splitwind(FALSE, 1);
    auto w = windows();
    // All windows start deep in the text with a mark set, so that each reset can be seen in each
    // window.
    for (Window* wp : w) {
        wp->point_line = ed_line(20, list);
        wp->top_line = ed_line(15, list);
        wp->mark_line[0] = ed_line(3, list);
    }
    Window* current = curwp;
    EXPECT_EQ(wpopup(list), TRUE);
    EXPECT_EQ(gettwnum(), 2);
    EXPECT_EQ(curwp, current);
    for (Window* wp : w) {
        EXPECT_EQ(lineno(list, wp->top_line), 1);
        EXPECT_EQ(lineno(list, wp->point_line), 1);
        EXPECT_EQ(wp->point_off, 0);
        EXPECT_EQ(wp->mark_line[0], nullptr);
    }
    EXPECT_TRUE(list->modes & MDVIEW);
    EXPECT_EQ(list->window_count, 2);
    EXPECT_TRUE(consistent());
}

// With popflag 0 the listing gets a real window: the single window is split, and the current
// window keeps both its buffer and its status as current.
TEST_F(WindowTest, PopupInWindowSplitsWhenPopFlagIsOff)
{
    popflag = 0;
    ed_load(numbered(40, 30));
    Buffer* list = buffer_with("list", 4);
    Window* current = curwp;
    EXPECT_EQ(wpopup(list), TRUE);
    EXPECT_EQ(curwp, current);
    EXPECT_EQ(curbp->name, std::string("main"));
    auto w = windows();
    ASSERT_EQ(w.size(), 2u);
    Window* shown = w[0] == curwp ? w[1] : w[0];
    EXPECT_EQ(shown->buffer, list);
    EXPECT_EQ(list->window_count, 1);
    EXPECT_EQ(curbp->window_count, 1);
    EXPECT_TRUE(consistent());

    // A second listing replaces the first in the other window.
    Buffer* list2 = buffer_with("list2", 2);
    // With two windows present there is no further split: the window that is not current changes
    // its buffer, and the first listing's count drops to 0.
    EXPECT_EQ(wpopup(list2), TRUE);
    EXPECT_EQ(shown->buffer, list2);
    EXPECT_EQ(list->window_count, 0);
    EXPECT_EQ(gettwnum(), 2);
    EXPECT_TRUE(consistent());
    update(TRUE);
    EXPECT_EQ(ed_row(shown->top_row), "list2 1");
    // The listing above, the text below keeping its point (line 30) in view.
    EXPECT_SCREEN({
        "list2 1",
        "list2 2",
        "", "", "", "", "", "", "", "",
        "---- Pellinorax 4.00 (VIEW) -- list2 -------------------------------------------",
        "line 25", "line 26", "line 27", "line 28", "line 29", "line 30",
        "line 31", "line 32", "line 33", "line 34", "line 35",
        "==== Pellinorax 4.00 () == main ================================================",
    });
}

// With popflag 1 the listing is drawn over the screen without a window of its own, so neither the
// number of windows nor the buffer's window_count changes.
TEST_F(WindowTest, PopupOverScreenWhenPopFlagIsOn)
{
    Buffer* list = buffer_with("list", 3);
    popflag = 1;
    EXPECT_EQ(wpopup(list), TRUE);
    EXPECT_EQ(gettwnum(), 1);
    EXPECT_EQ(list->window_count, 0);
    EXPECT_SCREEN({
        "list 1",
        "list 2",
        "list 3",
        "------------------------------------------",
    });
}

TEST_F(WindowTest, ScreenSizeRemovesAndCutsWindows)
{
    ed_load(numbered(60));
    Buffer* other = buffer_with("other", 30);
    splitwind(TRUE, 1);
    splitwind(TRUE, 1); // A 0..3 (4 rows), B 5..9 (5), C 11..21 (11)
    auto w = windows();
    select(w[2]);
    swbuffer(other);
    curwp->point_line = ed_line(9, other);

    // A starts on row 0, B on row 5 and C on row 11. With 9 rows for windows C no longer fits and
    // is deleted, and B is cut to 9 - 5 - 1 = 3 rows.
    EXPECT_EQ(newsize(TRUE, 10), TRUE); // rows 0..8 for windows, message on 9
    EXPECT_EQ(term.rows, 9);
    EXPECT_EQ(gettwnum(), 2);
    EXPECT_EQ(w[1]->rows, 3);
    EXPECT_EQ(curwp, wheadp); // the deleted window was current
    EXPECT_EQ(other->window_count, 0);
    EXPECT_EQ(lineno(other, other->point_line), 9);
    EXPECT_TRUE(sgarbf);
    EXPECT_TRUE(consistent());

    // Growing back hands the new rows to the last window.
    EXPECT_EQ(newsize(FALSE, 1), TRUE);
    EXPECT_EQ(term.rows, 23);
    EXPECT_EQ(w[1]->rows, 17);
    EXPECT_TRUE(consistent());

    struct Case {
        int n;
    } bad[] = {{2}, {25}};
    for (auto c : bad) {
        EXPECT_EQ(newsize(TRUE, c.n), FALSE);
        EXPECT_EQ(ed_message(), "%Screen size out of range");
    }
    EXPECT_EQ(term.rows, 23);
}

// A size of n leaves term.rows = n - 1, and the lower window starts on row 11. For 14 it keeps 13
// - 11 - 1 = 1 row. For 13 it would have 0 rows, which is accepted only without mode lines;
// otherwise it goes and the upper window grows to 11.
TEST_F(WindowTest, ScreenSizeDropsWindowStartingOnMessageRow)
{
    // Windows 0..9 and 11..21, the lower one current.
    struct Case {
        int n, modes;
        int windows, upper_rows, lower_rows;
    } cases[] = {
        {12, 1, 1, 10, 0},  // the lower one would start on the message row
        {13, 1, 1, 11, 0},  // it would start on the last mode line, with no text row
        {14, 1, 2, 10, 1},
        {13, 0, 2, 10, 0},  // without mode lines that row is its text row
    };
    for (const Case& k : cases) {
        // Size and mode flag together, since the size 13 occurs twice: 131 and 130.
        SCOPED_TRACE(k.n * 10 + k.modes);
        ed_stop();
        ed_start();
        modeflag = k.modes;
        splitwind(FALSE, 1);
        select(windows()[1]);
        EXPECT_EQ(newsize(TRUE, k.n), TRUE);
        EXPECT_EQ(gettwnum(), k.windows);
        EXPECT_EQ(wheadp->rows, k.upper_rows);
        if (k.windows == 2) {
            EXPECT_EQ(wheadp->next->rows, k.lower_rows);
        }
        EXPECT_TRUE(consistent());
        // Redraws with the new geometry, which in the last case includes a window whose rows is 0.
        update(TRUE);
    }
}

// Three lines are the lower limit: one text row, one mode line and the message row. Windows that
// start further down are removed until one is left.
TEST_F(WindowTest, SmallestScreenSizeKeepsOneWindow)
{
    splitwind(FALSE, 1);
    splitwind(FALSE, 1);
    EXPECT_EQ(newsize(TRUE, 3), TRUE);
    EXPECT_EQ(gettwnum(), 1);
    EXPECT_EQ(curwp->rows, 1);
    EXPECT_TRUE(consistent());
    update(TRUE);
}

// The cases run in order on one editor, and each limit depends on what came before. Width 50 on an
// 80-column terminal allows column origins 0..30; back at full width even 1 is too far. Likewise
// 20 of 24 lines allow row origins up to 4. Reordering the table changes the expected results.
TEST_F(WindowTest, GeometryRanges)
{
    struct Case {
        int (*fn)(int, int);
        int f, n, status;
        const char* message;
    } cases[] = {
        {newwidth, TRUE, 9, FALSE, "%Screen width out of range"},
        {newwidth, TRUE, 81, FALSE, "%Screen width out of range"},
        {newwidth, TRUE, 50, TRUE, nullptr},
        {new_col_org, TRUE, 31, FALSE, "%Column origin out of range"},
        {new_col_org, TRUE, -1, FALSE, "%Column origin out of range"},
        {new_col_org, TRUE, 30, TRUE, nullptr},
        {new_col_org, FALSE, 1, TRUE, nullptr},
        {newwidth, FALSE, 1, TRUE, nullptr},
        {new_col_org, TRUE, 1, FALSE, "%Column origin out of range"},
        {new_row_org, TRUE, 1, FALSE, "%Row origin out of range"},
        {newsize, TRUE, 20, TRUE, nullptr},
        {new_row_org, TRUE, 4, TRUE, nullptr},
        {new_row_org, TRUE, 5, FALSE, "%Row origin out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        // Cleared so that a successful case can be checked for leaving no message at all.
        lastmesg[0] = '\0';
        EXPECT_EQ(c.fn(c.f, c.n), c.status);
        EXPECT_EQ(std::string(lastmesg), c.message ? c.message : "");
    }
    EXPECT_EQ(term.cols, 80);
    EXPECT_EQ(term.col_origin, 0);
    EXPECT_EQ(term.row_origin, 4);

    // The margin is a tenth of the width rounded down, 4 for 45 columns, and the scroll size is
    // what two margins leave: 45 - 8 = 37.
    newwidth(TRUE, 45);
    EXPECT_EQ(term.margin, 4);
    EXPECT_EQ(term.scroll_size, 37);
    EXPECT_TRUE(curwp->flags & WIN_MOVE);
}

TEST_F(WindowTest, ScrollNextWindowLeavesCurrentOne)
{
    ed_load(numbered(10));
    Buffer* other = buffer_with("other", 100);
    splitwind(FALSE, 1);
    Window* top = curwp;
    Window* lower = windows()[1];
    select(lower);
    swbuffer(other);
    select(top);
    update(TRUE);

    EXPECT_EQ(nextdown(FALSE, 1), TRUE);
    update(FALSE);
    // The lower window moved a page less two lines; the upper one, still
    // current, did not.
    EXPECT_SCREEN({
        "line 1", "line 2", "line 3", "line 4", "line 5",
        "line 6", "line 7", "line 8", "line 9", "line 10",
        "==== Pellinorax 4.00 () == main ================================================",
        "other 10", "other 11", "other 12", "other 13", "other 14", "other 15",
        "other 16", "other 17", "other 18", "other 19", "other 20",
        "---- Pellinorax 4.00 () -- other -----------------------------------------------",
    });
    EXPECT_EQ(curwp, top);
    EXPECT_EQ(curbp, top->buffer);
    EXPECT_GT(lineno(other, lower->top_line), 1);
    EXPECT_EQ(lineno(curbp, top->top_line), 1);
    EXPECT_EQ(nextup(FALSE, 1), TRUE);
    EXPECT_EQ(curwp, top);
    EXPECT_EQ(lineno(other, lower->top_line), 1);
}

// The listing has a window, but on a screen that is not in front, so it still has to be brought up
// here by a split. Its count becomes 2, one for each screen.
TEST_F(WindowTest, PopupOfBufferShownOnlyOnAnotherScreen)
{
    popflag = 0;
    Buffer* list = buffer_with("list", 4);
    Screen* back = init_screen("back", list);
    EXPECT_EQ(wpopup(list), TRUE);
    EXPECT_EQ(gettwnum(), 2);
    EXPECT_EQ(list->window_count, 2);
    EXPECT_EQ(back->windows->point_line, list->header->next);
    EXPECT_TRUE(consistent());
}

// Uses no fixture, so it starts and stops the editor itself. Of 6 rows the split leaves 2 and 3,
// and growing makes them 1 and 4. The lower window already starts at the first line, so its top
// line cannot go further back.
TEST(WindowKeys, SplitGrowAndDeleteOnTheTerminal)
{
    ed_start(8, 40); // one window of 6 rows
    ed_load("a\nb\nc\nd\ne");
    // The "2" is a separate literal because a hex escape takes in every hex digit that follows:
    // "\x182" would be one escape, not ^X and a 2. The letters o and z are not hex digits and can
    // follow directly.
    ed_keys("\x18"
            "2"   // split: 2 rows above, 3 below
            "\x18o"  // into the lower window
            "\x18z"); // it grows upwards by one row
    EXPECT_SCREEN({
        "a",
        "---- Pellinorax 4.00 () -- main --------",
        "a",
        "b",
        "c",
        "d",
        "==== Pellinorax 4.00 () == main ========",
    });
    ed_keys(keys("^X0")); // its rows go back to the window above
    EXPECT_SCREEN({
        "a",
        "b",
        "c",
        "d",
        "e",
        "",
        "==== Pellinorax 4.00 () == main ========",
    });
    EXPECT_EQ(gettwnum(), 1);
    ed_stop();
}

// A split that gets no memory must leave the window as it was, with all 22 rows and no second
// window in the list. The failure is switched off right after the call, so the status is kept in s
// and checked later.
TEST_F(WindowTest, SplitWithoutMemory)
{
    alloc_fail(0, -1);
    int s = splitwind(FALSE, 1);
    alloc_fail_off();
    EXPECT_EQ(s, FALSE);
    EXPECT_EQ(ed_message(), "%Out of memory");
    EXPECT_EQ(gettwnum(), 1);
    EXPECT_EQ(curwp->rows, 22);
    EXPECT_TRUE(consistent());
}

namespace {

// Lines typed one at a time at the end of an empty buffer shown in two
// windows appear in both: the other window's top line, the buffer's
// header, follows the first new line. Typed in one burst, the same.
TEST_F(WindowTest, LinesAddedAtTheEndAppearInEveryWindow)
{
    // The second round starts with the two windows of the first, so ^X1 and ^X2 bring both rounds
    // to the same layout.
    for (bool burst : {false, true}) {
        ed_load("|");
        ed_keys(keys("^X1")); // ^X1: a single window again
        ed_keys(keys("^X2")); // ^X2
        std::string typed;
        for (int i = 1; i <= 3; ++i) {
            // No return after L3, so the buffer ends with that line and row top + 2 shows it.
            std::string line = "L" + std::to_string(i) + (i < 3 ? "\r" : "");
            if (burst)
                typed += line;
            else
                ed_keys(line);
        }
        // In the round without burst this string is empty, as the lines have been sent already.
        ed_keys(typed);
        int other = -1;
        for (Window* wp = wheadp; wp; wp = wp->next)
            if (wp != curwp)
                other = wp->top_row;
        ASSERT_GE(other, 0);
        for (int top : {curwp->top_row, other}) {
            EXPECT_EQ(ed_row(top), "L1") << "window at row " << top << (burst ? ", burst" : "");
            EXPECT_EQ(ed_row(top + 2), "L3") << "window at row " << top << (burst ? ", burst" : "");
        }
    }
}

} // namespace

namespace {

// Like the test above, but the lines come from a file read into an empty buffer, so the other
// window's top line again has to move from the header to the first new line.
TEST_F(WindowTest, FileInsertedAtTheEndAppearsInEveryWindow)
{
    // mkstemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/quelt-window-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "F1\nF2\n", 6), 6);
    close(fd);
    ed_load("|");
    ed_keys(keys("^X2")); // ^X2
    ed_keys("\x18\x09" + std::string(name) + "\r"); // ^X^I insert-file
    // The file may go only now, because insert-file opens it by name while the keys above are
    // being handled.
    unlink(name);
    for (Window* wp = wheadp; wp; wp = wp->next) {
        EXPECT_EQ(ed_row(wp->top_row), "F1") << "window at row " << wp->top_row;
        EXPECT_EQ(ed_row(wp->top_row + 1), "F2") << "window at row " << wp->top_row;
    }
}

} // namespace
