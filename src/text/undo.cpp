#include "text/undo.h"
#include "text/upcall.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "text/alloc.h"
#include "text/buffer.h"
#include "text/line.h"
#include "text/linenum.h"

int undoflag;
int undoing;

void undo_init()
{
    undoflag = 1;
    undoing = 0;
}

bool undo_wanted() { return undoflag && !undoing; }

void undo_push(int kind, long count, const char* datum, int line_no, int pos, bool made_line)
{
    if (!undo_wanted())
        return;
    Buffer* bp = curbp;
    UndoRecord* top = bp->undo_head;
    if (kind == OP_CMND && top && top->kind == OP_CMND)
        return;
    // Insertions typed in a row are one record, but only while each one
    // continues where the previous ended.
    if (kind == OP_INSC && top && top->kind == OP_INSC && top->line_no == line_no &&
        (long)top->pos + top->count == pos) {
        top->count += (int)count;
        return;
    }
    std::size_t extra = kind == OP_DSTR ? (std::size_t)count + 1 : 2;
    UndoRecord* up = (UndoRecord*)room_record(offsetof(UndoRecord, data) + extra);
    if (up == nullptr)
        return;
    up->kind = (unsigned char)kind;
    up->line_no = line_no;
    up->pos = pos;
    up->count = (int)count;
    up->made_line = made_line;
    if (kind == OP_DSTR) {
        std::memcpy(up->data, datum, (std::size_t)count);
        up->data[count] = 0;
    } else {
        up->data[0] = datum ? datum[0] : 0;
        up->data[1] = 0;
    }
    up->next = top;
    bp->undo_head = up;
    ++bp->undo_count;
}

void undo_insert(int kind, long count, const char* datum)
{
    if (!undo_wanted())
        return;
    undo_push(kind, count, datum, lnum_of(curwp->point_line), curwp->point_off);
}

// Inserts `count` copies of c, a 13 being a line break.
static int reinsert(int count, int c)
{
    if (c != 13)
        return linsert(count, c);
    int s = TRUE;
    for (int i = 0; i < count && s == TRUE; ++i)
        s = lnewline();
    return s;
}

int undo_op()
{
    if (!undoflag)
        return FALSE;
    Buffer* bp = curwp->buffer;
    UndoRecord* up = bp->undo_head;
    if (up == nullptr)
        return TRUE;
    // Off the stack before anything can allocate: room may trim this
    // buffer's history while the record is being applied.
    bp->undo_head = up->next;
    --bp->undo_count;

    int saved = undoing;
    undoing = 1;
    int status = TRUE;
    Line* lp = lnum_find(up->line_no);
    if (lp == nullptr || up->pos < 0 || up->pos > lp->used) {
        upcall.message("%%Undo record out of range");
        status = FALSE;
    } else {
        curwp->point_line = lp;
        curwp->point_off = up->pos;
        curwp->flags |= WIN_MOVE;
        unsigned char c = (unsigned char)up->data[0];
        switch (up->kind) {
        case OP_DELC:
            status = reinsert(up->count, c);
            break;
        case OP_INSC:
        case OP_ISTR:
            status = ldelete(up->count, FALSE);
            // Typing at the end of the buffer made a new last line; once its
            // text is gone the line goes too, or undo would leave a blank
            // line that the file never had.
            if (status == TRUE && up->made_line) {
                Line* np = curwp->point_line;
                if (np != bp->header && np->used == 0 && np->next == bp->header)
                    status = ldelete(1, FALSE);
            }
            break;
        case OP_DSTR:
            // The bytes of one line: each goes back literally, NULs and 13s included.
            for (int i = 0; i < up->count && status == TRUE; ++i)
                status = linsert(1, (unsigned char)up->data[i]);
            break;
        case OP_REPC:
            // A character replaced in place was a byte of its line, a 13 too.
            status = ldelete(1, FALSE);
            if (status == TRUE)
                status = linsert(up->count, c);
            break;
        default:
            break;
        }
    }
    rfree(up);
    undoing = saved;
    return status;
}

void undo_zot(Buffer* bp)
{
    for (UndoRecord* up = bp->undo_head; up;) {
        UndoRecord* next = up->next;
        rfree(up);
        up = next;
    }
    bp->undo_head = nullptr;
    bp->undo_count = 0;
}

void undo_dump()
{
    for (Buffer* bp = bheadp; bp; bp = bp->next)
        undo_zot(bp);
}

void undo_drop_oldest(Buffer* bp)
{
    UndoRecord** link = &bp->undo_head;
    if (*link == nullptr)
        return;
    while ((*link)->next)
        link = &(*link)->next;
    rfree(*link);
    *link = nullptr;
    --bp->undo_count;
}

