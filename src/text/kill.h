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
void kdelete();
void next_kill();
// direct 0 forward (append), 1 reverse (prepend); a 13 is a line end.
int kinsert(int direct, int c);
int kinsert_byte(int direct, int c); // a byte of a line's text, a 13 kept as a byte
const char* getkill();               // the current kill buffer, a line end as a 13

int yank(int f, int n);
int yank_pop(int f, int n);
int cycle_ring(int f, int n);
int clear_ring(int f, int n);
