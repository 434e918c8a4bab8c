/*
 * Answers letter and case questions from two 256-entry tables in which 0 means no partner. Until
 * initchars has filled them no byte is a letter; setlower and setupper then change one entry in
 * one direction each. In UTF-8 mode the tables serve only bytes below 128, and casestr hands
 * longer characters to the UTF-8 functions.
 */
#include "text/chartab.h"

#include <cstring>
#include <string>

#include "text/utf8.h"

unsigned char lowcase[256];
unsigned char upcase[256];

void initchars()
{
    std::memset(lowcase, 0, sizeof lowcase);
    std::memset(upcase, 0, sizeof upcase);
    for (int c = 'a'; c <= 'z'; ++c) {
        lowcase[c] = (unsigned char)(c - 32);
        upcase[c - 32] = (unsigned char)c;
    }
    // 254 and 255 have no partner in Latin-1 and stay non-letters.
    for (int c = 224; c <= 253; ++c) {
        lowcase[c] = (unsigned char)(c - 32);
        upcase[c - 32] = (unsigned char)c;
    }
}

// Makes a table index of a sign-extended char: -32 becomes 224.
static inline int byte(int c) { return c & 0xff; }

// In UTF-8 mode a byte above 127 is part of a character, not a letter of
// the byte tables: changing its case would break the character.
static inline bool tabled(int c) { return !utf8 || byte(c) < 0x80; }

bool is_lower(int c) { return tabled(c) && lowcase[byte(c)] != 0; }
bool is_upper(int c) { return tabled(c) && upcase[byte(c)] != 0; }
bool is_letter(int c) { return is_lower(c) || is_upper(c); }

// The lower-case table is asked first, so a byte entered in both tables gives its upper-case
// partner.
int chcase(int c)
{
    c = byte(c);
    if (!tabled(c))
        return c;
    if (lowcase[c])
        return lowcase[c];
    if (upcase[c])
        return upcase[c];
    return c;
}

int upperc(int c)
{
    c = byte(c);
    return lowcase[c] && tabled(c) ? lowcase[c] : c;
}

int lowerc(int c)
{
    c = byte(c);
    return upcase[c] && tabled(c) ? upcase[c] : c;
}

bool uppercase(unsigned char* cp)
{
    if (!lowcase[*cp] || !tabled(*cp))
        return false;
    *cp = lowcase[*cp];
    return true;
}

bool lowercase(unsigned char* cp)
{
    if (!upcase[*cp] || !tabled(*cp))
        return false;
    *cp = upcase[*cp];
    return true;
}

// An empty first text names no character; byte 0 never becomes a letter.
void setlower(const char* a, const char* b)
{
    if (a[0] == '\0')
        return;
    lowcase[(unsigned char)a[0]] = (unsigned char)b[0];
}

void setupper(const char* a, const char* b)
{
    if (a[0] == '\0')
        return;
    upcase[(unsigned char)a[0]] = (unsigned char)b[0];
}

int charcode(const char* s, int n)
{
    if (n <= 0)
        return 0;
    if (utf8 && (unsigned char)s[0] >= 0x80) {
        int len;
        int cp = u8_decode(s, n, &len);
        if (cp >= 0)
            return cp;
    }
    // An invalid sequence ends here too. Its byte comes out negative, so it cannot be taken for a
    // code point: 0xE9 gives -23.
    return (signed char)s[0];
}

void casestr(char* text, bool upper)
{
    int n = (int)std::strlen(text);
    for (int i = 0; i < n;) {
        auto c = (unsigned char)text[i];
        if (!utf8 || c < 0x80) {
            text[i] = (char)(upper ? upperc(c) : lowerc(c));
            ++i;
            continue;
        }
        int len;
        // The length is measured before the change, which keeps it, so the step lands on the next
        // character.
        u8_decode(text + i, n - i, &len);
        if (upper)
            u8_upper_at(text + i, n - i);
        else
            u8_lower_at(text + i, n - i);
        i += len;
    }
}

char* charrev(char* text)
{
    if (utf8) {
        // Whole characters change places, each keeping its bytes and marks.
        int n = (int)std::strlen(text);
        std::string out;
        out.reserve((std::size_t)n);
        for (int e = n; e > 0;) {
            int s = u8_prev(text, n, e);
            out.append(text + s, (std::size_t)(e - s));
            e = s;
        }
        // Exactly n bytes are copied back, so the terminator at text[n] stays.
        std::memcpy(text, out.data(), (std::size_t)n);
        return text;
    }
    return strrev(text);
}

char* strrev(char* text)
{
    std::size_t n = std::strlen(text);
    // j is one past the right-hand byte. With an empty text an index of n - 1 would wrap round,
    // while i + 1 < j is false at once.
    for (std::size_t i = 0, j = n; i + 1 < j; ++i, --j) {
        char t = text[i];
        text[i] = text[j - 1];
        text[j - 1] = t;
    }
    return text;
}
