#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/memterm.h"
#include "display/mlwrite.h"
#include "display/tcap.h"
#include "display/term.h"
#include "display/window.h"
#include "text/alloc.h"
#include "text/line.h"
#include "display/input.h"
#include "harness.h"
#include "keys.h"
#include "text/records.h"

namespace {

// An editor on a small terminal: 8 rows (6 text rows, the mode line at row
// 6, the message line at row 7) of 40 columns. Redisplay is called
// directly, so the tests do not depend on key bindings.
class Display : public ::testing::Test {
protected:
    void SetUp() override { ed_start(8, 40); }
    void TearDown() override { ed_stop(); }

    // Loads the text, redraws everything and returns to a quiet state.
    static void show(const std::string& text)
    {
        ed_load(text);
        redraw();
    }
    static void redraw()
    {
        upwind();
        update(TRUE);
    }
    // Puts the point at line `line` (from 0), offset `off`.
    static void point(int line, int off)
    {
        Line* lp = curbp->header->next;
        while (line-- > 0)
            lp = lp->next;
        curwp->point_line = lp;
        curwp->point_off = off;
        curwp->flags |= WIN_MOVE;
    }
    static std::string lines(int from, int to, const char* tag = "line")
    {
        std::string s;
        for (int i = from; i <= to; ++i)
            s += std::string(tag) + std::to_string(i) + (i < to ? "\n" : "");
        return s;
    }
    static std::string row(int r) { return ed_row(r); }
    static int pointrow()
    {
        int r = 0;
        for (Line* lp = curwp->top_line; lp != curwp->point_line; lp = lp->next)
            ++r;
        return r;
    }
};

TEST_F(Display, CharacterForms)
{
    struct Case {
        const char* what;
        std::string line;
        int tabsize, disphigh;
        std::string expect;
    } cases[] = {
        {"control byte", "a\x18z", 8, 0, "a^Xz"},
        {"delete byte", "a\x7fz", 8, 0, "a^?z"},
        {"tab in column 3", "abc\tx", 8, 0, "abc     x"},
        {"tab at a stop", "abcdefgh\tx", 8, 0, "abcdefgh        x"},
        {"tab size 4", "a\tb", 4, 0, "a   b"},
        {"tab size 0", "a\tb", 0, 0, "a^Ib"},
        {"high byte as is", "a\xc8z", 8, 0, "a\xc8z"},
        {"high tab", "\x89", 8, 1, "^!^I"},
        {"high letter", "\xc8", 8, 1, "^!H"},
        {"high control", "\x81", 8, 1, "^!^A"},
        {"high delete", "\xff", 8, 1, "^!^?"},
        // C1 bytes would act on terminals honouring 8-bit controls.
        {"C1 byte", "a\x9b" "b", 8, 0, "a^!^[b"},
        {"lowest C1 byte", "\x80", 8, 0, "^!^@"},
        {"highest C1 byte", "\x9f", 8, 0, "^!^_"},
        {"first byte past C1", "\xa0", 8, 0, "\xa0"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        tabsize = k.tabsize;
        disphigh = k.disphigh;
        show(k.line);
        EXPECT_EQ(row(0), k.expect);
    }
}

TEST_F(Display, ModeLineLayout)
{
    show("text");
    const std::string tail40 = std::string(40, '=');
    std::string base = "==== Pellinorax 4.00 () == main ";
    EXPECT_EQ(row(6), base + tail40.substr(base.size()));
    EXPECT_EQ(memterm_rev(6), std::string(40, 'R'));

    curbp->flags |= BUF_CHANGED | BUF_NARROWED;
    curbp->modes = MDWRAP | MDEXACT;
    std::snprintf(curbp->file_name, NFILEN, "a.txt");
    upmode();
    update(TRUE);
    std::string full = "=*<> Pellinorax 4.00 (WRAP EXACT) == main == File: a.txt ";
    ASSERT_GT(full.size(), 40u);
    EXPECT_EQ(row(6), full.substr(0, 39) + "$");

    curbp->flags = BUF_TRUNCATED;
    curbp->modes = 0;
    curbp->file_name[0] = '\0';
    posflag = 1;
    ed_load("ab\nc|d");
    curbp->flags = BUF_TRUNCATED; // ed_load leaves the buffer unchanged
    redraw();
    base = "#=== Pellinorax 4.00 L:2 C:1 () == main ";
    ASSERT_EQ(base.size(), 40u);
    EXPECT_EQ(row(6), base.substr(0, 39) + "$");
}

TEST_F(Display, ModeLineExtras)
{
    timeflag = 1;
    dispundo = 1;
    show("0123456789abc");
    curbp->undo_count = 12;
    curwp->first_col = 3;
    point(0, 10);
    upmode();
    update(FALSE);
    // Time of day, undo count and the horizontal offset, in that order.
    ASSERT_EQ(std::strlen(lasttime), 5u);
    EXPECT_EQ(lasttime[2], ':');
    std::string expect = std::string("==== Pellinorax 4.00 [") + lasttime + "] {12} [<3](";
    EXPECT_EQ(row(6).substr(0, expect.size()), expect);
}

TEST_F(Display, ModeLineFillOfOtherWindows)
{
    show(lines(1, 3));
    ASSERT_EQ(splitwind(FALSE, 1), TRUE);
    for (int rev : {0, 1}) {
        SCOPED_TRACE(rev);
        revexist = rev;
        redraw();
        Window* other = wheadp == curwp ? wheadp->next : wheadp;
        int mode = other->top_row + other->rows;
        std::string r = memterm_row(mode);
        EXPECT_EQ(r.substr(0, 5), rev ? "     " : "---- ");
        EXPECT_EQ(r.substr(35), rev ? "     " : "-----");
        EXPECT_EQ(memterm_row(curwp->top_row + curwp->rows).substr(0, 4), "====");
    }
}

TEST_F(Display, NoModeLinesGiveOneMoreRow)
{
    modeflag = 0;
    show(lines(1, 10));
    EXPECT_EQ(row(6), "line7");
    EXPECT_EQ(row(5), "line6");
}

TEST_F(Display, LongLineEndsInDollar)
{
    std::string line(60, 'x');
    line[38] = 'a';
    line[39] = 'b';
    show(line + "\nshort");
    EXPECT_EQ(row(0), std::string(38, 'x') + "a$");
    EXPECT_EQ(row(1), "short");
}

TEST_F(Display, ExtendedCursorLine)
{
    hscroll = 0;
    std::string line;
    for (int i = 0; i < 300; ++i)
        line += (char)('a' + i % 26);
    show(line + "\n" + line);
    // Shift steps for 40 columns with margin 8 and step 64: 33 for cursor
    // columns 39..103, then 97.
    struct Case {
        int col, shift;
    } cases[] = {{38, 0}, {39, 33}, {103, 33}, {104, 97}, {167, 97}, {168, 161}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.col);
        point(0, k.col);
        update(FALSE);
        EXPECT_EQ(lbound, k.shift);
        if (k.shift == 0) {
            EXPECT_EQ(row(0), line.substr(0, 39) + "$");
        } else {
            EXPECT_EQ(row(0), "$" + line.substr(k.shift + 1, 38) + "$");
            EXPECT_EQ(memterm.col, k.col - k.shift);
        }
        EXPECT_EQ(row(1), line.substr(0, 39) + "$"); // other lines stay
        EXPECT_EQ(curwp->first_col, 0);
    }
    // Leaving the line restores it.
    point(1, 0);
    update(FALSE);
    EXPECT_EQ(row(0), line.substr(0, 39) + "$");
    EXPECT_EQ(lbound, 0);
}

TEST_F(Display, HorizontalScrollMovesTheWindow)
{
    hjump = 1;
    show(std::string(50, 'x') + "\nabcdefghijklmnopqrstuvwxyz0123456789ABCDEFGH");
    point(1, 39);
    update(FALSE);
    EXPECT_EQ(curwp->first_col, 1);
    EXPECT_EQ(row(1), "bcdefghijklmnopqrstuvwxyz0123456789ABCD$");
    EXPECT_NE(row(6).find("[<1]("), std::string::npos) << row(6);
    EXPECT_EQ(memterm.col, 38);

    point(1, 0);
    update(FALSE);
    EXPECT_EQ(curwp->first_col, 0);
    EXPECT_EQ(row(1).substr(0, 3), "abc");
    EXPECT_EQ(row(6).find("[<"), std::string::npos);
}

TEST_F(Display, VeryLongLine)
{
    std::string line(40000, 'q');
    line += "END";
    for (int hs : {0, 1}) {
        SCOPED_TRACE(hs);
        hscroll = hs;
        show(line);
        point(0, (int)line.size());
        update(FALSE);
        EXPECT_EQ(row(0).substr(row(0).size() - 3), "END");
        EXPECT_EQ(row(0)[0], hs ? 'q' : '$');
        EXPECT_EQ(memterm.col, hs ? 38 : 40003 - lbound);
        if (hs) {
            EXPECT_NE(row(6).find("[<39965]"), std::string::npos) << row(6);
        }
    }
}

TEST_F(Display, ForcedRowPlacesThePointLine)
{
    show(lines(1, 30));
    struct Case {
        int force, expect;
    } cases[] = {{1, 0}, {-1, 5}, {3, 2}, {-2, 4}, {99, 5}, {-99, 0}, {0, 3}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.force);
        point(15, 0);
        curwp->force_row = k.force;
        curwp->flags |= WIN_FORCE;
        update(FALSE);
        EXPECT_EQ(pointrow(), k.expect);
        EXPECT_EQ(row(k.expect), "line16");
        EXPECT_EQ(curwp->force_row, 0);
    }
    // Near the top the window cannot scroll past the first line.
    point(1, 0);
    curwp->force_row = -1;
    curwp->flags |= WIN_FORCE;
    update(FALSE);
    EXPECT_EQ(row(0), "line1");
}

