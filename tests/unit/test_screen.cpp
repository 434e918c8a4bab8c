// Screens: creation, selection with its own geometry, cycling, deletion,
// renaming, the screen list and repainting.
#include "harness.h"
#include "keys.h"

#include "display/display.h"
#include "display/memterm.h"
#include "display/mlwrite.h"
#include "display/screen.h"
#include "display/term.h"
#include "display/window.h"
#include "text/alloc.h"
#include "text/buffer.h"
#include "text/flags.h"
#include "text/line.h"
#include "text/records.h"

#include <pthread.h>

#include <string>
#include <vector>

namespace {

// Walks the list from first_screen, so the names come out front screen first. Comparing the whole
// vector therefore checks the order and the number of screens at once.
std::vector<std::string> screen_names()
{
    std::vector<std::string> v;
    for (Screen* sp = first_screen; sp; sp = sp->next)
        v.push_back(sp->name);
    return v;
}

// The lines form a ring closed by the header, which holds no text, so the walk ends when it is
// back there and an empty buffer gives an empty vector. Each string is built from text and used,
// so it needs no terminator.
std::vector<std::string> lines_of(Buffer* bp)
{
    std::vector<std::string> v;
    for (Line* lp = bp->header->next; lp != bp->header; lp = lp->next)
        v.emplace_back(lp->text, lp->used);
    return v;
}

// Runs a prompting command with its reply typed on the keyboard.
int answer(int (*cmd)(int, int), const std::string& reply)
{
    // The reply is queued before the command runs and must bring its own ending: "\r" to accept,
    // "\x07" to abort.
    memterm_keys(reply);
    int s = cmd(FALSE, 1);
    inputgone = 0;
    return s;
}

::testing::AssertionResult counts_exact()
{
    // Recounts the windows on every buffer, those of screens behind the front one included, and
    // compares the result with the count the buffer keeps.
    for (Buffer* bp = bheadp; bp; bp = bp->next) {
        int n = 0;
        allwindows([&](Window* wp) { n += wp->buffer == bp; });
        if (n != bp->window_count)
            return ::testing::AssertionFailure()
                   << bp->name << ": window_count " << bp->window_count << ", shown in " << n;
    }
    // wheadp, curwp and curbp are separate globals that must follow each switch: the first must be
    // the front screen's window list, and curbp the buffer of curwp.
    if (first_screen->windows != wheadp || curbp != curwp->buffer)
        return ::testing::AssertionFailure() << "front screen anchors out of step";
    return ::testing::AssertionSuccess();
}

class ScreenTest : public EditorTest {};

} // namespace

TEST_F(ScreenTest, InitScreenAppendsOneWindowWithoutSelecting)
{
    Buffer* bp = bfind("notes", TRUE, 0);
    addline(bp, "a");
    addline(bp, "b");
    // No window shows this buffer yet, so its position lives in the buffer itself, and the new
    // window has to take it from there.
    bp->point_line = ed_line(2, bp);
    bp->point_off = 1;

    Screen* sp = init_screen("second", bp);
    ASSERT_NE(sp, nullptr);
    EXPECT_EQ(screen_names(), (std::vector<std::string>{"MAIN", "second"}));
    EXPECT_NE(curbp, bp);
    EXPECT_EQ(bp->window_count, 1);
    Window* wp = sp->windows;
    EXPECT_EQ(sp->current, wp);
    EXPECT_EQ(wp->next, nullptr);
    EXPECT_EQ(wp->point_line, bp->point_line);
    EXPECT_EQ(wp->point_off, 1);
    EXPECT_EQ(wp->top_line, bp->header);
    EXPECT_EQ(wp->top_row, 0);
    // One row is left for the mode line: with term.rows at 23, the window has rows 0 to 21 and its
    // mode line is on row 22.
    EXPECT_EQ(wp->rows, term.rows - 1);
    EXPECT_EQ(wp->flags, WIN_HARD | WIN_MODE);
    EXPECT_EQ(sp->rows, term.rows);
    EXPECT_EQ(sp->cols, term.cols);
    EXPECT_TRUE(counts_exact());
}

TEST_F(ScreenTest, InitScreenOutOfMemoryLeavesNothingBehind)
{
    // Each pass lets one more allocation succeed before the failure, so init_screen is stopped at
    // successive stages and has to undo whatever it had already made.
    for (long skip = 0; skip < 3; ++skip) {
        SCOPED_TRACE(skip);
        alloc_fail(skip, -1);
        Screen* sp = init_screen("doomed", curbp);
        alloc_fail_off();
        EXPECT_EQ(sp, nullptr);
        EXPECT_EQ(screen_names(), std::vector<std::string>{"MAIN"});
        EXPECT_EQ(curbp->window_count, 1);
    }
}

