/*
 * Carries out the user's buffer commands on the linked list at bheadp and builds the buffer
 * listing. Commands that ask for a buffer offer default_name and go through getcbuf, where a null
 * result becomes ABORT. makelist writes the listing into the buffer blistp, and listbuffers shows
 * it only when that succeeded. BUF_INVISIBLE ties them together: an argument to usebuffer or
 * popbuffer sets it, and nextbuffer's count and the plain listing then pass that buffer over.
 */
#include "command/bufcmd.h"

#include <cstring>
#include <string>

#include "command/complete.h"
#include "display/input.h"
#include "display/display.h"
#include "display/mlwrite.h"
#include "display/window.h"
#include "text/alloc.h"
#include "text/buffer.h"
#include "text/line.h"
#include "text/records.h"
#include "text/utf8.h"

// Pads to a column: in UTF-8 mode names count by their display columns.
static void pad_to(std::string& row, std::size_t col)
{
    // A row already at or past col stays as it is, so a long name pushes what follows to the right
    // instead of being cut.
    std::size_t used = row.size();
    if (utf8) {
        int n = (int)row.size(), cols = 0;
        for (int i = 0; i < n;)
            cols += u8_charwidth(row.data(), n, i, &i);
        used = (std::size_t)cols;
    }
    if (used < col)
        row.append(col - used, ' ');
}

// One character for each mode bit, lowest first: with bits 0 and 2 set the row gets modecode[0], a
// dot, modecode[2], then dots.
static void mode_letters(std::string& row, unsigned modes)
{
    for (int i = 0; i < NUMMODES; ++i)
        row += (modes & (1u << i)) ? modecode[i] : '.';
}

// A nonzero iflag lists invisible buffers too. A failed addline returns FALSE and leaves the list
// partly filled.
int makelist(int iflag)
{
    Buffer* lb = blistp;
    lb->flags &= ~BUF_CHANGED;
    if (bclear(lb) != TRUE)
        return FALSE;
    lb->file_name[0] = 0;
    if (addline(lb, "ACTN   Modes        Size Buffer          File") != TRUE ||
        addline(lb, "---- ----------- ------- --------------- ----") != TRUE)
        return FALSE;
    // Five blanks stand in for the four flag characters and the space of a buffer row, so the
    // global modes line up with the others.
    std::string row = "     ";
    mode_letters(row, gmode);
    row += "         Global Modes";
    if (addline(lb, row.c_str()) != TRUE)
        return FALSE;

    for (Buffer* bp = bheadp; bp; bp = bp->next) {
        if ((bp->flags & BUF_INVISIBLE) && !iflag)
            continue;
        row.clear();
        row += bp->active ? '@' : ' ';
        row += (bp->flags & BUF_CHANGED) ? '*' : ' ';
        row += (bp->flags & BUF_TRUNCATED) ? '#' : ' ';
        row += (bp->flags & BUF_NARROWED) ? '<' : ' ';
        row += ' ';
        mode_letters(row, bp->modes);
        row += ' ';
        // Each line counts one byte extra for its end, also in a buffer marked crlf: three lines
        // of 10 bytes give 33. The header line only closes the ring and is not counted.
        long size = 0;
        for (Line* lp = bp->header->next; lp != bp->header; lp = lp->next)
            size += lp->used + 1;
        char num[16];
        flong_asc(num, 7, size);
        row += num;
        row += ' ';
        row += bp->name;
        row += ' ';
        if (bp->file_name[0]) {
            // Column 41 is where the heading puts File: 4 + 11 + 7 + 15 columns and four blanks.
            pad_to(row, 41);
            row += bp->file_name;
            if (bp->crlf)
                row += " [CRLF]";
        }
        if (dispundo) {
            pad_to(row, 50);
            flong_asc(num, 5, bp->access_stamp < 0 ? 0 : bp->access_stamp);
            row += num;
            flong_asc(num, 7, bp->undo_count);
            row += num;
        }
        if (addline(lb, row.c_str()) != TRUE)
            return FALSE;
    }
    return TRUE;
}

int nextbuffer(int f, int n)
{
    if (!f)
        n = 1;
    if (n <= 0)
        return FALSE;
    // The visible buffers come round again after one round of them: a huge
    // count makes one round and then only what is left over, so every buffer
    // on the way is still visited once.
    int visible = 0;
    for (Buffer* bp = bheadp; bp; bp = bp->next)
        visible += !(bp->flags & BUF_INVISIBLE);
    // With 3 visible buffers and n = 11 this gives 3 + 8 % 3 = 5 steps, which end on the same
    // buffer as 11 would.
    if (visible > 0 && n > visible)
        n = visible + (n - visible) % visible;
    int status = TRUE;
    while (n-- > 0) {
        // Asked again at every step, because swbuffer has changed the current buffer since.
        Buffer* bp = getdefb();
        if (bp == nullptr)
            return FALSE;
        status = swbuffer(bp);
        if (status != TRUE)
            break;
    }
    return status;
}

int unmark(int f, int n)
{
    (void)f;
    (void)n;
    // Nothing is written to a file here; the buffer merely stops counting as changed.
    curbp->flags &= ~BUF_CHANGED;
    upmode();
    return TRUE;
}

// The default offered by the buffer prompts: the next visible buffer, or
// "main" when there is none.
static const char* default_name()
{
    Buffer* bp = getdefb();
    return bp ? bp->name : mainbuf;
}

int usebuffer(int f, int n)
{
    (void)n;
    Buffer* bp = getcbuf("Use buffer", default_name(), TRUE);
    if (bp == nullptr)
        return ABORT;
    if (f)
        bp->flags |= BUF_INVISIBLE;
    return swbuffer(bp);
}

int killbuffer(int f, int n)
{
    (void)f;
    (void)n;
    Buffer* bp = getcbuf("Kill buffer", default_name(), TRUE);
    if (bp == nullptr)
        return ABORT;
    // The lists are rebuilt through their globals until exit.
    if (bp == blistp || bp == slistp || bp == ulistp) {
        mlwrite("%%Can not delete a system buffer");
        return FALSE;
    }
    return zotbuf(bp);
}

int popbuffer(int f, int n)
{
    (void)n;
    Buffer* bp = getcbuf("Pop buffer", default_name(), TRUE);
    if (bp == nullptr)
        return ABORT;
    if (f)
        bp->flags |= BUF_INVISIBLE;
    return pop(bp);
}

int namebuffer(int f, int n)
{
    (void)f;
    (void)n;
    char name[NBUFN];
    for (;;) {
        if (mlreply("Change buffer name to: ", name, NBUFN) != TRUE)
            return FALSE;
        bool taken = false;
        // Asks again until no other buffer has the name. The current buffer is left out of the
        // check, so giving it its own name again is accepted.
        for (Buffer* bp = bheadp; bp; bp = bp->next)
            if (bp != curbp && std::strcmp(bp->name, name) == 0)
                taken = true;
        if (!taken)
            break;
    }
    bytecopy(curbp->name, name, NBUFN - 1);
    upmode();
    mlerase();
    return TRUE;
}

int listbuffers(int f, int n)
{
    (void)n;
    // The argument flag serves as iflag: any numeric argument, whatever its value, brings in the
    // invisible buffers.
    if (makelist(f) != TRUE)
        return FALSE;
    return wpopup(blistp);
}