TEST_F(Display, ScrollingWhenThePointLeaves)
{
    show(lines(1, 40));
    struct Case {
        int smooth, line, expect; // the point goes to line, from a window showing lines 15..20
    } cases[] = {{0, 21, 3}, {1, 21, 5}, {0, 14, 3}, {1, 14, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.smooth * 100 + k.line);
        sscroll = k.smooth;
        point(15, 0);
        curwp->force_row = 1;
        curwp->flags |= WIN_FORCE;
        update(FALSE);
        ASSERT_EQ(row(0), "line16");
        point(k.line, 0);
        update(FALSE);
        EXPECT_EQ(pointrow(), k.expect);
        EXPECT_EQ(row(k.expect), "line" + std::to_string(k.line + 1));
    }
}

// A new window starts with the header as its top line (a new screen, the
// first window): both smooth-scroll walkers stop at once, which is no
// sign of a broken line ring.
TEST_F(Display, SmoothScrollFramesAFreshWindowQuietly)
{
    show(lines(1, 40));
    sscroll = 1;
    for (int line : {0, 30}) {
        SCOPED_TRACE(line);
        mlerase();
        point(line, 0);
        curwp->top_line = curbp->header;
        update(FALSE);
        EXPECT_EQ(ed_message(), "");
        EXPECT_EQ(row(pointrow()), "line" + std::to_string(line + 1));
    }
}

