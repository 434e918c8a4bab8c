/*
 * Edits the buffer at the point of the current window. The commands check the mode and the count,
 * work out how much text is concerned, and leave the change itself to line routines such as
 * linsert, lnewline and ldelete, whose status they pass back. Deletions that save their text call
 * startkill first, so that kills in a row belong together. The CMODE helpers build on the same
 * commands: cinsert uses backdel and tab, and insbrace matches the indentation of the opening
 * fence. insert_paste gathers whole lines outside the buffer before it puts them in.
 */
#include "edit/entry.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/display.h"
#include "display/interrupt.h"
#include "display/input.h"
#include "display/keyseq.h"
#include "edit/modes.h"
#include "edit/motion.h"
#include "edit/word.h"
#include "text/column.h"
#include "text/flags.h"
#include "text/alloc.h"
#include "text/kill.h"
#include "text/line.h"
#include "text/records.h"
#include "text/utf8.h"
#include "text/undo.h"
#include "text/upcall.h"

int stabsize;

void entry_init() { stabsize = 0; }

static constexpr int CR = 13;

static bool viewmode() { return (curbp->modes & MDVIEW) != 0; }
static bool blank(int c) { return c == ' ' || c == '\t'; }
static void startkill()
{
    // Only a kill that does not directly follow another kill calls next_kill. Setting the flag in
    // thisflag lets the next command see that this one was a kill.
    if (!(lastflag & CF_KILL))
        next_kill();
    thisflag |= CF_KILL;
}

// The two characters before and at the point (before it at the line end)
// change places whole; the point stays after as many characters.
static int twiddle_utf8(Line* lp, int saved)
{
    // b is the start of the second character of the pair. At the line end that is the last
    // character, elsewhere the one at the point; b of 0 leaves nothing before it to swap with.
    int b = saved == lp->used ? u8_prev(lp->text, lp->used, saved) : saved;
    if (b <= 0)
        return FALSE;
    int a = u8_prev(lp->text, lp->used, b);
    int e = u8_next(lp->text, lp->used, b);
    std::string swapped(lp->text + b, (std::size_t)(e - b));
    swapped.append(lp->text + a, (std::size_t)(b - a));
    replace_bytes(lp, a, swapped.data(), e - a);
    // The characters may differ in length, so the offset is worked out anew. With a one-byte
    // character at 0 and a two-byte one at 1, a point at 1 moves to 2, still one character into
    // the line. At the line end the byte total is unchanged, so the offset holds.
    curwp->point_off = saved == lp->used ? saved : a + (e - b);
    lchange(WIN_EDIT);
    return TRUE;
}

int twiddle(int, int)
{
    if (viewmode())
        return rdonly();
    Line* lp = curwp->point_line;
    int saved = curwp->point_off;
    // off is the right-hand byte of the pair. In "abc" with the point at 1, a and b change places;
    // with the point at the end, b and c do. The point keeps its offset in both cases.
    int off = saved;
    if (off == lp->used)
        --off;
    if (off < 0)
        return FALSE;
    if (utf8)
        return twiddle_utf8(lp, saved);
    int c1 = lgetc(lp, off);
    if (--off < 0)
        return FALSE;
    int c2 = lgetc(lp, off);

    // Each swapped byte is recorded at its own offset for undo.
    char old = (char)c2;
    lp->text[off] = (char)c1;
    // undo_insert is given no offset, so the point is put on the changed byte before each call and
    // restored after both.
    curwp->point_off = off;
    undo_insert(OP_REPC, 1, &old);
    old = (char)c1;
    lp->text[off + 1] = (char)c2;
    col_changed(lp, off);
    curwp->point_off = off + 1;
    undo_insert(OP_REPC, 1, &old);

    curwp->point_off = saved;
    lchange(WIN_EDIT);
    return TRUE;
}