TEST_F(ScreenTest, FindScreenCreatesOrBringsToFront)
{
    ed_load("one\ntwo\nth|ree");
    Window* mainwin = curwp;
    curwp->point_line = ed_line(2, curbp); // moved since the buffer last saw it
    curwp->point_off = 1;
    EXPECT_EQ(answer(find_screen, "work\r"), TRUE);
    EXPECT_EQ(ed_message(), "[Switched to screen work]");
    EXPECT_EQ(screen_names(), (std::vector<std::string>{"work", "MAIN"}));
    EXPECT_NE(curwp, mainwin);
    EXPECT_EQ(curbp->name, std::string("main"));
    EXPECT_EQ(curwp->point_line, ed_line(2, curbp));
    EXPECT_EQ(curwp->point_off, 1);
    EXPECT_EQ(curbp->window_count, 2);
    EXPECT_TRUE(counts_exact());

    // The name exists now, so the screen is moved to the front with the window it had, and the
    // buffer's count stays at 2.
    EXPECT_EQ(answer(find_screen, "MAIN\r"), TRUE);
    EXPECT_EQ(screen_names(), (std::vector<std::string>{"MAIN", "work"}));
    EXPECT_EQ(curwp, mainwin);
    EXPECT_EQ(curbp->window_count, 2);

    EXPECT_EQ(answer(find_screen, "\x07"), ABORT);
    EXPECT_EQ(screen_names().size(), 2u);
}

TEST_F(ScreenTest, FindScreenWithoutMemoryFails)
{
    // The steps of answer() are written out here because the allocation failure has to begin after
    // the keys are queued and end as soon as the command returns.
    memterm_keys(keys("nomem ^M"));
    alloc_fail(0, -1);
    int s = find_screen(FALSE, 1);
    alloc_fail_off();
    inputgone = 0;
    EXPECT_EQ(s, FALSE);
    EXPECT_EQ(screen_names(), std::vector<std::string>{"MAIN"});
}

TEST_F(ScreenTest, CycleVisitsEveryScreenInTurn)
{
    init_screen("Y", curbp);
    init_screen("Z", curbp);
    // New screens go to the end, so the list starts as MAIN, Y, Z. Each step brings the last one
    // to the front, and the third restores the starting order.
    const std::vector<std::vector<std::string>> orders = {
        {"Z", "MAIN", "Y"}, {"Y", "Z", "MAIN"}, {"MAIN", "Y", "Z"}};
    for (const auto& order : orders) {
        EXPECT_EQ(cycle_screens(FALSE, 1), TRUE);
        EXPECT_EQ(screen_names(), order);
        EXPECT_EQ(ed_message(), "[Switched to screen " + order[0] + "]");
        EXPECT_EQ(curwp, first_screen->windows);
        EXPECT_TRUE(counts_exact());
    }
}

TEST_F(ScreenTest, EachScreenKeepsItsGeometryAndWindows)
{
    Screen* main = first_screen;
    Screen* other = init_screen("other", curbp);
    splitwind(FALSE, 1);
    // The split touches only the front screen. Its lower window is made current so that coming
    // back can be told apart from merely picking the first window.
    Window* lower = wheadp->next;
    nextwind(FALSE, 1);
    newsize(TRUE, 20);
    newwidth(TRUE, 60);

    select_screen(other, FALSE);
    // This screen was made before the resizing, so selecting it brings back its own 23 by 80.
    EXPECT_EQ(term.rows, 23);
    EXPECT_EQ(term.cols, 80);
    EXPECT_EQ(wheadp, other->windows);
    EXPECT_EQ(wheadp->next, nullptr);
    EXPECT_TRUE(sgarbf);
    update(TRUE);

    select_screen(main, FALSE);
    // One less than the 20 given to newsize, just as the default screen counts 23.
    EXPECT_EQ(term.rows, 19);
    EXPECT_EQ(term.cols, 60);
    EXPECT_EQ(curwp, lower);
    EXPECT_EQ(gettwnum(), 2);
    EXPECT_TRUE(counts_exact());
    EXPECT_EQ(select_screen(nullptr, TRUE), FALSE);
    EXPECT_EQ(select_screen(main, TRUE), TRUE); // already in front: no change
    update(TRUE);
}

TEST_F(ScreenTest, SwitchingScreensDrawsOldModeLineAsNotCurrent)
{
    Screen* other = init_screen("other", curbp);
    update(TRUE);
    EXPECT_EQ(memterm_row(22).substr(0, 4), "====");
    // No update() comes between this call and the next check, so select_screen itself has to
    // redraw the old mode line.
    select_screen(other, FALSE);
    // Before anything of the new screen is drawn, the old mode line has
    // lost the current-window fill.
    EXPECT_EQ(memterm_row(22).find('='), std::string::npos);
    update(TRUE);
    EXPECT_EQ(memterm_row(22).substr(0, 4), "====");
}

