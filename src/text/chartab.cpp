#include "text/chartab.h"

#include <cstring>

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

static inline int byte(int c) { return c & 0xff; }

bool is_lower(int c) { return lowcase[byte(c)] != 0; }
bool is_upper(int c) { return upcase[byte(c)] != 0; }
bool is_letter(int c) { return is_lower(c) || is_upper(c); }

int chcase(int c)
{
    c = byte(c);
    if (lowcase[c])
        return lowcase[c];
    if (upcase[c])
        return upcase[c];
    return c;
}

int upperc(int c)
{
    c = byte(c);
    return lowcase[c] ? lowcase[c] : c;
}

int lowerc(int c)
{
    c = byte(c);
    return upcase[c] ? upcase[c] : c;
}

bool uppercase(unsigned char* cp)
{
    if (!lowcase[*cp])
        return false;
    *cp = lowcase[*cp];
    return true;
}

bool lowercase(unsigned char* cp)
{
    if (!upcase[*cp])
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

char* strrev(char* text)
{
    std::size_t n = std::strlen(text);
    for (std::size_t i = 0, j = n; i + 1 < j; ++i, --j) {
        char t = text[i];
        text[i] = text[j - 1];
        text[j - 1] = t;
    }
    return text;
}
