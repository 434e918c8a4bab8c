// The line primitives: text results, the position rules for every window
// showing the buffer, undo records left behind, refusals and failures.
#include <cstring>
#include <string>

#include "edit/entry.h"
#include "display/display.h"
#include "harness.h"
#include "text/alloc.h"
#include "text/buffer.h"
#include "text/flags.h"
#include "text/kill.h"
#include "text/line.h"
#include "text/records.h"
#include "text/undo.h"

namespace {

// Walks the circular list from the line after the header until it meets the header again and ends
// each line with a newline, the last one too. The two lines "ab" and "cd" give "ab\ncd\n", an
// empty last line shows as one more "\n", and a buffer without lines gives "".
std::string text_of(Buffer* bp)
{
    std::string out;
    for (Line* lp = bp->header->next; lp != bp->header; lp = lp->next) {
        out.append(lp->text, (std::size_t)lp->used);
        out += '\n';
    }
    return out;
}

// Fixture for position rules: two windows show one buffer, so a test can edit through the current
// window and see what became of the point, marks and top line of the other. A round that starts
// over with ed_stop and ed_start must call load again, since that is what makes the second window.
class TwoWindows : public EditorTest {
protected:
    Window* other = nullptr;

    // Loads the text and opens a second window on the buffer, below the
    // current one, with the same point.
    void load(const std::string& text)
    {
        ed_load(text);
        // The copy takes over point, marks and top line, so both windows start out alike. The
        // buffer's window count has to go up with it, because the redraw flag a change sets
        // depends on whether the buffer is in two windows.
        other = (Window*)room(sizeof(Window));
        *other = *curwp;
        other->next = curwp->next;
        curwp->next = other;
        ++curbp->window_count;
        // Drops the records that loading may have left, so undo_count and undo_head in a test
        // speak of its own edits.
        undo_zot(curbp);
    }
    // Lines count from 1, and the number after the last line means the header, which is the end of
    // the buffer: with one line loaded, put(curwp, 2, 0) is the end. Nothing checks the offset
    // here.
    void put(Window* wp, int line, int off)
    {
        wp->point_line = ed_line(line);
        wp->point_off = off;
    }
    void mark(Window* wp, int m, int line, int off)
    {
        wp->mark_line[m] = ed_line(line);
        wp->mark_off[m] = off;
    }
    // (line number, offset) of a position, 0 for the header line.
    static std::pair<int, int> where(Line* lp, int off)
    {
        // The search for lp ends by itself when lp is the header, which gives 0. If the walk comes
        // round to the header while looking for another line, that line has left the buffer and
        // the answer is {-1, -1}, a value no expected position has.
        int n = 1;
        for (Line* p = curbp->header->next; p != lp; p = p->next, ++n)
            if (p == curbp->header)
                return {-1, -1};
        return {lp == curbp->header ? 0 : n, off};
    }
    // Lets an expected position stand inside EXPECT_EQ: the comma of a bare {2, 5} would split the
    // macro's arguments, while the one inside at(2, 5) is shielded by the parentheses.
    static std::pair<int, int> at(int line, int off) { return {line, off}; }
    // Every position of every window must be a live line of its buffer
    // within its text.
    static void check_valid()
    {
        allwindows([](Window* wp) {
            Buffer* bp = wp->buffer;
            auto live = [&](Line* lp, int off) {
                // A null line is a mark that was never set, which is a legal state.
                if (lp == nullptr)
                    return;
                // Compares addresses while walking the live lines and reads lp->used after a
                // match, so a position left on a freed line is reported without being followed.
                bool found = lp == bp->header;
                for (Line* p = bp->header->next; !found && p != bp->header; p = p->next)
                    found = p == lp;
                EXPECT_TRUE(found) << "position on a line that left the buffer";
                if (found) {
                    EXPECT_GE(off, 0);
                    // An offset equal to the length is legal: it is the place after the last byte.
                    EXPECT_LE(off, lp->used);
                }
            };
            live(wp->point_line, wp->point_off);
            live(wp->top_line, 0);
            for (int i = 0; i < NMARKS; ++i)
                live(wp->mark_line[i], wp->mark_off[i]);
        });
    }
};

// Inserting two bytes at offset 3 takes the typing window's point to 5, while the other window's
// point and mark at 3 stay in front of the new text. Its mark at 5 lies after the insertion and
// becomes 7; a mark at 1 is not touched.
TEST_F(TwoWindows, InsertKeepsOtherWindowsPointAtTheInsertionBeforeTheText)
{
    // Both paths: the line has spare room, or it must be replaced.
    for (int grow : {0, 1}) {
        SCOPED_TRACE(grow ? "line replaced" : "line has room");
        load("one\nabcdef\nthree");
        if (!grow) { // give the line spare room first
            put(curwp, 2, 6);
            // Inserting ten bytes makes the line grow, and deleting them shortens the text but not
            // the storage. The assertion after it asks for at least two free bytes, just what the
            // insertion under test needs.
            ASSERT_EQ(linsert(10, 'z'), TRUE);
            ASSERT_EQ(ldelete(-10, FALSE), TRUE);
            ASSERT_GT(ed_line(2)->size, ed_line(2)->used + 1);
        }
        Line* before = ed_line(2);
        put(curwp, 2, 3);
        put(other, 2, 3);
        mark(other, 0, 2, 3);
        mark(other, 1, 2, 5);
        mark(curwp, 2, 2, 1);
        other->top_line = before;
        ASSERT_EQ(linsert(2, 'X'), TRUE);
        EXPECT_EQ(text_of(curbp), "one\nabcXXdef\nthree\n");
        // The line's address tells which path ran: the same Line when there was room, another one
        // when it was replaced. The other window's top_line must then follow to the replacement.
        EXPECT_EQ(grow != 0, ed_line(2) != before);
        EXPECT_EQ(where(curwp->point_line, curwp->point_off), at(2, 5));
        EXPECT_EQ(where(other->point_line, other->point_off), at(2, 3));
        EXPECT_EQ(where(other->mark_line[0], other->mark_off[0]), at(2, 3));
        EXPECT_EQ(where(other->mark_line[1], other->mark_off[1]), at(2, 7));
        EXPECT_EQ(where(curwp->mark_line[2], curwp->mark_off[2]), at(2, 1));
        EXPECT_EQ(other->top_line, ed_line(2));
        EXPECT_TRUE(curwp->flags & WIN_HARD) << "a buffer in two windows is redrawn whole";
        EXPECT_TRUE(curbp->flags & BUF_CHANGED);
        check_valid();
        ed_stop();
        ed_start();
    }
}

// The header holds no text, so typing there has to create a line in front of it. The typing window
// moves into that line, while the other window stays on the header and so still stands at the end
// of the buffer.
TEST_F(TwoWindows, TypingAtTheEndOfTheBufferMakesANewLastLine)
{
    load("ab");
    put(curwp, 2, 0); // the header: end of the buffer
    put(other, 2, 0);
    ASSERT_EQ(linsert(3, 'q'), TRUE);
    EXPECT_EQ(text_of(curbp), "ab\nqqq\n");
    EXPECT_EQ(where(curwp->point_line, curwp->point_off), at(2, 3));
    EXPECT_EQ(where(other->point_line, other->point_off), at(0, 0));
    // Line storage is rounded up to a multiple of 16 bytes, so three typed bytes leave spare room.
    EXPECT_EQ(ed_line(2)->size % 16, 0);
    check_valid();
}

// Splitting "abcdef" at 2 leaves the other window's point at 1 in the first half. Positions at or
// after the split go to the second half, less 2: a mark at 2 becomes 0 and one at 5 becomes 3. A
// mark right at the split thus moves along, unlike one right at an insertion.
TEST_F(TwoWindows, SplitMovesPositionsBeforeThePointToTheNewLine)
{
    load("abcdef");
    put(curwp, 1, 2);
    put(other, 1, 1);
    mark(other, 0, 1, 2);
    mark(other, 1, 1, 5);
    other->top_line = ed_line(1);
    ASSERT_EQ(lnewline(), TRUE);
    EXPECT_EQ(text_of(curbp), "ab\ncdef\n");
    EXPECT_EQ(where(curwp->point_line, curwp->point_off), at(2, 0));
    EXPECT_EQ(where(other->point_line, other->point_off), at(1, 1));
    EXPECT_EQ(where(other->mark_line[0], other->mark_off[0]), at(2, 0));
    EXPECT_EQ(where(other->mark_line[1], other->mark_off[1]), at(2, 3));
    EXPECT_EQ(other->top_line, ed_line(1));
    check_valid();

    put(curwp, 2, 0); // at offset 0: an empty line goes in before
    ASSERT_EQ(lnewline(), TRUE);
    EXPECT_EQ(text_of(curbp), "ab\n\ncdef\n");
    EXPECT_EQ(where(curwp->point_line, curwp->point_off), at(3, 0));
}

// Both directions remove "cde", offsets 2 to 5: forward from 2 or backward from 5. A position
// inside the gap falls back to 2, one behind it loses 3 (7 becomes 4, 6 becomes 3), and one at its
// start stays.
TEST_F(TwoWindows, DeletionClosesTheGapInEveryWindow)
{
    struct Case {
        const char* what;
        long n;
        int other_off; // other window's point on line 1 before
        int mark_off;  // current window's mark 0 on line 1 before
        const char* after;
        int point_after, other_after, mark_after;
    };
    const Case cases[] = {
        {"forward, other inside", 3, 3, 7, "abfg\nxyz\n", 2, 2, 4},
        {"forward, other after", 3, 6, 2, "abfg\nxyz\n", 2, 3, 2},
        {"backward, other inside", -3, 3, 7, "abfg\nxyz\n", 2, 2, 4},
        {"backward, other after", -3, 6, 5, "abfg\nxyz\n", 2, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load("abcdefg\nxyz");
        put(curwp, 1, c.n > 0 ? 2 : 5);
        put(other, 1, c.other_off);
        mark(curwp, 0, 1, c.mark_off);
        ASSERT_EQ(ldelete(c.n, FALSE), TRUE);
        EXPECT_EQ(text_of(curbp), c.after);
        EXPECT_EQ(where(curwp->point_line, curwp->point_off), at(1, c.point_after));
        EXPECT_EQ(where(other->point_line, other->point_off), at(1, c.other_after));
        EXPECT_EQ(where(curwp->mark_line[0], curwp->mark_off[0]), at(1, c.mark_after));
        check_valid();
        ed_stop();
        ed_start();
    }
}

// The joined line starts with the two bytes of "ab", so positions from "cdef" gain 2: offset 3
// becomes 5 and offset 0 becomes 2. The top line pointed at the line that vanished and must end on
// the joined one.
TEST_F(TwoWindows, DeletingALineBreakJoinsAndMovesPositionsOnTheNextLine)
{
    // Join into the line's spare room, and into a new line.
    for (int room_left : {1, 0}) {
        SCOPED_TRACE(room_left ? "fits" : "new line");
        load("ab\ncdef\nz");
        if (room_left) {
            put(curwp, 1, 2);
            ASSERT_EQ(linsert(20, 'q'), TRUE);
            ASSERT_EQ(ldelete(-20, FALSE), TRUE);
        }
        put(curwp, 1, 2);
        put(other, 2, 3);
        mark(other, 3, 2, 0);
        other->top_line = ed_line(2);
        ASSERT_EQ(ldelete(1, TRUE), TRUE);
        EXPECT_EQ(text_of(curbp), "abcdef\nz\n");
        EXPECT_EQ(where(curwp->point_line, curwp->point_off), at(1, 2));
        EXPECT_EQ(where(other->point_line, other->point_off), at(1, 5));
        EXPECT_EQ(where(other->mark_line[3], other->mark_off[3]), at(1, 2));
        EXPECT_EQ(other->top_line, ed_line(1));
        EXPECT_STREQ(getkill(), "\r");
        check_valid();
        ed_stop();
        ed_start();
    }
}

// Two steps back from the start of "cd" take the line break and then the "b". The kill still reads
// in text order, "b\r", because backward kills are put in front. The other point goes from 1 to 3
// by the join, then to 2 by the loss of "b".
TEST_F(TwoWindows, BackwardDeleteAtALineStartJoinsWithTheLineAbove)
{
    load("ab\ncd");
    put(curwp, 2, 0);
    put(other, 2, 1);
    next_kill();
    ASSERT_EQ(ldelete(-2, TRUE), TRUE);
    EXPECT_EQ(text_of(curbp), "acd\n");
    EXPECT_EQ(where(curwp->point_line, curwp->point_off), at(1, 1));
    EXPECT_EQ(where(other->point_line, other->point_off), at(1, 2));
    EXPECT_STREQ(getkill(), "b\r");
    check_valid();
}

TEST_F(TwoWindows, DeletingAtTheEndOfTheBuffer)
{
    // After a non-empty last line there is no line break to delete: the
    // text stays, nothing is recorded, nothing reaches the kill ring.
    load("ab\ncd");
    put(curwp, 2, 2);
    next_kill();
    // Cleared first because the call is expected to set it again: the deletion reports success and
    // marks the buffer changed even though the text stays as it was.
    curbp->flags &= ~BUF_CHANGED;
    ASSERT_EQ(ldelete(1, TRUE), TRUE);
    EXPECT_EQ(text_of(curbp), "ab\ncd\n");
    EXPECT_EQ(curbp->undo_count, 0);
    EXPECT_TRUE(curbp->flags & BUF_CHANGED);
    EXPECT_EQ(kbufh[kill_index], nullptr);

    // Backward from the end of the buffer: the point steps over the
    // implied line break, and only real text is killed.
    put(curwp, 3, 0);
    // Of the two steps back, the first is spent on the implied line break and the second takes
    // "d", so the kill holds one byte.
    ASSERT_EQ(ldelete(-2, TRUE), TRUE);
    EXPECT_EQ(text_of(curbp), "ab\nc\n");
    EXPECT_STREQ(getkill(), "d");

    // An empty last line goes, and positions on it end at the buffer's end.
    load("ab\n");
    ASSERT_EQ(text_of(curbp), "ab\n\n");
    put(curwp, 2, 0);
    put(other, 2, 0);
    next_kill();
    ASSERT_EQ(ldelete(1, TRUE), TRUE);
    EXPECT_EQ(text_of(curbp), "ab\n");
    EXPECT_EQ(curwp->point_line, curbp->header);
    EXPECT_EQ(other->point_line, curbp->header);
    EXPECT_STREQ(getkill(), "\r");
    check_valid();

    put(curwp, 2, 0); // on the header itself: nothing to delete forward
    EXPECT_EQ(ldelete(1, FALSE), FALSE);
    put(curwp, 1, 0); // at the very start: nothing backward
    EXPECT_EQ(ldelete(-1, FALSE), FALSE);
}

// A buffer in no window keeps its point and marks in the Buffer itself. When their line is freed
// they must move to the start of the following line, whatever their old offset, or they would
// point at freed memory.
TEST_F(TwoWindows, FreeingALineMovesSavedPositionsOfUndisplayedBuffers)
{
    Buffer* bp = bfind("hidden", TRUE, 0);
    ASSERT_NE(bp, nullptr);
    ASSERT_EQ(addline(bp, "one"), TRUE);
    ASSERT_EQ(addline(bp, "two"), TRUE);
    EXPECT_EQ(bp->point_line, bp->header->next) << "addline moves a point off the header";
    bp->point_line = bp->header->next;
    bp->point_off = 2;
    bp->mark_line[4] = bp->header->next;
    bp->mark_off[4] = 3;
    lfree(bp->header->next);
    EXPECT_EQ(bp->point_line, bp->header->next);
    EXPECT_EQ(bp->point_off, 0);
    EXPECT_EQ(bp->mark_line[4], bp->header->next);
    EXPECT_EQ(bp->mark_off[4], 0);
    EXPECT_EQ(text_of(bp), "two\n");
}

// Offsets and lengths here go past what a signed 16-bit number holds, so a narrow type anywhere in
// insertion, split, join or deletion would show as a wrong length or position.
TEST_F(TwoWindows, LinesLongerThan32767Bytes)
{
    load("x");
    const int big = 100000;
    put(curwp, 1, 0);
    ASSERT_EQ(linsert(big, 'a'), TRUE);
    ASSERT_EQ(ed_line(1)->used, big + 1);
    put(curwp, 1, 60000);
    put(other, 1, 70000);
    ASSERT_EQ(linsert(1, 'M'), TRUE);
    EXPECT_EQ(where(other->point_line, other->point_off), at(1, 70001));
    // The split falls after the "M", at 60001. The first line keeps 60001 bytes, the second gets
    // 100002 - 60001 = 40001, and the other point goes from 70001 to 10000.
    ASSERT_EQ(lnewline(), TRUE);
    EXPECT_EQ(ed_line(1)->used, 60001);
    EXPECT_EQ(ed_line(2)->used, big + 1 - 60000);
    EXPECT_EQ(where(other->point_line, other->point_off), at(2, 10000));
    ASSERT_EQ(ldelete(-1, FALSE), TRUE); // join back
    EXPECT_EQ(ed_line(1)->used, big + 2);
    EXPECT_EQ(where(other->point_line, other->point_off), at(1, 70001));
    put(curwp, 1, 50000);
    // Removes offsets 50000 up to 90000, which takes the "M" along and pulls the other point back
    // to 50000. What stays is 50000 and 10001 letters "a" and the "x".
    ASSERT_EQ(ldelete(40000, TRUE), TRUE);
    EXPECT_EQ(ed_line(1)->used, big + 2 - 40000);
    EXPECT_EQ(where(other->point_line, other->point_off), at(1, 50000));
    std::string line(ed_line(1)->text, (std::size_t)ed_line(1)->used);
    EXPECT_EQ(line, std::string(60001, 'a') + "x");
    // The kill is 40000 bytes long, but getkill hands out no more than the first 127.
    EXPECT_STREQ(getkill(), std::string(127, 'a').c_str());
    check_valid();
}

TEST_F(TwoWindows, ViewModeRefusesEveryChange)
{
    load("abc");
    curbp->modes |= MDVIEW;
    put(curwp, 1, 1);
    EXPECT_EQ(linsert(1, 'x'), FALSE);
    EXPECT_EQ(ed_message(), "[Key illegal in VIEW mode]");
    EXPECT_EQ(lnewline(), FALSE);
    EXPECT_EQ(ldelete(1, FALSE), FALSE);
    EXPECT_EQ(ldelnewline(), FALSE);
    EXPECT_EQ(linstr("yz"), FALSE);
    EXPECT_EQ(lowrite('q'), FALSE);
    EXPECT_EQ(text_of(curbp), "abc\n");
    EXPECT_EQ(curbp->undo_count, 0);
}

// An operation must get the memory it needs before it touches text, positions or undo list, so
// that a refusal leaves the buffer as it was.
TEST_F(TwoWindows, AFailedAllocationChangesNothingAndRecordsNothing)
{
    struct Case {
        const char* what;
        // Lambdas without captures convert to plain function pointers, which lets the table hold
        // the operations themselves.
        int (*op)();
    };
    const Case cases[] = {
        {"insert that grows the line", [] { return linsert(40, 'x'); }},
        {"split", [] { return lnewline(); }},
        {"join into a new line", [] { return ldelete(1, FALSE); }},
        {"kill chunk", [] { next_kill(); return ldelete(3, TRUE); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load("abcd\nefgh");
        // The end of "abcd" suits the first three cases: the delete there meets the line break and
        // has to join. The kill case starts at 0 instead, so that its three bytes lie within one
        // line and no join is involved.
        put(curwp, 1, 4);
        if (std::strcmp(c.what, "kill chunk") == 0)
            put(curwp, 1, 0);
        // Recording is switched on so that an undo count of 0 means something.
        undoflag = 1;
        alloc_fail(0, -1);
        EXPECT_EQ(c.op(), FALSE);
        // Memory must be available again before ed_start sets up the next round.
        alloc_fail_off();
        EXPECT_EQ(text_of(curbp), "abcd\nefgh\n");
        EXPECT_EQ(curbp->undo_count, 0);
        check_valid();
        ed_stop();
        ed_start();
    }
}

// A byte 13 in the string splits the line, yet the whole string leaves a single undo record of
// count 3 rather than one for each byte or line.
TEST_F(TwoWindows, StringsAndOverwriting)
{
    load("ab\tcd");
    put(curwp, 1, 1);
    ASSERT_EQ(linstr("X\rY"), TRUE);
    EXPECT_EQ(text_of(curbp), "aX\nYb\tcd\n");
    ASSERT_NE(curbp->undo_head, nullptr);
    EXPECT_EQ(curbp->undo_head->kind, OP_ISTR);
    EXPECT_EQ(curbp->undo_head->count, 3);
    EXPECT_EQ(curbp->undo_count, 1);

    put(curwp, 2, 1); // over 'b': replaced
    ASSERT_EQ(lowrite('1'), TRUE);
    ASSERT_EQ(lowrite('2'), TRUE); // over a tab at offset 2: goes in front
    EXPECT_EQ(text_of(curbp), "aX\nY12\tcd\n");
    put(curwp, 2, 6); // at the end: plain insertion; 13 splits
    ASSERT_EQ(lover("e\rf"), TRUE);
    EXPECT_EQ(text_of(curbp), "aX\nY12\tcde\nf\n");

    char got[NSTRING];
    load(std::string(200, 'w'));
    put(curwp, 1, 0);
    // The line has 200 bytes; the copy is cut to 127 to fit the caller's buffer with its closing
    // null.
    EXPECT_EQ(std::string(getctext(got)), std::string(127, 'w'));
}

TEST_F(TwoWindows, ReplacingThePointLine)
{
    ed_load("ab\nc|d\nef");
    ASSERT_EQ(putctext("XY"), TRUE);
    EXPECT_EQ(text_of(curbp), "ab\nXY\nef\n");
    EXPECT_EQ(curwp->point_line, ed_line(2));
}

TEST_F(TwoWindows, InsertSpaceLeavesThePointBeforeTheSpaces)
{
    load("ab");
    put(curwp, 1, 1);
    ASSERT_EQ(insspace(TRUE, 3), TRUE);
    EXPECT_EQ(text_of(curbp), "a   b\n");
    EXPECT_EQ(where(curwp->point_line, curwp->point_off), at(1, 1));
}

} // namespace
