#include "text/utf8.h"

#include <clocale>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <langinfo.h>
#include <strings.h>

int utf8 = 0;

static bool codeset_is_utf8()
{
    const char* cs = nl_langinfo(CODESET);
    return cs && (strcasecmp(cs, "UTF-8") == 0 || strcasecmp(cs, "utf8") == 0);
}

void utf8_init()
{
    std::setlocale(LC_CTYPE, "");
    if (codeset_is_utf8()) {
        utf8 = 1;
        return;
    }
    // The 8-bit mode uses the editor's own tables only; the C library goes
    // back to its plain behaviour so nothing depends on the locale.
    std::setlocale(LC_CTYPE, "C");
    utf8 = 0;
}

void utf8_set(int on)
{
    utf8 = on ? 1 : 0;
    if (!utf8 || codeset_is_utf8())
        return;
    if (!std::setlocale(LC_CTYPE, "C.UTF-8") && !std::setlocale(LC_CTYPE, "C.utf8"))
        std::setlocale(LC_CTYPE, "en_US.UTF-8");
}

static inline bool cont(unsigned char c) { return (c & 0xc0) == 0x80; }

int u8_decode_slow(const char* s, int n, int* len)
{
    auto b = (const unsigned char*)s;
    unsigned c = b[0];
    *len = 1;
    int need;
    unsigned cp, min;
    if (c >= 0xc2 && c <= 0xdf) {
        need = 1;
        cp = c & 0x1f;
        min = 0x80;
    } else if (c >= 0xe0 && c <= 0xef) {
        need = 2;
        cp = c & 0x0f;
        min = 0x800;
    } else if (c >= 0xf0 && c <= 0xf4) {
        need = 3;
        cp = c & 0x07;
        min = 0x10000;
    } else {
        return -1;
    }
    if (n < need + 1)
        return -1;
    for (int k = 1; k <= need; ++k) {
        if (!cont(b[k]))
            return -1;
        cp = (cp << 6) | (b[k] & 0x3f);
    }
    // Overlong forms, surrogates and values past the last code point are
    // not characters: their bytes show as escapes.
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
        return -1;
    *len = need + 1;
    return (int)cp;
}

int u8_width_slow(int cp) { return wcwidth((wchar_t)cp); }

bool u8_joins(int cp)
{
    if (cp < 0x300)
        return false;
    // The big blocks of wide characters hold no marks: no library call.
    if ((cp >= 0x3400 && cp <= 0x9fff) || (cp >= 0xac00 && cp <= 0xd7a3) || (cp >= 0x1f300 && cp <= 0x1faff))
        return false;
    return wcwidth((wchar_t)cp) == 0;
}

// A joining mark needs a base it can sit on: a printable character (or a
// mark that already stands alone); after a control, a tab or a bad byte it
// stands alone.
static bool carries_marks(int cp) { return cp >= 0 && (cp >= 0x80 ? u8_width(cp) >= 0 : u8_width(cp) > 0); }

int u8_next(const char* s, int n, int i)
{
    if (i >= n)
        return n;
    auto b = (const unsigned char*)s;
    int len = 1;
    int cp = b[i] < 0x80 ? b[i] : u8_decode(s + i, n - i, &len);
    i += len;
    // Marks are never ASCII and start at U+0300: the common case ends here.
    if (i >= n || b[i] < 0xcc)
        return i;
    int m = u8_decode(s + i, n - i, &len);
    if (m < 0 || !u8_joins(m) || !carries_marks(cp))
        return i;
    do {
        i += len;
        if (i >= n || b[i] < 0xcc)
            break;
        m = u8_decode(s + i, n - i, &len);
    } while (m >= 0 && u8_joins(m));
    return i;
}