int quote(int, int n)
{
    if (viewmode())
        return rdonly();
    int c = get_key(); // read even when the count inserts nothing
    if (n < 0)
        return FALSE;
    if (n == 0)
        return TRUE;
    // A mouse or special key has no single byte to insert, so its name goes in as text, n times or
    // until an insertion fails.
    if (c & (KEY_MOUSE | KEY_SPEC)) {
        char name[NSTRING];
        cmdstr(c, name);
        int s = TRUE;
        while (n-- > 0 && (s = linstr(name)) == TRUE)
            ;
        return s;
    }
    return linsert(n, ectoc(c) & 0xFF);
}

int tab(int, int n)
{
    if (n < 0)
        return FALSE;
    // A count other than 1 inserts nothing and sets the soft tab width instead; 0 goes back to
    // real tabs.
    if (n != 1) {
        stabsize = n;
        return TRUE;
    }
    if (stabsize == 0)
        return linsert(1, '\t');
    if (stabsize < 0) // a count that is not positive: nothing to insert
        return FALSE;
    // Fills up to the next multiple of the width: at column 6 with width 4, two blanks lead to
    // column 8, and at column 8 four lead to 12.
    return linsert(stabsize - getccol(FALSE) % stabsize, ' ');
}

// n line breaks at the point; refused when they could not fit in memory,
// stopped (with the text as far as it got) by the abort key.
static int newlines(int n)
{
    // The whole count is checked before the first break goes in, so a refused count leaves the
    // text alone.
    if (countfits(n, LINECOST) != TRUE)
        return FALSE;
    for (int i = 0; i < n; ++i) {
        if (interrupted())
            return intr_stop();
        int s = lnewline();
        if (s != TRUE)
            return s;
    }
    return TRUE;
}

int openline(int f, int n)
{
    if (viewmode())
        return rdonly();
    if (n < 0)
        return FALSE;
    if (n == 0)
        return TRUE;
    int s = newlines(n);
    if (s != TRUE)
        return s;
    // Each line break counts as one character, so going back n puts the point where it was, ahead
    // of the new breaks.
    return backchar(f, n);
}

int newline(int, int n)
{
    if (viewmode())
        return rdonly();
    if (n < 0)
        return FALSE;
    if (n == 1 && (curbp->modes & MDCMOD) && curwp->point_line != curbp->header)
        return cinsert();
    // The wrap has to come before the break, while the point is still on the overlong line.
    if ((curbp->modes & MDWRAP) && fillcol > 0 && getccol(FALSE) > fillcol)
        upcall.run_hook(HOOK_WRAP);
    return newlines(n);
}

int cinsert()
{
    // Blanks before the point go first, so none are left at the end of the broken line. A line of
    // blanks alone becomes empty here, and the search below then passes over it for its
    // indentation.
    while (curwp->point_off > 0 && blank(lgetc(curwp->point_line, curwp->point_off - 1)))
        if (backdel(FALSE, 1) != TRUE)
            return FALSE;
    // Must be read before the break, which takes the point away from the brace.
    bool brace = curwp->point_off > 0 && lgetc(curwp->point_line, curwp->point_off - 1) == '{';
    if (lnewline() != TRUE)
        return FALSE;
    if (curwp->point_line->used != 0)
        return TRUE; // broken in the middle of text: no indentation

    Line* hp = curbp->header;
    Line* lp = curwp->point_line->prev;
    while (lp != hp && lp->used == 0)
        lp = lp->prev;
    char ind[NSTRING];
    int k = 0;
    // Copies the leading blanks byte for byte, so tabs stay tabs, and stops one short of NSTRING
    // to leave room for the NUL.
    while (k < lp->used && k < NSTRING - 1 && blank(lgetc(lp, k))) {
        ind[k] = lp->text[k];
        ++k;
    }
    ind[k] = 0;
    if (linstr(ind) != TRUE)
        return FALSE;
    // After an opening brace the line goes one tab deeper, real or soft as stabsize says.
    if (brace)
        return tab(FALSE, 1);
    return TRUE;
}

