/*
 * Takes back commands of the current buffer and lists its undo history. The undo command feeds
 * records to undo_op from undo_head on, with OP_CMND records marking where one command ends and
 * the next begins. The listing goes into the buffer ulistp, one row per record, and is popped up
 * only once it is complete.
 */
#include "command/undocmd.h"

#include <cstdio>
#include <cstring>

#include "display/interrupt.h"
#include "display/window.h"
#include "text/buffer.h"
#include "text/line.h"
#include "text/records.h"
#include "text/undo.h"

int undo(int f, int n)
{
    if (!f)
        n = 1;
    if (n <= 0)
        return FALSE;
    int status = TRUE;
    while (status == TRUE && n > 0 && curbp->undo_head) {
        // A count may take back thousands of commands; each one goes whole
        // or not at all, so the text is always one that the user had.
        if (interrupted())
            return intr_stop();
        // The test follows the call, so an OP_CMND record at the head is itself taken first; the
        // loop then stops at the next one, where the following count starts.
        do
            status = undo_op();
        while (status == TRUE && curbp->undo_head && curbp->undo_head->kind != OP_CMND);
        --n;
    }
    return status;
}

int undo_delete(int f, int n)
{
    (void)f;
    (void)n;
    undo_zot(curbp);
    return TRUE;
}

// Indexed by record kind less one, so the entries must keep the order of the OP_ constants.
static const char* const kindname[] = {"CMND  ", "DELC  ", "INSC  ", "DSTR  ", "ISTR  ", "REPC  ", "CPOS  "};

static int listrecords(Buffer* lb, UndoRecord* head, int number);

int undolist()
{
    Buffer* lb = ulistp;
    lb->flags &= ~BUF_CHANGED;
    if (bclear(lb) != TRUE)
        return FALSE;
    lb->file_name[0] = 0;
    if (addline(lb, "           Line/Pos  REP   Type  Data") != TRUE ||
        addline(lb, "           --------  ---   ----  ----") != TRUE)
        return FALSE;
    // The lines of the listing come from room, which may trim undo history
    // to make them: the records being listed are kept out of its reach.
    Buffer* bp = curbp;
    UndoRecord* head = bp->undo_head;
    int count = bp->undo_count;
    int stamp = bp->access_stamp;
    bp->undo_head = nullptr;
    bp->undo_count = 0;
    // A failure comes back as a status and is returned only at the end, so the history is
    // reattached either way.
    int status = listrecords(lb, head, count);
    bp->undo_head = head;
    bp->undo_count = count;
    bp->access_stamp = stamp;
    return status;
}

static int listrecords(Buffer* lb, UndoRecord* head, int number)
{
    // Numbers count down from the head: with an undo_count of 3 the rows read 3, 2, 1.
    for (UndoRecord* up = head; up; up = up->next, --number) {
        char row[NSTRING];
        const char* name = up->kind >= OP_CMND && up->kind <= OP_CPOS ? kindname[up->kind - 1] : "      ";
        int len = std::snprintf(row, sizeof row, "%7d %7d/%-6d %-3d %s", number, up->line_no, up->pos, up->count, name);
        if (len < 0 || len >= (int)sizeof row)
            len = (int)std::strlen(row);
        if (up->kind == OP_DELC || up->kind == OP_INSC || up->kind == OP_REPC) {
            if (len < NSTRING - 1) {
                // A zero byte would end the row early, so it shows as a blank.
                row[len++] = up->data[0] ? up->data[0] : ' ';
                row[len] = 0;
            }
        } else if (up->kind == OP_DSTR) {
            // With a count of 25, at most 19 bytes are shown, followed by "+".
            int shown = up->count >= 19 ? 19 : up->count;
            std::snprintf(row + len, sizeof row - (std::size_t)len, "\"%.*s%s\"", shown, up->data,
                          up->count >= 19 ? "+" : "");
        }
        if (addline(lb, row) != TRUE)
            return FALSE;
    }
    return TRUE;
}

int undo_list(int f, int n)
{
    (void)f;
    (void)n;
    if (undolist() != TRUE)
        return FALSE;
    return wpopup(ulistp);
}
