// The kill ring: 16 kill buffers of 250-byte chunks, filled at either end.
#pragma once

constexpr int NRING = 16;
constexpr int KBLOCK = 250;

// A killed line end is stored as a 13 whose bit is set in `eol`, so that a
// byte 13 of a line's text comes back as that byte.
struct KillChunk {
    KillChunk* next;
    char text[KBLOCK];
    unsigned char eol[(KBLOCK + 7) / 8];
};

extern KillChunk* kbufh[NRING];
extern KillChunk* kbufp[NRING];
extern int kused[NRING];
extern int kskip[NRING];
extern int kill_index;
extern int yankflag;

void kill_init();
void next_kill();
// direct 0 forward (append), 1 reverse (prepend); a 13 is a line end.
int kinsert(int direct, int c);
int kinsert_byte(int direct, int c); // a byte of a line's text, a 13 kept as a byte
const char* getkill();               // the current kill buffer, a line end as a 13

constexpr int KILL_EOL = 0x100; // what each_killed hands on for a line end

// Calls fn(code) for each byte of kill buffer k in text order, KILL_EOL
// for a line end; stops early when fn returns false.
template <class Fn> bool each_killed(int k, Fn fn)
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
