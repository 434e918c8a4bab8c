/*
 * Changes modes and colours, reports the position of the point and finds matching fences. The four
 * mode commands share adjustmode, which takes its reply first as a colour and then as a mode name.
 * Both fence searches move the window's real point while they count nesting: getfence leaves it on
 * the partner or restores it on failure, while fmatch puts it back in every case.
 */
#include "edit/modes.h"

#include <cstring>

#include "display/input.h"
#include "display/display.h"
#include "display/interrupt.h"
#include "display/mlwrite.h"
#include "display/term.h"
#include "edit/motion.h"
#include "text/chartab.h"
#include "text/records.h"
#include "text/utf8.h"

static int adjustmode(int kind, int global)
{
    char prompt[32];
    std::strcpy(prompt, global ? "Global mode to " : "Mode to ");
    std::strcat(prompt, kind ? "add: " : "delete: ");
    char cbuf[NSTRING];
    int s = mlreply(prompt, cbuf, NSTRING - 1);
    if (s != TRUE)
        return s;

    // Red sets the foreground, red the background.
    bool uflag = cbuf[0] >= 'A' && cbuf[0] <= 'Z';
    // The case of the first letter is tested above because this loop removes it.
    for (char* p = cbuf; *p; ++p)
        *p = (char)upperc((unsigned char)*p);

    // Colours are tried first, so a name that is both would set the colour. Adding and deleting
    // act alike here.
    int color = lookup_color(cbuf);
    if (color >= 0) {
        if (global)
            (uflag ? gfcolor : gbcolor) = color;
        else
            (uflag ? curwp->fg_color : curwp->bg_color) = color;
        curwp->flags |= WIN_COLOR;
        mlerase();
        return TRUE;
    }

    int bit = -1;
    for (int i = 0; i < NUMMODES; ++i)
        if (std::strcmp(cbuf, modename[i]) == 0)
            bit = i;
    if (bit < 0) {
        mlwrite("No such mode!");
        return FALSE;
    }
    // The reference lets one piece of code serve both cases; a global change touches gmode and
    // leaves the current buffer's modes alone.
    unsigned& modes = global ? gmode : curbp->modes;
    // The index in modename is the bit number, so the order of that table must agree with the MD
    // constants.
    unsigned m = 1u << bit;
    if (kind) {
        // Overwrite and replace are two ways of typing over text: one at a time.
        if (m == MDOVER)
            modes &= ~MDREP;
        if (m == MDREP)
            modes &= ~MDOVER;
        modes |= m;
    } else {
        modes &= ~m;
    }
    if (!global)
        upmode();
    mlerase();
    return TRUE;
}

int setmod(int, int) { return adjustmode(TRUE, FALSE); }
int delmode(int, int) { return adjustmode(FALSE, FALSE); }
int setgmode(int, int) { return adjustmode(TRUE, TRUE); }
int delgmode(int, int) { return adjustmode(FALSE, TRUE); }

// The byte at the point; a line end reads as a carriage return.
static int pointchar()
{
    Line* lp = curwp->point_line;
    return curwp->point_off == lp->used ? '\r' : lgetc(lp, curwp->point_off);
}

int showcpos(int, int)
{
    Line* header = curbp->header;
    long numlines = 0, numchars = 0, predchars = 0, curline = 0;
    int curchar = '\r';
    for (Line* lp = header->next; lp != header; lp = lp->next) {
        // UTF-8 mode counts characters, not bytes; the code is the point's code point.
        if (lp == curwp->point_line) {
            curline = numlines;
            // Counts the characters of the earlier lines, each with its line break, plus those
            // before the point. For "ab" and "cd" with the point on d this is 3 + 1 = 4 of 6, or
            // 66%.
            predchars = numchars + (utf8 ? u8_count(lp->text, curwp->point_off) : curwp->point_off);
            curchar = pointchar();
            if (utf8 && curwp->point_off < lp->used) {
                int len;
                int cp = u8_decode(lp->text + curwp->point_off, lp->used - curwp->point_off, &len);
                // Bytes that don't decode leave curchar as the plain byte.
                if (cp >= 0)
                    curchar = cp;
            }
        }
        ++numlines;
        numchars += (utf8 ? u8_count(lp->text, lp->used) : lp->used) + 1;
    }
    // The loop never visits the header, so a point there is handled apart: it comes after all the
    // lines and characters.
    if (curwp->point_line == header) {
        curline = numlines;
        predchars = numchars;
        curchar = '\r';
    }
    int col = getccol(FALSE);
    int ecol = findcol(curwp->point_line, curwp->point_line->used);
    // An empty buffer has no characters to divide by and reports 0%.
    int ratio = numchars ? (int)(predchars * 100 / numchars) : 0;
    mlwrite("Line %D/%D Col %d/%d Char %D/%D (%d%%) char = 0x%x", curline + 1, numlines + 1, col,
            ecol, predchars, numchars, ratio, curchar);
    return TRUE;
}

