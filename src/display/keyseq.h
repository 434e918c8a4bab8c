// Recognition of the multi-byte sequences that function, cursor and keypad
// keys send: a character tree of registered sequences with a half-second
// time-out between bytes.
#pragma once

struct KeySeqNode {
    KeySeqNode* sibling; // next alternative at the same depth
    KeySeqNode* child;   // one byte deeper; null where a sequence ends
    unsigned char ch;
    int code; // delivered when the sequence ends here
};

constexpr int NKEYSEQ = 300;

int addkey(const char* seq, int code); // TRUE when registered or already there
void cook(); // wait for input and queue one or more codes
void keyseq_clear(); // forget every sequence (tests, re-opening)

void cmdstr(int code, char* out); // key notation; out holds at least 16 bytes
int stock(const char* text);
extern int reptc, abortc, quotec, sterm, isterm;

// --- For tests only ---------------------------------------------------------

int keyseq_used(); // nodes taken from the pool