int u8_unit_before(const char* s, int i, int* cp)
{
    auto b = (const unsigned char*)s;
    if (b[i - 1] < 0x80) {
        *cp = b[i - 1];
        return i - 1;
    }
    for (int k = 2; k <= 4 && i - k >= 0; ++k) {
        if (cont(b[i - k]))
            continue;
        int len;
        int c = u8_decode(s + i - k, k, &len);
        if (c >= 0 && len == k) {
            *cp = c;
            return i - k;
        }
        break;
    }
    *cp = -1;
    return i - 1;
}

int u8_prev(const char* s, int n, int i)
{
    (void)n;
    if (i <= 0)
        return 0;
    int cp;
    int start = u8_unit_before(s, i, &cp);
    if (cp < 0 || !u8_joins(cp))
        return start;
    // A run of marks: it belongs to the unit before it when that carries
    // marks; otherwise the first mark of the run stands alone with the rest.
    for (;;) {
        if (start == 0)
            return 0;
        int before = u8_unit_before(s, start, &cp);
        if (cp >= 0 && u8_joins(cp)) {
            start = before;
            continue;
        }
        return carries_marks(cp) ? before : start;
    }
}

int u8_count(const char* s, int n)
{
    int k = 0;
    for (int i = 0; i < n; ++k)
        i = ((unsigned char)s[i] < 0x80 && (i + 1 >= n || (unsigned char)s[i + 1] < 0x80)) ? i + 1
                                                                                        : u8_next(s, n, i);
    return k;
}

int u8_offset(const char* s, int n, int k)
{
    int i = 0;
    while (k-- > 0 && i < n)
        i = u8_next(s, n, i);
    return i;
}

int u8_charwidth(const char* s, int n, int i, int* next)
{
    int len;
    int cp = u8_decode(s + i, n - i, &len);
    // Only a byte from 0xCC on can start a mark.
    *next = (i + len >= n || (unsigned char)s[i + len] < 0xcc) ? i + len : u8_next(s, n, i);
    if (cp < 0)
        return U8_ESCAPE_COLS;
    int w = u8_width(cp);
    if (w < 0)
        return cp < 0x80 ? 2 : U8_ESCAPE_COLS * len;
    return w == 0 ? 1 : w;
}

int u8_cut(const char* s, int avail, int n)
{
    if (n <= 0 || n >= avail || !cont((unsigned char)s[n]))
        return n;
    for (int j = n - 1; j >= 0 && j >= n - 3; --j) {
        if (cont((unsigned char)s[j]))
            continue;
        int len;
        if (u8_decode(s + j, avail - j, &len) >= 0 && j + len > n)
            return j;
        break;
    }
    return n;
}

bool u8_isalnum(int cp) { return cp >= 0 && std::iswalnum((wint_t)cp); }
unsigned long u8_ctype(const char* name) { return (unsigned long)std::wctype(name); }
bool u8_isctype(int cp, unsigned long type) { return cp >= 0 && type && std::iswctype((wint_t)cp, (std::wctype_t)type); }
int u8_toupper(int cp) { return cp < 0 ? cp : (int)std::towupper((wint_t)cp); }
int u8_tolower(int cp) { return cp < 0 ? cp : (int)std::towlower((wint_t)cp); }

int u8_fold(int cp)
{
    if (cp < 0)
        return cp;
    int lo = u8_tolower(cp);
    char a[4], b[4];
    return lo != cp && u8_encode(lo, a) == u8_encode(cp, b) ? lo : cp;
}

static bool convert_at(char* s, int n, int (*conv)(int))
{
    int len;
    int cp = u8_decode(s, n, &len);
    if (cp < 0)
        return false;
    int to = conv(cp);
    if (to == cp)
        return false;
    char out[4];
    if (u8_encode(to, out) != len)
        return false;
    std::memcpy(s, out, (std::size_t)len);
    return true;
}

bool u8_upper_at(char* s, int n) { return convert_at(s, n, u8_toupper); }
bool u8_lower_at(char* s, int n) { return convert_at(s, n, u8_tolower); }
