// Display columns, the mode and colour commands, the position report, the
// message-line commands and fence matching.
#include <string>

#include "display/display.h"
#include "display/memterm.h"
#include "edit/modes.h"
#include "harness.h"
#include "keys.h"
#include "text/records.h"

namespace {

// Strings rather than char constants, so that + joins them to the key text that follows.
const std::string ESC = "\x1b", CX = "\x18";

using Columns = EditorTest;

TEST_F(Columns, WidthRule)
{
    // A tab runs to the next multiple of tabsize, so "ab\t" ends at 8 and "12345678\t" at 16; with
    // tabsize 0 it takes two columns like other control bytes. With disphigh on, 0xA0 to 0xFE take
    // three columns, and 0x80 to 0x9F and 0xFF take four.
    struct {
        const char* line; // the point is at its end
        int tab, high, col;
    } cases[] = {
        {"\t", 8, 0, 8},     {"\t", 4, 0, 4},      {"\t", 0, 0, 2},      {"ab\t", 8, 0, 8},
        {"12345678\t", 8, 0, 16},                  {"\x01", 8, 0, 2},    {"\x7f", 8, 0, 2},
        {"\xe9", 8, 0, 1},   {"\xe9", 8, 1, 3},    {"\xa0", 8, 1, 3},    {"\xfe", 8, 1, 3},
        {"\x80", 8, 1, 4},   {"\x9f", 8, 1, 4},    {"\xff", 8, 1, 4},    {"~ ", 8, 1, 2},
        {"\x01\t", 8, 0, 8}, {"\xe9\t", 8, 1, 8},
    };
    for (auto& c : cases) {
        tabsize = c.tab;
        disphigh = c.high;
        ed_load(std::string(c.line) + "|");
        std::string what = std::string("line \"") + c.line + "\" tab " + std::to_string(c.tab) +
                           " high " + std::to_string(c.high);
        EXPECT_EQ(getccol(FALSE), c.col) << what;
        // getccol measures at the point and findcol at a given line and offset; the two must agree
        // or the cursor and the commands would use different columns.
        EXPECT_EQ(findcol(curwp->point_line, curwp->point_off), c.col) << what;
    }
}

TEST_F(Columns, IndentOnlyStopsAtText)
{
    // Two spaces and a tab reach column 8, where the indent ends; "ab" brings the full count to
    // 10.
    ed_load("  \tab|c");
    EXPECT_EQ(getccol(TRUE), 8);
    EXPECT_EQ(getccol(FALSE), 10);
    ed_load(" |x");
    EXPECT_EQ(getccol(TRUE), 1);
}

TEST_F(Columns, SetColumn)
{
    // In "a\tb" the tab covers columns 1 to 7 and b stands at 8, so 3 cannot be met exactly and
    // the point lands at 8. Column 20 is past the end: the point stays at the line's end and the
    // status is FALSE.
    struct {
        int col, status;
        const char* after;
    } cases[] = {
        {0, TRUE, "|a\tb"}, {1, TRUE, "a|\tb"}, {3, TRUE, "a\t|b"}, // inside the tab: after it
        {8, TRUE, "a\t|b"}, {9, TRUE, "a\tb|"}, {20, FALSE, "a\tb|"},
    };
    for (auto& c : cases) {
        ed_load("a\tb|");
        EXPECT_EQ(setccol(c.col), c.status) << c.col;
        EXPECT_EQ(ed_show(), c.after) << c.col;
    }
}

TEST_F(EditorTest, ModesByName)
{
    ed_load("|");
    unsigned before = gmode;
    ed_keys(CX + "m" + "over\r");
    // Masking with both bits shows that one is set and the other is clear, whatever else the
    // buffer has on.
    EXPECT_EQ(curbp->modes & (MDOVER | MDREP), MDOVER);
    ed_keys(CX + "m" + "rep\r");
    EXPECT_EQ(curbp->modes & (MDOVER | MDREP), MDREP) << "REP replaces OVER";
    ed_keys(CX + "m" + "Over\r");
    EXPECT_EQ(curbp->modes & (MDOVER | MDREP), MDOVER) << "and back";
    ed_keys(CX + "m" + "wrap\r");
    // ^X m adds a mode and ^X ^M deletes one; the same keys after ESC act on gmode. WRAP must
    // survive the deletion of OVER.
    ed_keys(CX + "\r" + "over\r");
    EXPECT_EQ(curbp->modes & (MDOVER | MDREP | MDWRAP), MDWRAP);
    EXPECT_EQ(gmode, before) << "buffer modes leave the global ones";
    EXPECT_EQ(ed_message(), "");

    ed_keys(ESC + "m" + "magic\r");
    EXPECT_NE(gmode & MDMAGIC, 0u);
    EXPECT_EQ(curbp->modes & MDMAGIC, 0u) << "global modes are for new buffers";
    ed_keys(ESC + "\r" + "MAGIC\r");
    EXPECT_EQ(gmode, before);
}

TEST_F(EditorTest, ModeNameErrors)
{
    ed_load("|");
    update(FALSE); // the first redraw after start-up clears the message line
    unsigned modes = curbp->modes;
    ed_keys(CX + "m" + "bogus\r");
    EXPECT_EQ(ed_message(), "No such mode!");
    EXPECT_EQ(setmod(FALSE, 1), ABORT) << "the key queue is empty: the prompt aborts";
    // Neither the unknown name nor the aborted prompt may change a mode bit.
    EXPECT_EQ(curbp->modes, modes);
}

TEST_F(EditorTest, ModeSetsModeLines)
{
    ed_load("|");
    // Cleared so that the redraw of the mode line can come only from a flag the command sets
    // itself.
    curwp->flags = 0;
    ed_keys(CX + "m" + "view\r");
    EXPECT_NE(curbp->modes & MDVIEW, 0u);
    EXPECT_NE(ed_row(curwp->top_row + curwp->rows).find("(VIEW)"), std::string::npos)
        << ed_row(curwp->top_row + curwp->rows);
}

TEST_F(EditorTest, ColourNames)
{
    // A capital first letter picks the foreground and a small one the background, so "Red" and
    // "red" set different fields. ^X changes the window's colours and ESC the global ones, which
    // are saved here because they outlive the window.
    int gf = gfcolor, gb = gbcolor;
    struct {
        std::string keys;
        int fg, bg, gfc, gbc;
    } cases[] = {
        {CX + "m" + "Red\r", 1, -1, -1, -1},
        {CX + "m" + "red\r", -1, 1, -1, -1},
        {CX + "\r" + "Blue\r", 4, -1, -1, -1}, // delete sets the colour too
        {CX + "m" + "gray\r", -1, 8, -1, -1},
        {ESC + "m" + "Green\r", -1, -1, 2, -1},
        {ESC + "\r" + "lcyan\r", -1, -1, -1, 14},
    };
    for (auto& c : cases) {
        curwp->fg_color = curwp->bg_color = -1;
        // -1 marks a field as untouched, so each case also proves that the other three colours
        // were left alone.
        gfcolor = gbcolor = -1;
        curwp->flags = 0;
        ed_keys(c.keys);
        EXPECT_EQ(curwp->fg_color, c.fg) << c.keys;
        EXPECT_EQ(curwp->bg_color, c.bg) << c.keys;
        EXPECT_EQ(gfcolor, c.gfc) << c.keys;
        EXPECT_EQ(gbcolor, c.gbc) << c.keys;
    }
    gfcolor = gf;
    gbcolor = gb;
}

TEST_F(EditorTest, PositionReport)
{
    std::string ten;
    for (int i = 0; i < 10; ++i)
        ten += "123456789\n";
    // Each newline counts as a character and the end of the buffer as a line. In "ab\nc|d" four of
    // six characters precede the point, and 400 / 6 is cut to 66%. The empty buffer must give 0%
    // without dividing by its zero size. At a line end the character is reported as 0xD, and 0xE9
    // must not come out sign-extended.
    struct {
        std::string text;
        const char* report;
    } cases[] = {
        {ten + "|<EOB>", "Line 11/11 Col 0/0 Char 100/100 (100%) char = 0xD"},
        {"|", "Line 1/1 Col 0/0 Char 0/0 (0%) char = 0xD"},
        {"ab\nc|d", "Line 2/3 Col 1/2 Char 4/6 (66%) char = 0x64"},
        {"ab|\ncd", "Line 1/3 Col 2/2 Char 2/6 (33%) char = 0xD"},
        {"\t|\x01x", "Line 1/2 Col 8/11 Char 1/4 (25%) char = 0x1"},
        {"|\xe9", "Line 1/2 Col 0/1 Char 0/2 (0%) char = 0xE9"},
    };
    update(FALSE); // the first redraw after start-up clears the message line
    for (auto& c : cases) {
        ed_load(c.text);
        ed_keys(CX + "=");
        EXPECT_EQ(ed_message(), c.report) << c.text;
    }
}

TEST_F(EditorTest, MessageLineCommands)
{
    // The answer is queued first because writemsg reads it from a prompt. Its percent sign must
    // reach the screen as typed, not act as a directive.
    memterm_keys(keys("50% space done ^M"));
    EXPECT_EQ(writemsg(FALSE, 1), TRUE);
    EXPECT_EQ(ed_message(), "50% done");
    EXPECT_EQ(clrmes(FALSE, 1), TRUE);
    EXPECT_EQ(ed_message(), "");
}

TEST_F(EditorTest, MatchingFence)
{
    // Nested fences of the same kind are counted, so the inner pair in "(a(b)c)" is passed over,
    // and the search crosses line ends. A failed search leaves the point where it was.
    struct {
        const char* text;
        int status;
        const char* after;
    } cases[] = {
        {"|(a(b)c)", TRUE, "(a(b)c|)"},
        {"(a(b)c|)", TRUE, "|(a(b)c)"},
        {"x|{\n [y]\n}z", TRUE, "x{\n [y]\n|}z"},
        {"x{\n [y]\n|}z", TRUE, "x|{\n [y]\n}z"},
        {"[|[]]", TRUE, "[[|]]"},
        {"|(a(b)", FALSE, "|(a(b)"},   // unbalanced forward
        {"|)x", FALSE, "|)x"},          // nothing before the first character
        {"ab)|)", FALSE, "ab)|)"},
        {"|abc", FALSE, "|abc"},        // no fence
        {"ab|", FALSE, "ab|"},          // a line end is no fence
    };
    for (auto& c : cases) {
        ed_load(c.text);
        // The beep counter runs on from case to case, so only the difference tells whether this
        // call beeped.
        long beeps = memterm.beeps;
        EXPECT_EQ(getfence(FALSE, 1), c.status) << c.text;
        EXPECT_EQ(ed_show(), c.after) << c.text;
        EXPECT_EQ(memterm.beeps - beeps, c.status == TRUE ? 0 : 1) << c.text;
    }
    // ^F steps from the a to the closing fence, then ESC ^F jumps back to the opening one.
    ed_load("(|a)");
    ed_keys(std::string("\x06") + ESC + "\x06");
    EXPECT_EQ(ed_show(), "|(a)");
}

// The flash shows the cursor on the opening fence for a moment and then
// puts the point back; only what the window shows is searched.
TEST_F(EditorTest, FenceFlash)
{
    struct {
        const char* text;
        int ch;
        const char* seen; // the cursor move of the flash, or null for none
    } cases[] = {
        {"f(a, (b))|\nnext", ')', "move 0 1"},
        {"x\n{ [a]|", ']', "move 1 2"},
        {"a{\n}|", '}', "move 0 1"},
        {"ab)|", ')', nullptr},
    };
    for (auto& c : cases) {
        ed_load(c.text);
        // Brings the screen up to date before logging starts, so that moves made by this redraw
        // are not taken for the flash.
        update(FALSE);
        memterm.log.clear();
        memterm.logging = true;
        // TRUE comes back even for "ab)", which has no partner to show.
        EXPECT_EQ(fmatch(c.ch), TRUE);
        memterm.logging = false;
        bool seen = false;
        for (auto& op : memterm.log)
            seen = seen || (c.seen && op == c.seen);
        EXPECT_EQ(seen, c.seen != nullptr) << c.text;
        EXPECT_EQ(ed_show(), c.text);
    }
}

TEST_F(EditorTest, FenceFlashStaysInTheWindow)
{
    ed_load("(\nb\nc)|");
    update(FALSE);
    // The point's line stays in view while the fence's line scrolls off the top; WIN_HARD makes
    // the next update redraw the window from the new top line.
    curwp->top_line = curbp->header->next->next; // the "(" is above the window
    curwp->flags |= WIN_HARD;
    update(FALSE);
    memterm.log.clear();
    memterm.logging = true;
    fmatch(')');
    memterm.logging = false;
    for (auto& op : memterm.log)
        EXPECT_NE(op.rfind("move 0 0", 0), 0u) << "no flash on the top row";
    EXPECT_EQ(ed_show(), "(\nb\nc)|");
}

} // namespace
