#include "text/undo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/mlwrite.h"
#include "display/window.h"
#include "text/buffer.h"
#include "text/line.h"


int undoflag = 1;
int undoing;

// The last line whose number was computed: recording happens at the point,
// which rarely moves far between changes, so a walk from here is short.
// The ring's first line and the narrowing chains are kept too: when any
// of them changed behind our back the cache is not trusted.
static struct {
    Buffer* bp;
    Line* lp;
    int num;
    Line* first;
    Line* ntop;
    Line* nbot;
} lcache;

void undo_forget_lines() { lcache.bp = nullptr; }

static void cache_set(Buffer* bp, Line* lp, int num)
{
    if (lp == bp->header) { // its number moves with every appended line
        if (lp->prev == lp) {
            lcache.bp = nullptr;
            return;
        }
        lp = lp->prev;
        --num;
    }
    lcache = {bp, lp, num, bp->header->next, bp->narrow_top, bp->narrow_bottom};
}

static bool cache_ok(Buffer* bp)
{
    return lcache.bp == bp && lcache.first == bp->header->next && lcache.ntop == bp->narrow_top &&
           lcache.nbot == bp->narrow_bottom;
}

static void cache_refresh_first()
{
    if (lcache.bp)
        lcache.first = lcache.bp->header->next;
}

void undo_line_linked(Line* lp)
{
    if (lcache.bp == nullptr)
        return;
    if (lcache.lp == lp->next)
        ++lcache.num;
    else if (lcache.lp != lp->prev && lp->next != lcache.bp->header)
        lcache.bp = nullptr; // somewhere unknown: maybe above the cached line
    cache_refresh_first();
}

void undo_line_unlinked(Line* lp, Line* next)
{
    if (lcache.bp == nullptr)
        return;
    if (lcache.lp == lp) {
        if (next == lcache.bp->header)
            lcache.bp = nullptr;
        else
            lcache.lp = next; // next inherits lp's number
    } else if (lcache.lp == next) {
        --lcache.num;
    } else if (lcache.lp != lp->prev && next != lcache.bp->header) {
        lcache.bp = nullptr;
    }
    if (lcache.bp) // the first line may be the one leaving
        lcache.first = lcache.bp->header->next == lp ? next : lcache.bp->header->next;
}

void undo_line_replaced(Line* olp, Line* nlp)
{
    if (lcache.bp == nullptr)
        return;
    if (lcache.lp == olp)
        lcache.lp = nlp;
    cache_refresh_first();
}

void undo_line_merged(Line* mp, Line* into)
{
    if (lcache.bp == nullptr)
        return;
    if (lcache.lp == mp) {
        lcache.lp = into;
        --lcache.num;
    } else if (lcache.lp == mp->next) {
        --lcache.num;
    } else if (lcache.lp != into && mp->next != lcache.bp->header) {
        lcache.bp = nullptr;
    }
}

bool undo_wanted() { return undoflag && !undoing; }

int undo_lineno(Line* target)
{
    Buffer* bp = curbp;
    Line* hp = bp->header;
    int num = -1;
    if (cache_ok(bp)) {
        // Search outwards from the target for the cached line; the header
        // ends the search in both directions.
        Line* fw = target;
        Line* bw = target;
        for (int dist = 0; fw || bw; ++dist) {
            if (fw == lcache.lp) {
                num = lcache.num - dist;
                break;
            }
            if (bw == lcache.lp) {
                num = lcache.num + dist;
                break;
            }
            if (fw)
                fw = fw == hp || fw->next == hp ? nullptr : fw->next;
            if (bw)
                bw = bw->prev == hp ? nullptr : bw->prev;
        }
    }
    if (num < 0) {
        num = 1;
        for (Line* lp = hp->next; lp != target && lp != hp; lp = lp->next)
            ++num;
    }
    cache_set(bp, target, num);
    return num;
}

// The line numbered `num` in the current buffer (the header for one past
// the last line), or null when there is no such line.
static Line* findline(int num)
{
    Buffer* bp = curbp;
    Line* hp = bp->header;
    if (num < 1)
        return nullptr;
    Line* lp = hp->next;
    int at = 1;
    if (cache_ok(bp) && std::abs(num - lcache.num) < num - 1) {
        lp = lcache.lp;
        at = lcache.num;
    }
    while (at > num) {
        lp = lp->prev;
        --at;
    }
    while (at < num) {
        if (lp == hp)
            return nullptr;
        lp = lp->next;
        ++at;
    }
    cache_set(bp, lp, num);
    return lp;
}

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
    UndoRecord* up = (UndoRecord*)std::malloc(sizeof(UndoRecord) + extra);
    if (up == nullptr)
        return;
    up->kind = kind;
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
    undo_push(kind, count, datum, undo_lineno(curwp->point_line), curwp->point_off);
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
    Line* lp = findline(up->line_no);
    if (lp == nullptr || up->pos < 0 || up->pos > lp->used) {
        mlwrite("%%Undo record out of range");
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
    std::free(up);
    undoing = saved;
    return status;
}

void undo_zot(Buffer* bp)
{
    for (UndoRecord* up = bp->undo_head; up;) {
        UndoRecord* next = up->next;
        std::free(up);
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
    std::free(*link);
    *link = nullptr;
    --bp->undo_count;
}

int undo(int f, int n)
{
    if (!f)
        n = 1;
    if (n <= 0)
        return FALSE;
    int status = TRUE;
    while (status == TRUE && n > 0 && curbp->undo_head) {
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
    int status = listrecords(lb, head, count);
    bp->undo_head = head;
    bp->undo_count = count;
    bp->access_stamp = stamp;
    return status;
}

static int listrecords(Buffer* lb, UndoRecord* head, int number)
{
    for (UndoRecord* up = head; up; up = up->next, --number) {
        char row[NSTRING];
        const char* name = up->kind >= OP_CMND && up->kind <= OP_CPOS ? kindname[up->kind - 1] : "      ";
        int len = std::snprintf(row, sizeof row, "%7d %7d/%-6d %-3d %s", number, up->line_no, up->pos, up->count, name);
        if (len < 0 || len >= (int)sizeof row)
            len = (int)std::strlen(row);
        if (up->kind == OP_DELC || up->kind == OP_INSC || up->kind == OP_REPC) {
            if (len < NSTRING - 1) {
                row[len++] = up->data[0] ? up->data[0] : ' ';
                row[len] = 0;
            }
        } else if (up->kind == OP_DSTR) {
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
