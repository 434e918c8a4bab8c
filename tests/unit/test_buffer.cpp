// Buffer management: the name-ordered list, switching with the hand-over
// of points and marks, the buffer hooks, reading unread buffers, clearing,
// destroying and the buffer listing.
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "command/bufcmd.h"
#include "command/bind.h"
#include "display/display.h"
#include "display/memterm.h"
#include "harness.h"
#include "text/alloc.h"
#include "text/buffer.h"
#include "text/line.h"
#include "text/records.h"
#include "text/undo.h"

namespace {

// Walks the whole list but keeps only the names asked for, so system buffers and those left by an
// earlier case do not disturb the order being checked.
std::vector<std::string> names_in_list(const std::vector<std::string>& among)
{
    std::vector<std::string> out;
    for (Buffer* bp = bheadp; bp; bp = bp->next)
        for (const std::string& n : among)
            if (n == bp->name)
                out.push_back(n);
    return out;
}

std::vector<std::string> rows_of(Buffer* bp)
{
    std::vector<std::string> rows;
    for (Line* lp = bp->header->next; lp != bp->header; lp = lp->next)
        rows.emplace_back(lp->text, (std::size_t)lp->used);
    return rows;
}

Buffer* with_lines(const char* name, std::initializer_list<const char*> lines)
{
    Buffer* bp = bfind(name, TRUE, 0);
    for (const char* l : lines)
        addline(bp, l);
    // A new buffer's point rests on the header, so it is moved to the first line of text.
    bp->point_line = bp->header->next;
    return bp;
}

// A second window below the current one, showing the same buffer.
Window* split_here()
{
    // Copying the whole structure gives the new window the same point, marks and top line as the
    // current one; only next differs.
    Window* wp = (Window*)room(sizeof(Window));
    *wp = *curwp;
    wp->next = curwp->next;
    curwp->next = wp;
    // swbuffer saves the window's point into a buffer when the last window showing it goes, so the
    // count has to match the windows.
    ++curbp->window_count;
    return wp;
}

// curbp must be the buffer of curwp, so the two change together.
void make_current(Window* wp)
{
    curwp = wp;
    curbp = wp->buffer;
}

using Buffers = EditorTest;

TEST_F(Buffers, NewBuffersGoInByteOrderOfTheirNames)
{
    struct Case {
        std::vector<std::string> made;
        std::vector<std::string> listed;
    };
    // A byte above 127 must sort after the ASCII letters: \xe9 is 233 and z is 122, while read as
    // a signed char it would be -23 and come first.
    const Case cases[] = {
        {{"b", "a", "c"}, {"a", "b", "c"}},
        {{"abc", "ab", "a"}, {"a", "ab", "abc"}},                // a prefix comes first
        {{"\xe9t\xe9", "zz", "Z", "_"}, {"Z", "_", "zz", "\xe9t\xe9"}}, // bytes unsigned
    };
    for (const Case& c : cases) {
        for (const std::string& n : c.made)
            ASSERT_NE(bfind(n.c_str(), TRUE, 0), nullptr);
        EXPECT_EQ(names_in_list(c.made), c.listed);
    }
    EXPECT_EQ(bfind("a", TRUE, 0), bfind("a", FALSE, 0)) << "found, not made again";
    EXPECT_EQ(bfind("nothing", FALSE, 0), nullptr);
}

TEST_F(Buffers, ANewBufferStartsEmpty)
{
    // The global modes are set just for this call and cleared before the checks: the new buffer
    // has to keep its own copy of them.
    gmode = MDWRAP | MDEXACT;
    Buffer* bp = bfind(std::string(300, 'n').c_str(), TRUE, BUF_INVISIBLE);
    gmode = 0;
    ASSERT_NE(bp, nullptr);
    EXPECT_EQ(std::strlen(bp->name), (std::size_t)NBUFN - 1) << "a long name is cut to fit";
    EXPECT_EQ(bp->header->next, bp->header);
    EXPECT_EQ(bp->header->prev, bp->header);
    EXPECT_EQ(bp->point_line, bp->header);
    EXPECT_EQ(bp->mark_line[0], nullptr);
    EXPECT_EQ(bp->active, 1);
    EXPECT_EQ(bp->flags, BUF_INVISIBLE);
    EXPECT_EQ(bp->modes, MDWRAP | MDEXACT);
    EXPECT_EQ(bp->param_count, -1);
    EXPECT_EQ(bp->undo_head, nullptr);
    EXPECT_EQ(bp->access_stamp, access_time);
}

TEST_F(Buffers, SwitchingHandsPointsAndMarksOver)
{
    Buffer* a = curbp;
    ed_load("one\ntwo\nthree");
    Buffer* b = with_lines("b", {"bee", "bop"});
    b->point_line = b->header->next->next;
    b->point_off = 2;
    b->mark_line[3] = b->header->next;
    b->mark_off[3] = 1;
    Window* w1 = curwp;
    Window* w2 = split_here();
    Line* saved = a->point_line;

    // a stays in w2, so its saved point is left alone.
    int stamp = access_time;
    ASSERT_EQ(swbuffer(b), TRUE);
    EXPECT_EQ(curbp, b);
    EXPECT_EQ(w1->buffer, b);
    EXPECT_EQ(a->window_count, 1);
    EXPECT_EQ(b->window_count, 1);
    EXPECT_EQ(a->point_line, saved);
    EXPECT_EQ(w1->point_line, b->header->next->next);
    EXPECT_EQ(w1->point_off, 2);
    EXPECT_EQ(w1->mark_line[3], b->header->next);
    EXPECT_EQ(w1->top_line, b->header);
    EXPECT_EQ(w1->flags & (WIN_FORCE | WIN_HARD | WIN_MODE), WIN_FORCE | WIN_HARD | WIN_MODE);
    // A switch advances the clock by one and stamps the buffer entered; getoldb compares these
    // stamps.
    EXPECT_EQ(access_time, stamp + 1);
    EXPECT_EQ(b->access_stamp, access_time);

    // Leaving a's last window saves that window's point.
    make_current(w2);
    w2->point_line = a->header->next->next;
    w2->point_off = 3;
    w2->mark_line[0] = a->header->next;
    // b is already on show in w1, so w2 takes its point and marks from that window rather than
    // from the copy saved in b.
    ASSERT_EQ(swbuffer(b), TRUE);
    EXPECT_EQ(a->window_count, 0);
    EXPECT_EQ(a->point_line, a->header->next->next);
    EXPECT_EQ(a->point_off, 3);
    EXPECT_EQ(a->mark_line[0], a->header->next);
    EXPECT_EQ(w2->point_line, w1->point_line) << "copied from the window already showing b";
    EXPECT_EQ(w2->mark_line[3], w1->mark_line[3]);

    // And coming back restores it.
    ASSERT_EQ(swbuffer(a), TRUE);
    EXPECT_EQ(w2->point_line, a->header->next->next);
    EXPECT_EQ(w2->point_off, 3);
    EXPECT_EQ(w2->mark_line[0], a->header->next);
    EXPECT_EQ(b->window_count, 1);
    EXPECT_EQ(b->point_line, b->header->next->next) << "b is still shown in w1";
}

// Written by both hooks, so one list shows their order as well as the buffer that was current when
// each ran.
std::vector<std::string> hook_log;
int log_exb(int, int)
{
    hook_log.push_back(std::string("leave ") + curbp->name);
    return TRUE;
}
int log_buf(int, int)
{
    hook_log.push_back(std::string("enter ") + curbp->name);
    return TRUE;
}

TEST_F(Buffers, SwitchingRunsTheBufferHooks)
{
    Buffer* b = bfind("other", TRUE, 0);
    std::string from = curbp->name;
    hook_log.clear();
    exbhook = {0, BIND_COMMAND, (void*)&log_exb};
    bufhook = {0, BIND_COMMAND, (void*)&log_buf};
    ASSERT_EQ(swbuffer(b), TRUE);
    exbhook = bufhook = {0, BIND_EMPTY, nullptr};
    EXPECT_EQ(hook_log, (std::vector<std::string>{"leave " + from, "enter other"}));
}

TEST_F(Buffers, AnUnreadBufferIsReadOnItsFirstSwitch)
{
    char path[] = "/tmp/quelt_bufXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The - 1 below keeps the terminating NUL out of the file. The final newline ends the second
    // line and must not give an empty third.
    const char text[] = "first\nsecond\n";
    ASSERT_EQ(write(fd, text, sizeof text - 1), (ssize_t)(sizeof text - 1));
    close(fd);

    Buffer* bp = bfind("unread", TRUE, 0);
    // With active at 0 the file named in file_name has not been read yet; swbuffer reads it and
    // sets active.
    bp->active = 0;
    bytecopy(bp->file_name, path, NFILEN - 1);
    ASSERT_EQ(swbuffer(bp), TRUE);
    std::remove(path);
    EXPECT_EQ(bp->active, 1);
    EXPECT_EQ(rows_of(bp), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(curwp->point_line, bp->header->next);
    EXPECT_EQ(curwp->point_off, 0);
}

TEST_F(Buffers, CyclingSkipsInvisibleBuffers)
{
    Buffer* start = curbp;
    for (Buffer* bp = bheadp; bp; bp = bp->next) {
        if (bp != start) {
            ASSERT_TRUE(bp->flags & BUF_INVISIBLE) << "only system buffers besides the first";
        }
    }
    EXPECT_EQ(getdefb(), nullptr);
    EXPECT_EQ(nextbuffer(FALSE, 1), FALSE);

    bfind("xx", TRUE, 0);
    bfind("hidden", TRUE, BUF_INVISIBLE);
    bfind("aa", TRUE, 0);
    ASSERT_EQ(nextbuffer(TRUE, 2), TRUE);
    // From start, two steps through the visible buffers in list order.
    std::vector<Buffer*> ring;
    for (Buffer* bp = bheadp; bp; bp = bp->next)
        if (!(bp->flags & BUF_INVISIBLE))
            ring.push_back(bp);
    ASSERT_EQ(ring.size(), 3u);
    std::size_t at = 0;
    while (ring[at] != start)
        ++at;
    // If start sorts between aa and xx, the ring is aa, start, xx and at is 1; two steps give (1 +
    // 2) % 3 = 0, which is aa. The buffer hidden is passed over without using up a step.
    EXPECT_EQ(curbp, ring[(at + 2) % 3]);
    EXPECT_EQ(nextbuffer(TRUE, 0), FALSE);
}

TEST_F(Buffers, TheLeastRecentlyUsedBufferAndChangedBuffers)
{
    for (Buffer* bp = bheadp; bp; bp = bp->next)
        bp->access_stamp = 0;
    EXPECT_EQ(getoldb(), nullptr);
    Buffer* p = bfind("p", TRUE, 0);
    Buffer* q = bfind("q", TRUE, 0);
    Buffer* r = bfind("r", TRUE, 0);
    p->access_stamp = 5;
    q->access_stamp = 3;
    r->access_stamp = 3;
    EXPECT_EQ(getoldb(), q) << "the first in list order among equals";
    // -1 is lower than 3, yet q is now passed over: this stamp takes a buffer out of the choice.
    q->access_stamp = -1;
    EXPECT_EQ(getoldb(), r);

    EXPECT_EQ(anycb(), FALSE);
    blistp->flags |= BUF_CHANGED; // invisible: not counted
    EXPECT_EQ(anycb(), FALSE);
    r->flags |= BUF_CHANGED;
    EXPECT_EQ(anycb(), TRUE);
}

TEST_F(Buffers, ClearingEmptiesTheBufferAndItsWindowsEndOnTheHeader)
{
    ed_load("ab\nc|d");
    curwp->mark_line[0] = curbp->header->next;
    curbp->mark_line[2] = curbp->header->next;
    curbp->first_col = 4;
    undo_insert(OP_CMND, 0, nullptr);
    ASSERT_EQ(bclear(curbp), TRUE);
    EXPECT_EQ(curbp->header->next, curbp->header);
    EXPECT_EQ(curwp->point_line, curbp->header);
    // Marks in a window move to the header because their line is gone, whereas the marks saved in
    // the buffer are unset.
    EXPECT_EQ(curwp->mark_line[0], curbp->header);
    EXPECT_EQ(curbp->mark_line[2], nullptr);
    EXPECT_EQ(curbp->first_col, 0);
    // The record added above gives the clear something to drop; one left behind would describe
    // text that is no longer there.
    EXPECT_EQ(curbp->undo_head, nullptr);
}

TEST_F(Buffers, AChangedBufferIsClearedOnlyWhenTheUserSaysSo)
{
    Buffer* bp = with_lines("keep", {"text"});
    bp->flags |= BUF_CHANGED;
    memterm_keys("n");
    EXPECT_EQ(bclear(bp), FALSE);
    EXPECT_EQ(rows_of(bp), std::vector<std::string>{"text"});
    memterm_keys("y");
    EXPECT_EQ(bclear(bp), TRUE);
    EXPECT_TRUE(rows_of(bp).empty());
}

TEST_F(Buffers, DestroyingABuffer)
{
    EXPECT_EQ(zotbuf(curbp), FALSE);
    EXPECT_EQ(ed_message(), "Buffer is being displayed");

    Buffer* run = bfind("running", TRUE, 0);
    run->exec_count = 1;
    EXPECT_EQ(zotbuf(run), FALSE);
    EXPECT_EQ(ed_message(), "%Can not kill an executing buffer");
    run->exec_count = 0;

    // A "no" to the question keeps everything the buffer owns.
    Buffer* bp = with_lines("proc", {"line"});
    // Begins with a link and then the name, and is cast to ParamName below; a change to that
    // type's layout has to be followed here.
    struct Param {
        void* next;
        char name[16];
    };
    Param* pm = (Param*)room(sizeof(Param));
    pm->next = nullptr;
    std::strcpy(pm->name, "%x");
    bp->params = (ParamName*)pm;
    Buffer* saved_cur = curbp;
    // undo_insert records into curbp, so bp is made current for this one call and curbp is put
    // back at once.
    curbp = bp;
    undo_insert(OP_CPOS, 0, nullptr);
    curbp = saved_cur;
    bp->flags |= BUF_CHANGED;
    memterm_keys("n");
    EXPECT_EQ(zotbuf(bp), FALSE);
    // The question comes before anything is released: the name, parameters, undo record and lines
    // must all still be there.
    EXPECT_EQ(bfind("proc", FALSE, 0), bp);
    EXPECT_EQ(bp->params, (ParamName*)pm);
    EXPECT_EQ(bp->undo_count, 1);
    EXPECT_EQ(rows_of(bp), std::vector<std::string>{"line"});

    memterm_keys("y");
    EXPECT_EQ(zotbuf(bp), TRUE);
    EXPECT_EQ(bfind("proc", FALSE, 0), nullptr);
    EXPECT_EQ(zotbuf(run), TRUE);
    EXPECT_EQ(bfind("running", FALSE, 0), nullptr);
}

TEST_F(Buffers, TheBufferList)
{
    ed_load("ab\n\nc");
    curbp->flags |= BUF_CHANGED;
    std::string me = curbp->name;
    Buffer* f = with_lines("file", {"12345"});
    bytecopy(f->file_name, "/tmp/some.txt", NFILEN - 1);
    f->modes = MDCMOD | MDVIEW;
    f->flags |= BUF_TRUNCATED | BUF_NARROWED;
    // The first column shows @ for an active buffer, so file has a blank there; * marks a changed
    // one, and # and < come from the two flags set above.
    f->active = 0;
    bfind("zz", TRUE, BUF_INVISIBLE);

    ASSERT_EQ(makelist(FALSE), TRUE);
    std::vector<std::string> want = {
        "ACTN   Modes        Size Buffer          File",
        "---- ----------- ------- --------------- ----",
        "     ...........         Global Modes",
        "  #< .C..V......       6 file            /tmp/some.txt",
        "@*   ...........       6 " + me + " ",
    };
    // Rows follow the name order of the buffer list, and this test does not fix the current
    // buffer's name.
    if (me < "file")
        std::swap(want[3], want[4]);
    EXPECT_EQ(rows_of(blistp), want);

    ASSERT_EQ(makelist(TRUE), TRUE);
    std::vector<std::string> all = rows_of(blistp);
    bool zz = false, undos = false;
    for (const std::string& r : all) {
        zz = zz || r.find(" zz ") != std::string::npos;
        undos = undos || r.find(" [Undos] ") != std::string::npos;
    }
    EXPECT_TRUE(zz && undos) << "invisible buffers are listed on request";

    dispundo = 1;
    Buffer* cur = curbp;
    cur->access_stamp = 42;
    undo_insert(OP_CMND, 0, nullptr);
    ASSERT_EQ(makelist(FALSE), TRUE);
    dispundo = 0;
    std::string row;
    for (const std::string& r : rows_of(blistp))
        if (r.find(" " + me + " ") != std::string::npos)
            row = r;
    // The columns before the name take 25 characters and one blank follows it, 26 in all; padding
    // brings the row to 50, so a four-letter name gets 20 more blanks. The access stamp then takes
    // 5 columns and the undo count 7.
    EXPECT_EQ(row, "@*   ...........       6 " + me + " " + std::string(50 - 26 - me.size(), ' ') + "   42      1");
}

TEST_F(Buffers, RightAlignedNumbers)
{
    struct Case {
        int width;
        long num;
        const char* out;
    };
    const Case cases[] = {{7, 6, "      6"}, {5, 0, "    0"}, {3, 123, "123"}, {1, 9, "9"}};
    for (const Case& c : cases) {
        char out[16];
        // Filled with x so that a missing NUL after the digits would leave extra characters in the
        // result.
        std::memset(out, 'x', sizeof out);
        flong_asc(out, c.width, c.num);
        EXPECT_STREQ(out, c.out);
    }
}

TEST_F(Buffers, UnmarkClearsTheChangedFlag)
{
    curbp->flags |= BUF_CHANGED;
    // Zeroed so that WIN_MODE can come only from unmark.
    curwp->flags = 0;
    ASSERT_EQ(unmark(FALSE, 1), TRUE);
    EXPECT_FALSE(curbp->flags & BUF_CHANGED);
    EXPECT_TRUE(curwp->flags & WIN_MODE);
}

} // namespace

namespace {

// The bytes for ^X and ESC. By the default bindings ^X b selects a buffer, ^X k deletes one and
// ESC \x0e (M-^N) names the current one.
const std::string CX = "\x18", ESC = "\x1b";

using BufferKeys = EditorTest;

TEST_F(BufferKeys, SelectNameAndDeleteBuffers)
{
    std::string first = curbp->name;
    ed_keys(CX + "bnew\r");
    EXPECT_STREQ(curbp->name, "new");
    ed_keys(CX + "k" + "new\r");
    EXPECT_EQ(ed_message(), "Buffer is being displayed");
    ASSERT_NE(bfind("new", FALSE, 0), nullptr);

    bfind("taken", TRUE, 0);
    ed_keys(ESC + "\x0e" + "taken\r" + "fresh\r"); // a taken name asks again
    EXPECT_STREQ(curbp->name, "fresh");
    // \x0e stays a literal of its own: joined with fresh, the f would be read as a third hex
    // digit.
    ed_keys(ESC + "\x0e" + "fresh\r"); // its own name is fine
    EXPECT_STREQ(curbp->name, "fresh");

    ed_keys(CX + "x"); // next-buffer: the only other visible ones
    EXPECT_NE(std::string(curbp->name), "fresh");
    // fresh can be deleted only after next-buffer has left it, since a displayed buffer is
    // refused.
    ed_keys(CX + "k" + "fresh\r");
    EXPECT_EQ(bfind("fresh", FALSE, 0), nullptr);
}

TEST_F(BufferKeys, ListBuffersShowsTheListInAWindow)
{
    popflag = 0; // a window rather than the whole-screen pop-up
    ed_keys(CX + "\x02");
    bool shown = false;
    // Gathers the answer over all windows, as the list need not be in the current one.
    allwindows([&](Window* wp) { shown = shown || wp->buffer == blistp; });
    EXPECT_TRUE(shown);
    EXPECT_EQ(rows_of(blistp)[0], "ACTN   Modes        Size Buffer          File");
}

} // namespace
