#include "text/buffer.h"

#include <cstring>
#include <string>

#include "command/bind.h"
#include "command/complete.h"
#include "command/input.h"
#include "display/display.h"
#include "display/mlwrite.h"
#include "display/window.h"
#include "file/crypt.h"
#include "file/filecmd.h"
#include "text/alloc.h"
#include "text/line.h"
#include "text/undo.h"

// Byte-wise unsigned comparison; strcmp compares as unsigned char.
static bool name_less(const char* a, const char* b) { return std::strcmp(a, b) < 0; }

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
        while (sb->next && !name_less(cut, sb->next->name))
            sb = sb->next;
        bp->next = sb->next;
        sb->next = bp;
    }

    bp->header = hp;
    bp->point_line = hp;
    bp->point_off = 0;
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

void restore_window(Window* wp, const Buffer* bp)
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
        execkey(&exbhook, FALSE, 1);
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
        for (Screen* sp = first_screen; sp; sp = sp->next)
            for (Window* wp = screen_windows(sp); wp; wp = wp->next)
                if (wp != curwp && wp->buffer == bp) {
                    copy_window(curwp, wp);
                    break;
                }
    }

    // Read only once the window shows the buffer: the read hook may edit
    // at the point, which must then be this buffer's.
    // Marked read first, so that a hook switching back here reads it once.
    if (!bp->active) {
        bp->active = 1;
        readin(bp->file_name, (bp->modes & MDVIEW) == 0);
        bp->point_line = bp->header->next;
        bp->point_off = 0;
    }

    execkey(&bufhook, FALSE, 1);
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

int zotbuf(Buffer* bp)
{
    if (bp->window_count > 0) {
        mlwrite("Buffer is being displayed");
        return FALSE;
    }
    if (bp->exec_count > 0) {
        mlwrite("%%Can not kill an executing buffer");
        return FALSE;
    }
    // Ask first, so that a "no" leaves the buffer whole.
    if ((bp->flags & (BUF_INVISIBLE | BUF_CHANGED)) == BUF_CHANGED) {
        int s = mlyesno("Discard changes");
        if (s != TRUE)
            return s;
        bp->flags &= ~BUF_CHANGED;
    }
    free_params(bp);
    unbind_buf(bp);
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

    undo_forget_lines();
    rfree(bp->header);
    if (bheadp == bp) {
        bheadp = bp->next;
    } else {
        Buffer* pb = bheadp;
        while (pb->next != bp)
            pb = pb->next;
        pb->next = bp->next;
    }
    rfree(bp);
    return TRUE;
}

int bclear(Buffer* bp)
{
    if (bp->exec_count > 0) { // a running macro is reading these lines
        mlwrite("%%Can not change an executing buffer");
        return FALSE;
    }
    if ((bp->flags & (BUF_INVISIBLE | BUF_CHANGED)) == BUF_CHANGED) {
        int s = mlyesno("Discard changes");
        if (s != TRUE)
            return s;
    }
    bp->flags &= ~BUF_CHANGED;
    Line* hp = bp->header;
    if (bp->window_count == 0) {
        // No window shows it, so only its own saved positions (reset below)
        // can name its lines: free them without the per-line position walk.
        for (Line* lp = hp->next; lp != hp;) {
            Line* next = lp->next;
            rfree(lp);
            lp = next;
        }
        hp->next = hp->prev = hp;
        undo_forget_lines();
    } else {
        while (hp->next != hp)
            lfree(hp->next);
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

Buffer* getoldb()
{
    Buffer* old = nullptr;
    for (Buffer* bp = bheadp; bp; bp = bp->next)
        if (bp->access_stamp > 0 && (old == nullptr || bp->access_stamp < old->access_stamp))
            old = bp;
    return old;
}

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

static void pad_to(std::string& row, std::size_t col)
{
    if (row.size() < col)
        row.append(col - row.size(), ' ');
}

static void mode_letters(std::string& row, unsigned modes)
{
    for (int i = 0; i < NUMMODES; ++i)
        row += (modes & (1u << i)) ? modecode[i] : '.';
}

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
            pad_to(row, 41);
            row += bp->file_name;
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
    int status = TRUE;
    while (n-- > 0) {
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
    if (makelist(f) != TRUE)
        return FALSE;
    return wpopup(blistp);
}