static int openfence(int c)
{
    switch (c) {
    case ')': return '(';
    case ']': return '[';
    case '}': return '{';
    }
    return 0;
}

static int charat() // the character at the point; a line end reads as CR
{
    Line* lp = curwp->point_line;
    return curwp->point_off == lp->used ? CR : lgetc(lp, curwp->point_off);
}

static bool onlyblanks() // nothing but spaces and tabs before the point
{
    for (int i = 0; i < curwp->point_off; ++i)
        if (!blank(lgetc(curwp->point_line, i)))
            return false;
    return true;
}

int insbrace(int n, int c)
{
    // A closer typed after other text is inserted as it is; only one that starts its line is
    // realigned.
    if (!onlyblanks())
        return linsert(n, c);
    int open = openfence(c);
    if (open == 0)
        return FALSE;

    Line* oline = curwp->point_line;
    int ooff = curwp->point_off;
    Line* first = curbp->header->next;
    // The indentation comes from the line that holds the matching opener,
    // even when the opener starts its line or the buffer.
    Line* fence = nullptr;
    if (backchar(FALSE, 1) == TRUE) {
        // Depth starts at 1 for the closer being typed, which is not in the text yet. Going back
        // over "{ { }" it reads 2, 1, 0, so the outer brace is the match.
        int depth = 1;
        for (;;) {
            int ch = charat();
            if (ch == c)
                ++depth;
            else if (ch == open && --depth == 0) {
                fence = curwp->point_line;
                break;
            }
            if (curwp->point_line == first && curwp->point_off == 0)
                break;
            backchar(FALSE, 1);
        }
    }
    // The search moved the real point, so it is put back before anything is changed.
    curwp->point_line = oline;
    curwp->point_off = ooff;
    if (fence == nullptr)
        return linsert(n, c);

    // The target is a column, not a byte count, since the opener's line may be indented with tabs.
    int target = 0;
    for (int i = 0; i < fence->used && blank(lgetc(fence, i)); ++i)
        target = nextcol(target, lgetc(fence, i));

    // Deleting a tab can overshoot the target; the loop then fills up.
    for (int col = getccol(FALSE); col != target; col = getccol(FALSE)) {
        int s;
        // With tabsize 8, a target of 10 and two tabs before the point, one deletion goes from
        // column 16 to 8, and the next round adds two blanks. Going right, a tab is used only when
        // at least tabsize columns remain, so it can't pass the target.
        if (col > target) {
            s = backdel(FALSE, 1);
        } else {
            s = TRUE;
            while (s == TRUE && tabsize > 0 && target - getccol(FALSE) >= tabsize)
                s = linsert(1, '\t');
            if (s == TRUE && getccol(FALSE) < target)
                s = linsert(target - getccol(FALSE), ' ');
        }
        if (s != TRUE)
            break;
    }
    // The fence goes in even if the realignment stopped early.
    return linsert(n, c);
}

int inspound()
{
    if (curwp->point_off == 0 || !onlyblanks())
        return linsert(1, '#');
    // A "#" with only blanks before it moves to column 0; one that follows other text stays in
    // place.
    while (getccol(FALSE) > 0)
        if (backdel(FALSE, 1) != TRUE)
            break;
    return linsert(1, '#');
}

