#include "text/kill.h"

#include "command/loop.h"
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

// What each_killed hands on for a line end.
constexpr int KILL_EOL = 0x100;

static void put(KillChunk* kp, int i, int c, bool eol)
{
    unsigned char bit = (unsigned char)(1u << (i % 8));
    kp->text[i] = (char)c;
    if (eol)
        kp->eol[i / 8] |= bit;
    else
        kp->eol[i / 8] &= (unsigned char)~bit;
}

static int store(int direct, int c, bool eol)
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
        put(kbufp[k], kused[k]++, c, eol);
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
    put(kbufh[k], --kskip[k], c, eol);
    return TRUE;
}

int kinsert(int direct, int c) { return store(direct, c, (c & 0xff) == 13); }
int kinsert_byte(int direct, int c) { return store(direct, c, false); }

// Calls fn(code) for each byte of kill buffer k in text order, KILL_EOL
// for a line end; stops early when fn returns false.
template <class Fn> static bool each_killed(int k, Fn fn)
{
    for (KillChunk* kp = kbufh[k]; kp; kp = kp->next) {
        int from = kp == kbufh[k] ? kskip[k] : 0;
        int to = kp == kbufp[k] ? kused[k] : KBLOCK;
        for (int i = from; i < to; ++i)
            if (!fn(kp->eol[i / 8] & (1u << (i % 8)) ? KILL_EOL : (unsigned char)kp->text[i]))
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
        text[n++] = c == KILL_EOL ? (char)13 : (char)c;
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
    int status = TRUE;
    for (int i = 0; i < n && status == TRUE; ++i)
        each_killed(kill_index, [&](int c) {
            status = c == KILL_EOL ? lnewline() : linsert(1, c);
            if (status != TRUE)
                return false;
            ++yanked;
            return true;
        });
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
