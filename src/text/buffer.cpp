/*
 * Keeps the buffers in a singly linked list, sorted by name, that starts at bheadp, and moves
 * point, marks and first column between a buffer and the window showing it. While a window shows a
 * buffer, the window's fields are the live ones: the last window to leave saves them in the buffer
 * and the first to come back loads them. A buffer's text is a ring of lines closed by its header,
 * so an empty buffer is a header linked to itself. A buffer is destroyed by emptying that ring
 * with bclear first and freeing the records around it afterwards.
 */
#include "text/buffer.h"

#include <cstring>
#include <string>

#include "text/alloc.h"
#include "text/line.h"
#include "text/linenum.h"
#include "text/undo.h"
#include "text/upcall.h"

// Byte-wise unsigned comparison; strcmp compares as unsigned char.
static bool name_less(const char* a, const char* b) { return std::strcmp(a, b) < 0; }

// The search uses the name cut to what a buffer can store, so two long names that differ only past
// the cut find the same buffer. Returns null when nothing matches and cflag is 0, or when memory
// runs out; bflag matters only for a new buffer.
Buffer* bfind(const char* name, int cflag, unsigned bflag)
{
    char cut[NBUFN];
    bytecopy(cut, name, NBUFN - 1);
    for (Buffer* bp = bheadp; bp; bp = bp->next)
        if (std::strcmp(bp->name, cut) == 0)
            return bp;
    if (!cflag)
        return nullptr;

    Buffer* bp = (Buffer*)room(sizeof(Buffer));
    if (bp == nullptr)
        return nullptr;
    // Both records are allocated before the list is touched, so a failure leaves the list as it
    // was.
    Line* hp = lalloc(0);
    if (hp == nullptr) {
        rfree(bp);
        return nullptr;
    }
    std::memset(bp, 0, sizeof(Buffer));
    hp->next = hp->prev = hp;

    if (bheadp == nullptr || name_less(cut, bheadp->name)) {
        bp->next = bheadp;
        bheadp = bp;
    } else {
        Buffer* sb = bheadp;
        // Stops at the last name not greater than the new one: with a, c and e in the list, b goes
        // in after a.
        while (sb->next && !name_less(cut, sb->next->name))
            sb = sb->next;
        bp->next = sb->next;
        sb->next = bp;
    }

    bp->header = hp;
    bp->point_line = hp;
    bp->point_off = 0;
    // A new buffer counts as read already; a caller that wants its file read on the first showing
    // clears this and sets file_name.
    bp->active = 1;
    bp->flags = (unsigned char)bflag;
    bp->modes = gmode;
    std::memcpy(bp->name, cut, sizeof cut);
    bp->param_count = -1;
    bp->access_stamp = access_time;
    return bp;
}

void save_window(const Window* wp, Buffer* bp)
{
    bp->point_line = wp->point_line;
    bp->point_off = wp->point_off;
    for (int i = 0; i < NMARKS; ++i) {
        bp->mark_line[i] = wp->mark_line[i];
        bp->mark_off[i] = wp->mark_off[i];
    }
    bp->first_col = wp->first_col;
}

static void restore_window(Window* wp, const Buffer* bp)
{
    wp->point_line = bp->point_line;
    wp->point_off = bp->point_off;
    for (int i = 0; i < NMARKS; ++i) {
        wp->mark_line[i] = bp->mark_line[i];
        wp->mark_off[i] = bp->mark_off[i];
    }
    wp->first_col = bp->first_col;
}

static void copy_window(Window* to, const Window* from)
{
    to->point_line = from->point_line;
    to->point_off = from->point_off;
    for (int i = 0; i < NMARKS; ++i) {
        to->mark_line[i] = from->mark_line[i];
        to->mark_off[i] = from->mark_off[i];
    }
    to->first_col = from->first_col;
}

int swbuffer(Buffer* bp)
{
    if (curbp) {
        // The leave hook runs while curbp and curwp still name the old buffer.
        upcall.run_hook(HOOK_BUFFER_LEAVE);
        if (--curbp->window_count == 0)
            save_window(curwp, curbp);
    }

    curbp = bp;
    bp->access_stamp = ++access_time;

    curwp->buffer = bp;
    curwp->top_line = bp->header;
    curwp->flags |= WIN_FORCE | WIN_HARD | WIN_MODE;

    if (++bp->window_count == 1) {
        restore_window(curwp, bp);
    } else {
        // Another window shows bp already, and its position is newer than the one saved in the
        // buffer. curwp has to be skipped, as its buffer field is bp by now.
        for (Screen* sp = first_screen; sp; sp = sp->next)
            for (Window* wp = screen_windows(sp); wp; wp = wp->next)
                if (wp != curwp && wp->buffer == bp) {
                    copy_window(curwp, wp);
                    break;
                }
    }

    // Read only once the window shows the buffer: the read hook may edit
    // at the point, which must then be this buffer's. Marked read first,
    // so that a hook switching back here reads it once.
    if (!bp->active) {
        bp->active = 1;
        upcall.read_file(bp->file_name, (bp->modes & MDVIEW) == 0);
        bp->point_line = bp->header->next;
        bp->point_off = 0;
    }

    upcall.run_hook(HOOK_BUFFER_ENTER);
    return TRUE;
}