TEST_F(Display, RegionBetweenMarksIsReversed)
{
    show("0123456789\nabcdefghij\nABCDEFGHIJ\nlast");
    struct Case {
        int l1, o1, l2, o2;
    } cases[] = {{0, 3, 2, 5}, {2, 5, 0, 3}};
    for (const Case& k : cases) {
        curwp->mark_line[10] = ed_line(k.l1 + 1);
        curwp->mark_off[10] = k.o1;
        curwp->mark_line[11] = ed_line(k.l2 + 1);
        curwp->mark_off[11] = k.o2;
        curwp->flags |= WIN_MOVE;
        update(FALSE);
        EXPECT_EQ(memterm_rev(0), std::string(3, '.') + std::string(7, 'R') + std::string(30, '.'));
        EXPECT_EQ(memterm_rev(1), std::string(10, 'R') + std::string(30, '.'));
        EXPECT_EQ(memterm_rev(2), std::string(5, 'R') + std::string(35, '.'));
        EXPECT_EQ(memterm_rev(3), std::string(40, '.'));
        EXPECT_EQ(row(1), "abcdefghij");
    }
    // With the highlight pointed elsewhere the rows return to normal.
    hilite = 255;
    redraw();
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(memterm_rev(r), std::string(40, '.'));
}

// The window shows lines 11-16 of 40; the lit region is given by line and
// offset of both ends (lines from 1), and each row's reversed cells follow.
TEST_F(Display, RegionOffTheWindowLightsOnlyWhatIsShown)
{
    show(lines(1, 40));
    point(10, 0);
    curwp->top_line = ed_line(11);
    redraw();
    const std::string none(40, '.'), all = std::string(6, 'R') + std::string(34, '.');
    struct Case {
        int l1, o1, l2, o2;
        std::vector<std::string> rev; // rows 0-5
    } cases[] = {
        {30, 1, 30, 3, {none, none, none, none, none, none}}, // one line below
        {2, 0, 2, 4, {none, none, none, none, none, none}},   // one line above
        {2, 0, 38, 2, {all, all, all, all, all, all}},        // spanning the window
        {38, 2, 2, 0, {all, all, all, all, all, all}},        // the same, ends swapped
        {13, 2, 38, 2, {none, none, "..RRRR" + std::string(34, '.'), all, all, all}},
        {5, 0, 12, 3, {all, "RRR" + std::string(37, '.'), none, none, none, none}},
        {12, 1, 12, 4, {none, ".RRR" + std::string(36, '.'), none, none, none, none}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.l1) + "." + std::to_string(k.o1) + "-" + std::to_string(k.l2) + "." +
                     std::to_string(k.o2));
        hilite = 255;
        redraw();
        hilite = 10;
        curwp->mark_line[10] = ed_line(k.l1);
        curwp->mark_off[10] = k.o1;
        curwp->mark_line[11] = ed_line(k.l2);
        curwp->mark_off[11] = k.o2;
        curwp->flags |= WIN_MOVE;
        update(FALSE);
        ASSERT_EQ(row(0), "line11");
        for (int r = 0; r < 6; ++r)
            EXPECT_EQ(memterm_rev(r), k.rev[r]) << "row " << r;
    }
}

