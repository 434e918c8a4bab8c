#include "text/kill.h"

#include "text/alloc.h"
#include "text/line.h"
#include "text/records.h"
#include "text/upcall.h"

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
        kused[i] = KBLOCK;
    }
    kill_index = 0;
    yankflag = FALSE;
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
        upcall.message("%%Out of memory");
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