TEST_F(ScreenTest, DeleteScreen)
{
    Buffer* bp = bfind("kept", TRUE, 0);
    addline(bp, "x");
    addline(bp, "y");
    Screen* sp = init_screen("gone", bp);
    // Only the hidden window's point moves. Deleting the screen must hand this position back to
    // the buffer, which is checked below once no window is left.
    sp->windows->point_line = ed_line(2, bp);
    EXPECT_EQ(bp->window_count, 1);

    EXPECT_EQ(answer(delete_screen, "nothing\r"), FALSE);
    EXPECT_EQ(ed_message(), "[No such screen]");
    EXPECT_EQ(answer(delete_screen, "MAIN\r"), FALSE);
    EXPECT_EQ(ed_message(), "%Can't delete current screen");
    EXPECT_EQ(answer(delete_screen, "\x07"), ABORT);

    EXPECT_EQ(answer(delete_screen, "gone\r"), TRUE);
    EXPECT_EQ(screen_names(), std::vector<std::string>{"MAIN"});
    EXPECT_EQ(bp->window_count, 0);
    EXPECT_EQ(bp->point_line, ed_line(2, bp));
    // The buffer can go because its count is down to 0. It must not be used after this call.
    EXPECT_EQ(zotbuf(bp), TRUE);
    EXPECT_TRUE(counts_exact());
}

// Deleting a screen clears the terminal and repaints what is left: rows
// that two remaining screens have in common must come back too.
TEST_F(ScreenTest, DeleteScreenRepaintsRowsTheRemainingScreensShare)
{
    ed_load("shared text\nsecond line");
    // Both screens show the same buffer, so rows 0 and 1 hold equal text. A repaint that skipped
    // rows it believed already drawn would leave them blank after the clear.
    init_screen("twin", curbp);
    Buffer* bp = bfind("other", TRUE, 0);
    addline(bp, "other text");
    init_screen("gone", bp);
    update(TRUE);
    ASSERT_EQ(ed_row(0), "shared text");

    EXPECT_EQ(answer(delete_screen, "gone\r"), TRUE);
    EXPECT_EQ(screen_names(), (std::vector<std::string>{"MAIN", "twin"}));
    EXPECT_EQ(ed_row(0), "shared text");
    EXPECT_EQ(ed_row(1), "second line");
    EXPECT_EQ(ed_row(22).substr(0, 4), "====");
}

TEST_F(ScreenTest, RenameScreenRefusesNamesInUse)
{
    init_screen("other", curbp);
    // A screen's own present name counts as in use too.
    EXPECT_EQ(answer(rename_screen, "MAIN\r"), FALSE);
    EXPECT_EQ(ed_message(), "[Screen name already in use]");
    EXPECT_EQ(answer(rename_screen, "other\r"), FALSE);
    EXPECT_EQ(answer(rename_screen, "\x07"), ABORT);
    EXPECT_EQ(answer(rename_screen, "Main\r"), TRUE); // names compare with case
    EXPECT_EQ(screen_names(), (std::vector<std::string>{"Main", "other"}));
    EXPECT_EQ(lookup_screen("MAIN"), nullptr);
    EXPECT_EQ(lookup_screen("other"), first_screen->next);
}