TEST_F(Display, HighlightedTrailingBlanksAreWritten)
{
    show("ab          \nx");
    curwp->mark_line[10] = ed_line(1);
    curwp->mark_off[10] = 4;
    curwp->mark_line[11] = ed_line(1);
    curwp->mark_off[11] = 9;
    curwp->flags |= WIN_MOVE;
    update(FALSE);
    EXPECT_EQ(memterm_rev(0), "....RRRRR" + std::string(31, '.'));

    // A later change left of the highlight does not erase it.
    show("abcdefgh" + std::string(20, ' '));
    curwp->mark_line[10] = curwp->mark_line[11] = ed_line(1);
    curwp->mark_off[10] = 12;
    curwp->mark_off[11] = 16;
    curwp->flags |= WIN_MOVE;
    update(FALSE);
    ASSERT_EQ(memterm_rev(0), std::string(12, '.') + "RRRR" + std::string(24, '.'));
    for (int i = 2; i < 8; ++i)
        ed_line(1)->text[i] = ' ';
    curwp->flags |= WIN_EDIT;
    update(FALSE);
    EXPECT_EQ(row(0), "ab");
    EXPECT_EQ(memterm_rev(0), std::string(12, '.') + "RRRR" + std::string(24, '.'));
}

TEST_F(Display, TypingAtEndOfLineSendsOneByte)
{
    show("hello\nworld");
    point(0, 5);
    update(FALSE);
    ASSERT_EQ(linsert(1, '!'), TRUE); // the first change also marks the mode line
    update(FALSE);
    long before = memterm.bytes;
    ASSERT_EQ(linsert(1, '?'), TRUE);
    update(FALSE);
    EXPECT_EQ(row(0), "hello!?");
    EXPECT_EQ(memterm.bytes - before, 1);

    before = memterm.bytes;
    update(FALSE); // nothing changed: nothing sent
    EXPECT_EQ(memterm.bytes - before, 0);
}