int clrmes(int, int)
{
    mlforce("");
    return TRUE;
}

int writemsg(int, int)
{
    char buf[NSTRING];
    int s = mlreply("Message to write: ", buf, NSTRING - 1);
    if (s != TRUE)
        return s;
    mlforce(buf);
    return TRUE;
}

// At the last character of the buffer going forward, or its first going back.
static bool atbufend(bool forward)
{
    Line* lp = curwp->point_line;
    if (forward)
        return curwp->point_off == lp->used && lp->next == curbp->header;
    return curwp->point_off == 0 && lp->prev == curbp->header;
}

int getfence(int, int)
{
    Line* oldlp = curwp->point_line;
    int oldoff = curwp->point_off;
    int ch = pointchar();
    int partner;
    bool forward;
    switch (ch) {
    case '(': partner = ')'; forward = true; break;
    case '[': partner = ']'; forward = true; break;
    case '{': partner = '}'; forward = true; break;
    case ')': partner = '('; forward = false; break;
    case ']': partner = '['; forward = false; break;
    case '}': partner = '{'; forward = false; break;
    default:
        term.beep();
        return FALSE;
    }

    int depth = 1;
    // Moves before it reads, so the starting fence counts only through the initial depth. From the
    // first fence of "(a(b))" the depth goes 2, 1, 0 and the point stops on the last one.
    while (depth > 0) {
        if (forward)
            forwchar(FALSE, 1);
        else
            backchar(FALSE, 1);
        int c = pointchar();
        // The end is noted here but acted on only after counting, so a partner in the very last
        // place is still found.
        bool atend = atbufend(forward);
        if (c == ch)
            ++depth;
        if (c == partner)
            --depth;
        if (atend)
            break;
    }
    if (depth != 0) {
        curwp->point_line = oldlp;
        curwp->point_off = oldoff;
        term.beep();
        return FALSE;
    }
    curwp->flags |= WIN_MOVE;
    return TRUE;
}

int fmatch(int ch)
{
    // The screen is brought up to date first, so the typed closer shows and top_line fits the
    // point.
    update(FALSE);
    Line* oldlp = curwp->point_line;
    int oldoff = curwp->point_off;
    int opench = ch == ')' ? '(' : ch == '}' ? '{' : '[';
    Line* first = curbp->header->next;
    // Only what the window shows is searched: stop above its top line.
    Line* above = curwp->top_line->prev;

    // Steps onto the typed closer. The loop steps back again before it reads, so the closer isn't
    // counted twice.
    backchar(FALSE, 1);
    int depth = 1;
    while (depth > 0 && curwp->point_line != above) {
        backchar(FALSE, 1);
        int c = pointchar();
        if (c == ch)
            ++depth;
        if (c == opench)
            --depth;
        // Needed when the window shows the buffer's start: the point can't go back past it, so the
        // test against above would not end the loop.
        if (curwp->point_line == first && curwp->point_off == 0)
            break;
    }
    // The point rests on the opener while the screen is redrawn pause_count times, unless
    // interrupted. Without a match there is no pause.
    if (depth == 0)
        for (int i = 0; i < term.pause_count && !interrupted(); ++i)
            update(FALSE);
    curwp->point_line = oldlp;
    curwp->point_off = oldoff;
    return TRUE;
}
