// The editor's own letter and case tables, used instead of the C library's
// locale functions so that the macro language can teach new letter pairs.
#pragma once

// Indexed by a byte 0..255. lowcase[c] != 0: c is a lower-case letter and
// the value is its upper-case partner; upcase[c] != 0: c is an upper-case
// letter and the value is its lower-case partner.
extern unsigned char lowcase[256];
extern unsigned char upcase[256];

void initchars(); // ASCII letters and the Latin-1 block 192..221 / 224..253

bool is_lower(int c);
bool is_upper(int c);
bool is_letter(int c);
int chcase(int c); // the other-case partner, or c
int upperc(int c);
int lowerc(int c);
bool uppercase(unsigned char* cp); // in place; true when it changed
bool lowercase(unsigned char* cp);
void setlower(const char* a, const char* b); // lowcase[a[0]] = b[0]
void setupper(const char* a, const char* b); // upcase[a[0]] = b[0]
char* strrev(char* text);                     // reverses the bytes in place
char* charrev(char* text);                    // the same by whole characters in UTF-8 mode
// Changes the case of a string in place: bytes by the tables, non-ASCII
// characters in UTF-8 mode by the C library where the length stays.
void casestr(char* text, bool upper);
// The code of the character at s (n bytes from there): a signed byte, or
// in UTF-8 mode the code point of a valid sequence.
int charcode(const char* s, int n);
