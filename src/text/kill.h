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

int yank(int f, int n);
int yank_pop(int f, int n);
int cycle_ring(int f, int n);
int clear_ring(int f, int n);
