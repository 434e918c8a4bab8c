// Recognition of the multi-byte sequences that function, cursor and keypad
// keys send: a character tree of registered sequences with a time-out
// ($esctime) between bytes, and the xterm forms no entry names.
#pragma once

#include <string>

struct KeySeqNode {
    KeySeqNode* sibling; // next alternative at the same depth
    KeySeqNode* child;   // one byte deeper; null where a sequence ends
    unsigned char ch;
    int code; // delivered when the sequence ends here
};

constexpr int NKEYSEQ = 300;

// Codes no key notation names, beyond the 16 bits of a key: a bracketed
// paste (its text in paste_text) and a complete control sequence that no
// entry names, which is swallowed whole and bound to nothing.
constexpr int KEY_PASTE = 0x10000 | 'P';
constexpr int KEY_UNKNOWN = 0x10000 | '?';

extern std::string paste_text;  // the text of the last KEY_PASTE
extern std::string unknown_seq; // the bytes of the last KEY_UNKNOWN

// Non-zero when the xterm forms of modified keys, mouse reports and
// pastes are decoded (set when a real terminal is opened).
extern int csikeys;

int addkey(const char* seq, int code); // TRUE when registered or already there
void cook(); // wait for input and queue one or more codes
void keyseq_clear(); // forget every sequence (tests, re-opening)

void cmdstr(int code, char* out); // key notation; out holds at least 16 bytes
// The same for any code: a swallowed sequence as its bytes in key
// notation ("^[[99;7~"), which no binding can name.
std::string key_notation(int code);
int stock(const char* text);
extern int reptc, abortc, quotec, sterm, isterm;

// --- For tests only ---------------------------------------------------------

int keyseq_used(); // nodes taken from the pool
