/*
 * Keeps a ring of kill buffers, each a chain of chunks that grows at its tail for appended bytes
 * and at its head for prepended ones. The text of buffer k runs from kskip[k] in its first chunk
 * to kused[k] in its last, with full chunks between. next_kill steps to the following buffer and
 * empties it; inserts then go to that one through store.
 */
#include "text/kill.h"

#include "text/alloc.h"
#include "text/line.h"
#include "text/records.h"
#include "text/upcall.h"
#include "text/utf8.h"

static void kdelete();

KillChunk* kbufh[NRING];
KillChunk* kbufp[NRING];
int kused[NRING];
int kskip[NRING];
int kill_index;
int yankflag;

void kill_init()
{
    for (int i = 0; i < NRING; ++i) {
        kill_index = i;
        kdelete(); // also frees what an earlier session left
        kskip[i] = 0;
        // An empty buffer claims a full last chunk, so the first append allocates one.
        kused[i] = KBLOCK;
    }
    kill_index = 0;
    yankflag = FALSE;
}

static void kdelete()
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
        upcall.message("%%Out of memory");
    return kp;
}

// The bit is written both ways because a new chunk's bits are not initialised. Byte 10 has bit 2
// of eol[1].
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
            // A chunk started by prepending fills downwards from its end, so three bytes leave
            // kskip at 247. It counts as used to the end, and a later append opens a new chunk.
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

// Returns a static buffer that the next call overwrites; text past NSTRING - 1 bytes is cut off.
const char* getkill()
{
    // One byte more than fits shows whether the cut splits a character.
    static char text[NSTRING + 4];
    int n = 0;
    each_killed(kill_index, [&](int c) {
        if (n >= NSTRING + 3)
            return false;
        text[n++] = c == KILL_EOL ? (char)13 : (char)c;
        return true;
    });
    int keep = n > NSTRING - 1 ? NSTRING - 1 : n;
    if (utf8)
        keep = u8_cut(text, n, keep);
    text[keep] = 0;
    return text;
}