TEST_F(Display, TypeAheadPostponesDrawing)
{
    show("one");
    ed_load("two");
    memterm_keys("x");
    update(FALSE);
    EXPECT_EQ(row(0), "one");
    update(TRUE);
    EXPECT_EQ(row(0), "two");
    memterm.keys.clear();
}

TEST_F(Display, GarbageRedrawsEverything)
{
    show("alpha\nbeta");
    mlwrite("note");
    memterm.grid[1][0].ch = 'Z';
    memterm.grid[3][5].ch = 'Z';
    sgarbf = TRUE;
    update(FALSE);
    EXPECT_SCREEN({"alpha", "beta", "", "", "", ""});
    EXPECT_EQ(ed_message(), "");
    EXPECT_EQ(mpresf, 0);
}

TEST_F(Display, TallTerminalAndGrowth)
{
    ed_start(200, 60);
    show(lines(1, 300));
    EXPECT_EQ(row(197), "line198");
    EXPECT_EQ(row(198).substr(0, 4), "====");

    // The terminal grows (as on return from a suspension): the images
    // follow and the new rows are drawn.
    memterm_install(260, 90);
    onlywind(FALSE, 1);
    curwp->rows = term.rows - 1;
    sgarbf = TRUE;
    redraw();
    EXPECT_EQ(row(257), "line258");
    EXPECT_EQ(row(258).substr(0, 4), "====");
    EXPECT_EQ(row(258).size(), 90u);

    // Growing again while memory is refused: drawing stays within the
    // images it has.
    memterm_install(300, 120);
    curwp->rows = term.rows - 1;
    alloc_fail(0, -1);
    redraw();
    alloc_fail_off();
    EXPECT_EQ(row(258), "line259"); // the last row the images hold
    EXPECT_EQ(row(259), "");
}

TEST_F(Display, ImagesRefusedAtStart)
{
    alloc_fail(0, -1);
    int status = vtinit();
    alloc_fail_off();
    EXPECT_NE(status, 0);
    // The images in use stay whole.
    show("still here");
    EXPECT_EQ(row(0), "still here");
}

TEST_F(Display, ColourChangeRewritesTheRows)
{
    show("red\nrow");
    memterm.grid[0][10].ch = 'Z'; // the terminal's row differs unseen
    curwp->fg_color = 1;
    curwp->bg_color = 4;
    curwp->flags |= WIN_COLOR;
    update(FALSE);
    EXPECT_EQ(row(0), "red");
    EXPECT_EQ(virtual_rows[0]->fg, 1);
    EXPECT_EQ(virtual_rows[0]->bg, 4);
    EXPECT_EQ(virtual_rows[6]->fg, 7); // mode lines keep 7 on 0
}