// A procedure's parameter records each begin with their `next` link.
static void free_params(Buffer* bp)
{
    void* p = bp->params;
    while (p) {
        void* next = *(void**)p;
        rfree(p);
        p = next;
    }
    bp->params = nullptr;
}

// Refuses while a window shows the buffer or a macro runs from it, as both hold pointers to its
// lines. Returns the answer of yesno when that is not TRUE; after TRUE, bp is freed memory.
int zotbuf(Buffer* bp)
{
    if (bp->window_count > 0) {
        upcall.message("Buffer is being displayed");
        return FALSE;
    }
    if (bp->exec_count > 0) {
        upcall.message("%%Can not kill an executing buffer");
        return FALSE;
    }
    // Ask first, so that a "no" leaves the buffer whole.
    if ((bp->flags & (BUF_INVISIBLE | BUF_CHANGED)) == BUF_CHANGED) {
        int s = upcall.yesno("Discard changes");
        if (s != TRUE)
            return s;
        // Cleared here so that bclear does not ask the same question again.
        bp->flags &= ~BUF_CHANGED;
    }
    if (upcall.buffer_gone)
        upcall.buffer_gone(bp);
    free_params(bp);
    upcall.unbind_buffer(bp);
    undo_zot(bp);
    int s = bclear(bp);
    if (s != TRUE)
        return s;

    // A narrowed buffer still owns the lines hidden above and below.
    for (Line* chain : {bp->narrow_top, bp->narrow_bottom})
        while (chain) {
            Line* next = chain->next;
            rfree(chain);
            chain = next;
        }
    bp->narrow_top = bp->narrow_bottom = nullptr;
    // The encryption key must not outlive its buffer in memory.
    wipe_buffer_key(bp);

    lnum_forget(bp);
    rfree(bp->header);
    if (bheadp == bp) {
        bheadp = bp->next;
    } else {
        Buffer* pb = bheadp;
        // Relies on bp being in the list; for a buffer that is not, the walk would run off the
        // end.
        while (pb->next != bp)
            pb = pb->next;
        pb->next = bp->next;
    }
    rfree(bp);
    return TRUE;
}

int bclear(Buffer* bp)
{
    if ((bp->flags & (BUF_INVISIBLE | BUF_CHANGED)) == BUF_CHANGED) {
        int s = upcall.yesno("Discard changes");
        if (s != TRUE)
            return s;
    }
    bp->flags &= ~BUF_CHANGED;
    Line* hp = bp->header;
    // Done before the lines are freed, so that no pin is left on a freed line.
    pins_cleared(bp); // a macro running from bp reaches its end
    if (bp->window_count == 0) {
        // No window shows it, so only its own saved positions (reset below)
        // can name its lines: free them without the per-line position walk.
        for (Line* lp = hp->next; lp != hp;) {
            Line* next = lp->next;
            rfree(lp);
            lp = next;
        }
        hp->next = hp->prev = hp;
        lnum_forget(bp);
    } else {
        int count = lnum_count_save();
        while (hp->next != hp)
            lfree(hp->next);
        if (bp != curbp)
            lnum_count_restore(curbp, count); // the reports above were about another buffer
    }
    bp->point_line = hp;
    bp->point_off = 0;
    for (int i = 0; i < NMARKS; ++i) {
        bp->mark_line[i] = nullptr;
        bp->mark_off[i] = 0;
    }
    bp->first_col = 0;
    undo_zot(bp);
    return TRUE;
}

// The next visible buffer in list order, going round from the end to the start, or null when the
// current one is the only candidate. With A, B (current) and an invisible C, it passes C, wraps,
// and returns A.
Buffer* getdefb()
{
    Buffer* bp = curbp->next;
    while (bp == nullptr || (bp->flags & BUF_INVISIBLE)) {
        bp = bp == nullptr ? bheadp : bp->next;
        if (bp == curbp)
            return nullptr;
    }
    return bp;
}

int anycb()
{
    for (Buffer* bp = bheadp; bp; bp = bp->next)
        if ((bp->flags & (BUF_INVISIBLE | BUF_CHANGED)) == BUF_CHANGED)
            return TRUE;
    return FALSE;
}

// The buffer with the lowest stamp. Stamp 0 is passed over: a buffer made before the first switch
// has it until it is shown.
Buffer* getoldb()
{
    Buffer* old = nullptr;
    for (Buffer* bp = bheadp; bp; bp = bp->next)
        if (bp->access_stamp > 0 && (old == nullptr || bp->access_stamp < old->access_stamp))
            old = bp;
    return old;
}

// Writes num right-aligned and padded with blanks, filling width + 1 bytes with the terminator.
// Needs width of at least 1 and num not negative. 42 in width 5 gives three blanks and 42; digits
// that do not fit are dropped from the left, so 123456 in width 3 gives 456.
void flong_asc(char* out, int width, long num)
{
    out[width] = 0;
    int i = width - 1;
    do {
        out[i--] = (char)('0' + num % 10);
        num /= 10;
    } while (num > 0 && i >= 0);
    while (i >= 0)
        out[i--] = ' ';
}
