// The kill ring: 16 kill buffers of 250-byte chunks, filled at either end.
#pragma once

constexpr int NRING = 16;
constexpr int KBLOCK = 250;

struct KillChunk {
    KillChunk* next;
    char text[KBLOCK];
};

extern KillChunk* kbufh[NRING];
extern KillChunk* kbufp[NRING];
extern int kused[NRING];
extern int kskip[NRING];
extern int kill_index;
extern int yankflag;

void kill_init();
void kdelete();
void next_kill();
int kinsert(int direct, int c); // direct 0 forward (append), 1 reverse (prepend)
const char* getkill();

// Calls fn(byte) for each byte of kill buffer k in text order; stops early
// when fn returns false.
template <class Fn> bool each_killed(int k, Fn fn)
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