int indent(int, int n)
{
    if (viewmode())
        return rdonly();
    if (n < 0)
        return FALSE;
    if (countfits(n, LINECOST) != TRUE)
        return FALSE;
    while (n-- > 0) {
        if (interrupted())
            return intr_stop();
        // The indentation is measured as a column before the break. On later rounds this is the
        // line just made, so its indentation is carried on.
        Line* lp = curwp->point_line;
        int ind = 0;
        for (int i = 0; i < lp->used; ++i) {
            int c = lgetc(lp, i);
            if (c == ' ')
                ++ind;
            else if (c == '\t' && tabsize > 0)
                ind += tabsize - ind % tabsize;
            else
                break;
        }
        if (lnewline() != TRUE)
            return FALSE;
        if (tabsize == 0) {
            if (linsert(ind, ' ') != TRUE)
                return FALSE;
            continue;
        }
        // The column is rebuilt from as many tabs as fit: 19 with tabsize 8 gives two tabs and
        // three blanks, whatever mix the old line had. With tabsize 0 only blanks are used.
        if (ind / tabsize > 0 && linsert(ind / tabsize, '\t') != TRUE)
            return FALSE;
        if (ind % tabsize > 0 && linsert(ind % tabsize, ' ') != TRUE)
            return FALSE;
    }
    return TRUE;
}

int deblank(int, int)
{
    if (viewmode())
        return rdonly();
    Line* hp = curbp->header;
    Line* anchor = curwp->point_line;
    // Goes back to the last line with text, or to the first line of the buffer, which stays even
    // if empty. The empty lines after it are deleted, so the point may start on that line or on
    // any empty line of the run.
    while (anchor->used == 0 && anchor->prev != hp)
        anchor = anchor->prev;
    long count = 0;
    for (Line* lp = anchor->next; lp != hp && lp->used == 0; lp = lp->next)
        ++count;
    if (count == 0)
        return TRUE;
    curwp->point_line = anchor->next;
    curwp->point_off = 0;
    curwp->flags |= WIN_MOVE;
    // An empty line is just its line break, so the number of lines is also the number of
    // characters to delete. Lines holding blanks end the run.
    return ldelete(count, FALSE);
}

int forwdel(int f, int n)
{
    if (viewmode())
        return rdonly();
    if (n < 0)
        return backdel(f, negcount(n));
    // A numeric argument turns the deletion into a kill, and ldelete gets the same flag.
    if (f)
        startkill();
    return ldelete(charspan(curwp->point_line, curwp->point_off, n), f);
}

int backdel(int f, int n)
{
    if (viewmode())
        return rdonly();
    if (n < 0)
        return forwdel(f, negcount(n));
    if (f)
        startkill();
    // Records the position before backchar moves the point. The deletion itself then runs forward
    // from the new place.
    undo_insert(OP_CPOS, 0, nullptr);
    int s = backchar(f, n);
    if (s != TRUE)
        return s;
    return ldelete(charspan(curwp->point_line, curwp->point_off, n), f);
}

int killtext(int f, int n)
{
    if (viewmode())
        return rdonly();
    startkill();
    undo_insert(OP_CPOS, 0, nullptr);
    Line* hp = curbp->header;
    Line* lp = curwp->point_line;
    int off = curwp->point_off;
    long chunk;
    if (!f) {
        // Without an argument the rest of the line is killed, or just the line break when the
        // point is already at the end.
        chunk = off == lp->used ? 1 : lp->used - off;
    } else if (n == 0) {
        chunk = -(long)off;
    } else if (n > 0) {
        if (lp == hp)
            return FALSE;
        // Takes the rest of this line with its break, then n - 1 whole lines. From offset 2 in
        // "hello" with "abc" below, n = 2 gives 4 + 4 = 8.
        chunk = (long)lp->used - off + 1;
        Line* next = lp->next;
        for (int i = 1; i < n; ++i) {
            if (next == hp)
                return FALSE;
            chunk += next->used + 1;
            next = next->next;
        }
    } else {
        // A negative count reaches back to the start of the line n lines above: from offset 3 with
        // "abc" above, -1 gives 3 + 4, passed on as -7. Too few lines return FALSE before anything
        // is deleted.
        chunk = off;
        Line* prev = lp->prev;
        for (long i = 0; i < -(long)n; ++i) {
            if (prev == hp)
                return FALSE;
            chunk += prev->used + 1;
            prev = prev->prev;
        }
        chunk = -chunk;
    }
    return ldelete(chunk, TRUE);
}