TEST_F(Display, PopUpPaging)
{
    // Page height is rows - 1 = 6; the separator counts as a line.
    struct Case {
        const char* what;
        int nlines;
        std::string keys;
        std::string last_page0; // row 0 after the display ends
        bool more;              // "--- more ---" shown last
    } cases[] = {
        {"exact page", 5, "", "item1", true},
        {"one line more", 6, " ", std::string(39, '-') + "$", true},
        {"short", 2, "", "item1", false},
        {"key other than blank ends", 20, "q", "", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Buffer* bp = curbp;
        ed_load(lines(1, k.nlines, "item"));
        memterm.keys.clear();
        memterm_keys(k.keys);
        cpending = FALSE;
        pop(bp);
        if (!k.last_page0.empty()) {
            EXPECT_EQ(row(0), k.last_page0);
        }
        if (k.more) {
            EXPECT_EQ(ed_message(), "--- more ---");
        }
        if (k.nlines < 6) {
            EXPECT_EQ(row(k.nlines), std::string(39, '-') + "$");
        }
        if (k.keys == "q") {
            EXPECT_TRUE(cpending);
            EXPECT_EQ(charpending, 'q');
        }
        // The buffer itself is untouched.
        int n = 0;
        for (Line* lp = bp->header->next; lp != bp->header; lp = lp->next)
            ++n;
        EXPECT_EQ(n, k.nlines);
        EXPECT_FALSE(bp->flags & BUF_CHANGED);
        EXPECT_EQ(mmove_flag, 1);
        memterm.keys.clear();
        inputgone = 0;
        cpending = FALSE;
    }
}

TEST_F(Display, ColourNames)
{
    struct Case {
        const char* name;
        int n;
    } cases[] = {{"BLACK", 0}, {"GREY", 7}, {"GRAY", 8}, {"LCYAN", 14}, {"WHITE", 15}, {"white", -1}, {"", -1},
                 {"REDX", -1}};
    for (const Case& k : cases)
        EXPECT_EQ(lookup_color(k.name), k.n) << k.name;
}

} // namespace

namespace {

TEST_F(EditorTest, TypedTextAppearsThroughTheEditLoop)
{
    ed_keys(keys("ab ^I c ^Q ^A"));  // ^Q quotes the ^A that follows
    std::string mode = memterm_row(22);
    EXPECT_EQ(mode.substr(0, 32), "=*== Pellinorax 4.00 () == main ");
    EXPECT_SCREEN({"ab      c^A"});
    EXPECT_EQ(memterm.row, 0);
    EXPECT_EQ(memterm.col, 11);
}

// No C1 byte reaches the terminal from the text, the mode line, the
// message line or a reply being typed; the cursor counts the wider forms.
TEST_F(Display, NoC1ByteReachesTheTerminal)
{
    show("x\x9b" "y\x85z");
    std::snprintf(curbp->name, NBUFN, "b\x9b");
    upmode();
    ed_keys("\x05"); // end of line
    EXPECT_EQ(row(0), "x^!^[y^!^Ez");
    EXPECT_EQ(memterm.col, 11);
    mlwrite("%s", "m\x9bn");
    EXPECT_EQ(ed_message(), "m^!^[n");
    EXPECT_EQ(std::string(lastmesg), "m\x9bn") << "the record keeps the byte";
    ed_keys("\x1bxinsert-string\r" "q\x9b");
    EXPECT_EQ(ed_prompt(), "String to insert: q^!^[");
    ed_keys("\x1bxinsert-string\r" "q\x9b\x7f" "r");
    EXPECT_EQ(ed_prompt(), "String to insert: qr") << "a rubout takes the whole form back";
    ed_keys("\x1bxinsert-string\r" "q\x9b\x7f" "r\x1b");
    EXPECT_EQ(ed_show(), "x\x9by\x85zqr|");
    // The echo of search and replace prompts (a match from the text).
    mlerase();
    EXPECT_EQ(echostring("s\x9bt", 0, 40), 6);
    EXPECT_EQ(ed_message(), "s^!^[t");
    for (int r = 0; r < memterm.nrows; ++r)
        for (const MemCell& c : memterm.grid[r])
            EXPECT_FALSE((unsigned char)c.ch >= 0x80 && (unsigned char)c.ch < 0xa0) << "row " << r;
}

} // namespace