TEST_F(ScreenTest, ScreenListLayout)
{
    // Front screen: two windows on "main". A screen with a 20-character
    // name, and one whose buffer names overflow 78 columns.
    splitwind(FALSE, 1);
    init_screen("a-twenty-char-name!!", curbp);
    // Names start at column 15 and each is 12 long. Four with their blanks end at column 66, and a
    // fifth would reach 79, past the 78 allowed, so it goes to an indented second line.
    const char* names[] = {"buffer-one-1", "buffer-two-2", "buffer-three", "buffer-four4", "buffer-five5",
                           "buffer-six-6"};
    Screen* wide = init_screen("wide", curbp);
    select_screen(wide, FALSE);
    // Five splits make six windows. The tallest is split each time, since halving the same one
    // over and over would soon leave it too small.
    for (int i = 1; i < 6; ++i) {
        Window* big = wheadp;
        for (Window* wp = wheadp; wp; wp = wp->next)
            if (wp->rows > big->rows)
                big = wp;
        curwp = big;
        ASSERT_EQ(splitwind(FALSE, 1), TRUE);
    }
    int i = 0;
    for (Window* wp = wheadp; wp; wp = wp->next, ++i) {
        // Both globals are set before the swap to keep them in step, so that the old buffer loses
        // a window and the new one gains it.
        curwp = wp;
        curbp = wp->buffer;
        swbuffer(bfind(names[i], TRUE, 0));
    }
    ASSERT_EQ(i, 6);

    EXPECT_EQ(screenlist(), TRUE);
    // A buffer is listed once for each window, hence "main main". The 20-character name is cut to
    // the 15 columns of its field, with no blank before the buffer name.
    EXPECT_EQ(lines_of(slistp), (std::vector<std::string>{
                                    "Screen         Buffers",
                                    "------         -------",
                                    "wide           buffer-one-1 buffer-two-2 buffer-three buffer-four4",
                                    "               buffer-five5 buffer-six-6",
                                    "MAIN           main main",
                                    "a-twenty-char-nmain",
                                }));
    EXPECT_FALSE(slistp->flags & BUF_CHANGED);
    EXPECT_EQ(slistp->file_name[0], '\0');
    EXPECT_TRUE(counts_exact());

    // Building it again replaces the old list.
    EXPECT_EQ(screenlist(), TRUE);
    // Still six lines; adding to the old list would have given twelve.
    EXPECT_EQ(lines_of(slistp).size(), 6u);
}

TEST_F(ScreenTest, ListScreensShowsTheList)
{
    popflag = 0;
    EXPECT_EQ(list_screens(FALSE, 1), TRUE);
    EXPECT_EQ(slistp->window_count, 1);
    EXPECT_TRUE(slistp->modes & MDVIEW);
    EXPECT_EQ(gettwnum(), 2);
    update(TRUE);
    bool shown = false;
    // The list's window may start at any height, so all rows are searched for the entry.
    for (int r = 0; r < 23; ++r)
        shown |= ed_row(r) == "MAIN           main";
    EXPECT_TRUE(shown);
}

TEST_F(ScreenTest, RefreshPaintsFromBackAndKeepsOrder)
{
    Buffer* a = bfind("alpha", TRUE, 0);
    addline(a, "alpha text");
    Buffer* b = bfind("beta", TRUE, 0);
    addline(b, "beta text");
    init_screen("A", a);
    init_screen("B", b);
    ed_load("main text");

    memterm.log.clear();
    memterm.logging = true;
    refresh_screen(first_screen);
    memterm.logging = false;
    EXPECT_EQ(screen_names(), (std::vector<std::string>{"MAIN", "A", "B"}));
    // The front screen is painted last, so its text is what stays on the terminal.
    EXPECT_EQ(ed_row(0), "main text");
    EXPECT_EQ(memterm.log.empty() ? "" : memterm.log.front(), "clear");

    // From a screen further back: it and those behind it come forward.
    refresh_screen(first_screen->next);
    EXPECT_EQ(screen_names(), (std::vector<std::string>{"A", "B", "MAIN"}));
    EXPECT_EQ(ed_row(0), "alpha text");
    EXPECT_TRUE(counts_exact());

    // With redisplay held off nothing moves.
    gflags |= GFL_NOREDRAW;
    // Without the flag, starting from B would have turned the order into B, MAIN, A.
    refresh_screen(first_screen->next);
    gflags &= ~GFL_NOREDRAW;
    EXPECT_EQ(screen_names(), (std::vector<std::string>{"A", "B", "MAIN"}));
}

// Repainting must not nest one call per screen: on a small stack a long
// list of screens would overflow it.
TEST_F(ScreenTest, ManyScreensRefreshOnASmallStack)
{
    // 64 KB shared among 10000 screens is under 7 bytes each, far less than a call frame, so one
    // nested call per screen could not fit.
    constexpr int count = 10000;
    for (int i = 0; i < count; ++i)
        ASSERT_NE(init_screen(std::string("s").append(std::to_string(i)).c_str(), curbp), nullptr);

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 64 * 1024);
    pthread_t worker;
    auto run = [](void*) -> void* {
        refresh_screen(first_screen);
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&worker, &attr, run, nullptr), 0);
    // The editor's globals have no lock here, so the worker must have finished before the list is
    // read again.
    pthread_join(worker, nullptr);
    pthread_attr_destroy(&attr);

    EXPECT_EQ(first_screen->name, std::string("MAIN"));
    EXPECT_EQ(first_screen->next->name, std::string("s0"));
    Screen* last = first_screen;
    while (last->next)
        last = last->next;
    EXPECT_EQ(last->name, std::string("s").append(std::to_string(count - 1)));
    // One window for each added screen plus the one of MAIN, 10001 in all.
    EXPECT_EQ(curbp->window_count, count + 1);
}
