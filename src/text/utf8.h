// UTF-8 text mode: how bytes of a line group into the characters a user
// sees, their code points and terminal widths. Buffers stay bytes; these
// routines only read them. Every caller checks `utf8` first, so the 8-bit
// mode never goes through here.
#pragma once

extern int utf8; // TRUE: text is UTF-8; FALSE: one byte is one character

// Decides the mode from the locale at start-up (LC_CTYPE from the
// environment, then its character set).
void utf8_init();
// Switches the mode; turning it on makes sure the C library's character
// functions (widths, classes, case) know UTF-8 whatever the locale was.
void utf8_set(int on);

// The sequence at s (n bytes available, n >= 1): its code point and byte
// length. An invalid or truncated sequence yields -1 for its first byte,
// with length 1, so each bad byte is a unit of its own.
int u8_decode_slow(const char* s, int n, int* len);
inline int u8_decode(const char* s, int n, int* len)
{
    auto c = (unsigned char)s[0];
    if (c < 0x80) {
        *len = 1;
        return c;
    }
    return u8_decode_slow(s, n, len);
}

// Terminal columns of a valid code point: 0, 1, 2; -1 unprintable. The
// common blocks of uniform width answer here (the values are the C
// library's own for them); the rest asks the library.
int u8_width_slow(int cp);
inline int u8_width(int cp)
{
    if (cp < 0x80)
        return (cp < 32 || cp == 127) ? -1 : 1;
    if ((cp >= 0xa0 && cp < 0x300) || (cp >= 0x400 && cp <= 0x482))
        return 1;
    if ((cp >= 0x4e00 && cp <= 0x9fff) || (cp >= 0x3400 && cp <= 0x4dbf) || (cp >= 0xac00 && cp <= 0xd7a3) ||
        (cp >= 0x30a0 && cp <= 0x30ff) || (cp >= 0xff01 && cp <= 0xff60) || (cp >= 0x1f600 && cp <= 0x1f64f))
        return 2;
    return u8_width_slow(cp);
}
bool u8_joins(int cp);      // a zero-width mark shown on the character before it
// Bytes written (1..4); out holds 4.
inline int u8_encode(int cp, char* out)
{
    auto o = (unsigned char*)out;
    if (cp < 0x80) {
        o[0] = (unsigned char)cp;
        return 1;
    }
    if (cp < 0x800) {
        o[0] = (unsigned char)(0xc0 | (cp >> 6));
        o[1] = (unsigned char)(0x80 | (cp & 0x3f));
        return 2;
    }
    if (cp < 0x10000) {
        o[0] = (unsigned char)(0xe0 | (cp >> 12));
        o[1] = (unsigned char)(0x80 | ((cp >> 6) & 0x3f));
        o[2] = (unsigned char)(0x80 | (cp & 0x3f));
        return 3;
    }
    o[0] = (unsigned char)(0xf0 | (cp >> 18));
    o[1] = (unsigned char)(0x80 | ((cp >> 12) & 0x3f));
    o[2] = (unsigned char)(0x80 | ((cp >> 6) & 0x3f));
    o[3] = (unsigned char)(0x80 | (cp & 0x3f));
    return 4;
}


// Character boundaries in s[0..n): a character is one unit (a valid
// sequence or an invalid byte) and the joining marks after it.
int u8_next(const char* s, int n, int i); // start of the character after the one at i
int u8_prev(const char* s, int n, int i); // start of the character before i
int u8_count(const char* s, int n);       // characters in s
int u8_offset(const char* s, int n, int k); // byte offset of character k (n when past the end)
// Where text cut at byte n of s[0..avail) should end so that no valid
// sequence is split: n, or the start of the sequence n falls inside.
int u8_cut(const char* s, int avail, int n);

// Columns the character at s[i] takes on the screen (not for a tab, which
// is the caller's): a control 2 ("^X"), each bad byte 4 ("\xC3"), a code
// point the terminal cannot show 4 per byte, a mark standing alone 1,
// otherwise its width. *next gets the start of the following character.
int u8_charwidth(const char* s, int n, int i, int* next);
constexpr int U8_ESCAPE_COLS = 4;

// Character classes and case of a code point (C library, UTF-8 mode only).
bool u8_isalnum(int cp);
// A named class of the C library ("alpha", "space", ...) for u8_isctype;
// 0 when there is none of that name.
unsigned long u8_ctype(const char* name);
bool u8_isctype(int cp, unsigned long type);
int u8_toupper(int cp);
int u8_tolower(int cp);
// The case-folded form of a code point for searching: its lower case when
// that has the same UTF-8 length, else the code point itself.
int u8_fold(int cp);
// The unit (valid sequence or bad byte) ending at s[i], i > 0: its start,
// with its code point (or -1) in *cp.
int u8_unit_before(const char* s, int i, int* cp);
// Case conversion in place of the character at s, only when the result has
// the same byte length; true when it changed.
bool u8_upper_at(char* s, int n);
bool u8_lower_at(char* s, int n);
