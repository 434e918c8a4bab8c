#include "text/kill.h"

#include "command/loop.h"
#include "display/interrupt.h"
#include "display/mlwrite.h"
#include "text/alloc.h"
#include "text/line.h"
#include "text/records.h"

KillChunk* kbufh[NRING];
KillChunk* kbufp[NRING];
int kused[NRING];
int kskip[NRING];
int kill_index;
int yankflag;

static long yanked; // characters inserted by the latest yank

void kill_init()
{
    for (int i = 0; i < NRING; ++i) {
        kill_index = i;
        kdelete(); // also frees what an earlier session left
        kskip[i] = 0;
        kused[i] = KBLOCK;
    }
    kill_index = 0;
}

void kdelete()
{
    int k = kill_index;
    if (kbufh[k] == nullptr)
        return;
    for (KillChunk* kp = kbufh[k]; kp;) {
        KillChunk* next = kp->next;
        rfree(kp);
        kp = next;
    }
    kbufh[k] = kbufp[k] = nullptr;
    kskip[k] = 0;
    kused[k] = KBLOCK;
}

void next_kill()
{
    kill_index = (kill_index + 1) % NRING;
    kdelete();
}

static KillChunk* newchunk()
{
    KillChunk* kp = (KillChunk*)room(sizeof(KillChunk));
    if (kp == nullptr)
        mlwrite("%%Out of memory");
    return kp;
}

int kinsert(int direct, int c)
{
    int k = kill_index;
    if (direct == 0) {
        if (kused[k] >= KBLOCK) {
            KillChunk* kp = newchunk();
            if (kp == nullptr)
                return FALSE;
            kp->next = nullptr;
            if (kbufh[k] == nullptr)
                kbufh[k] = kp;
            else
                kbufp[k]->next = kp;
            kbufp[k] = kp;
            kused[k] = 0;
        }
        kbufp[k]->text[kused[k]++] = (char)c;
        return TRUE;
    }
    if (kskip[k] <= 0) {
        KillChunk* kp = newchunk();
        if (kp == nullptr)
            return FALSE;
        if (kbufh[k] == nullptr) {
            kp->next = nullptr;
            kbufp[k] = kp;
            kused[k] = KBLOCK;
        } else {
            kp->next = kbufh[k];
        }
        kbufh[k] = kp;
        kskip[k] = KBLOCK;
    }
    kbufh[k]->text[--kskip[k]] = (char)c;
    return TRUE;
}

// Calls fn(byte) for each byte of kill buffer k in text order; stops early
// when fn returns false.
template <class Fn> static bool each_killed(int k, Fn fn)
{
    for (KillChunk* kp = kbufh[k]; kp; kp = kp->next) {
        int from = kp == kbufh[k] ? kskip[k] : 0;
        int to = kp == kbufp[k] ? kused[k] : KBLOCK;
        for (int i = from; i < to; ++i)
            if (!fn((unsigned char)kp->text[i]))
                return false;
    }
    return true;
}

const char* getkill()
{
    static char text[NSTRING];
    int n = 0;
    each_killed(kill_index, [&](int c) {
        if (n >= NSTRING - 1)
            return false;
        text[n++] = (char)c;
        return true;
    });
    text[n] = 0;
    return text;
}

int yank(int f, int n)
{
    (void)f;
    if (curbp->modes & MDVIEW)
        return rdonly();
    if (n < 0)
        return FALSE;
    if (kbufh[kill_index] == nullptr) {
        yanked = 0;
        return TRUE;
    }
    Line* before = nullptr;
    int off = 0;
    if (yankflag) {
        before = curwp->point_line->prev;
        off = curwp->point_off;
    }
    yanked = 0;
    long long bytes = 0, breaks = 0;
    each_killed(kill_index, [&](int c) {
        ++bytes;
        breaks += c == 13;
        return true;
    });
    if (countfits(n, bytes + breaks * LINECOST) != TRUE)
        return FALSE;
    int status = TRUE;
    for (int i = 0; i < n && status == TRUE; ++i) {
        if (interrupted()) {
            status = intr_stop();
            break;
        }
        each_killed(kill_index, [&](int c) {
            status = c == 13 ? lnewline() : linsert(1, c);
            if (status != TRUE)
                return false;
            ++yanked;
            return true;
        });
    }
    if (yankflag) {
        curwp->point_line = before->next;
        curwp->point_off = off;
        curwp->flags |= WIN_MOVE;
    }
    thisflag |= CF_YANK;
    return status;
}

int cycle_ring(int f, int n)
{
    if (!f)
        return TRUE;
    for (int i = 0; i < n; ++i) {
        int start = kill_index;
        do
            kill_index = (kill_index + NRING - 1) % NRING;
        while (kbufh[kill_index] == nullptr && kill_index != start);
    }
    return TRUE;
}

int yank_pop(int f, int n)
{
    bool after_yank = (lastflag & CF_YANK) != 0;
    if (after_yank && !f) {
        f = TRUE;
        n = 1;
    }
    cycle_ring(f, n);
    if (after_yank) {
        int s = ldelete(yankflag ? yanked : -yanked, FALSE);
        if (s != TRUE)
            return s;
    }
    return yank(FALSE, 1);
}

int clear_ring(int f, int n)
{
    (void)f;
    (void)n;
    for (int i = 0; i < NRING; ++i)
        next_kill();
    mlwrite("[Kill ring cleared]");
    return TRUE;
}