// The reply is ended by the string terminator, so Return can put a line
// break into the string.
static int stringcmd(int f, int n, const char* prompt, int (*put)(const char*))
{
    char text[NSTRING];
    int s = clexec ? mlreply(prompt, text, NSTRING) : kbdreply(prompt, text, NSTRING, sterm);
    if (s != TRUE)
        return s;
    if (!f)
        n = 1;
    // The sign of the count is ignored. INT_MIN has no positive counterpart in an int, so it
    // becomes INT_MAX.
    n = n == INT_MIN ? INT_MAX : std::abs(n);
    if (countfits(n, (long long)std::strlen(text) + LINECOST) != TRUE)
        return FALSE;
    s = TRUE;
    while (n-- > 0 && (s = put(text)) == TRUE)
        if (interrupted())
            return intr_stop();
    return s;
}

int istring(int f, int n) { return stringcmd(f, n, "String to insert: ", linstr); }
int ovstring(int f, int n) { return stringcmd(f, n, "String to overwrite: ", lover); }

int insspace(int f, int n)
{
    int s = linsert(n, ' ');
    if (s != TRUE)
        return s;
    return backchar(f, n);
}

int insert_paste(std::string_view text)
{
    if (curbp->modes & MDVIEW)
        return rdonly();
    // The first line goes in at the point, then a line break; whole lines
    // in between go in as a block (a paste of megabytes is no key loop);
    // the last line goes in before the rest of the point's line. The
    // command boundary before it makes all of it one undo.
    Line* ring = lalloc(0);
    if (ring == nullptr)
        return FALSE;
    // ring is an empty record closing a circular list, so lines are added at its tail without a
    // special case for the first.
    ring->next = ring->prev = ring;
    std::string first, cur;
    bool broken = false;
    long bytes = 0;
    int s = TRUE;
    // Ends the line gathered in cur: the first is set aside, each later one becomes a record on
    // the ring. For "ab", "cd", "ef" with breaks between, first is "ab", the ring holds "cd" with
    // bytes at 3, and "ef" stays in cur. After a failed allocation the remaining lines are
    // dropped.
    auto end_line = [&] {
        if (!broken) {
            first.swap(cur);
            broken = true;
        } else if (s == TRUE) {
            Line* lp = lalloc_packed((int)cur.size());
            if (lp == nullptr) {
                s = FALSE;
            } else {
                std::memcpy(lp->text, cur.data(), cur.size());
                lp->next = ring;
                lp->prev = ring->prev;
                ring->prev->next = lp;
                ring->prev = lp;
                bytes += (long)cur.size() + 1;
            }
        }
        cur.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i; // CR LF is one line break
            end_line();
        } else if (c != 0) { // a NUL would end the text
            cur.push_back(c);
        }
    }
    if (s == TRUE && broken) {
        s = linstr(first.c_str());
        if (s == TRUE)
            s = lnewline();
        if (s == TRUE && ring->next != ring)
            s = linsert_lines(ring, bytes);
    }
    // Without any line break this is the whole paste; after a final one cur is empty.
    if (s == TRUE)
        s = linstr(cur.c_str());
    while (ring->next != ring) { // lines not taken in, after a failure
        Line* lp = ring->next;
        ring->next = lp->next;
        rfree(lp);
    }
    rfree(ring);
    return s;
}

int putctext(const char* text)
{
    // Replaces the point's whole line: the kill takes its text and break, the new text and a new
    // break go in, and backline returns to the line just written. The status is that of the
    // insertion, not of the move.
    curwp->point_off = 0;
    int s = killtext(TRUE, 1);
    if (s != TRUE)
        return s;
    s = linstr(text);
    if (s != TRUE)
        return s;
    s = lnewline();
    backline(TRUE, 1);
    return s;
}
