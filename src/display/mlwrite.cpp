#include "display/mlwrite.h"

#include <cstdarg>

#include "display/term.h"
#include "display/tcap.h"
#include "text/records.h"
#include "text/utf8.h"

int ttrow, ttcol;
int discmd;
int mpresf;
char lastmesg[128];
char* lastptr;

void mlwrite_init()
{
    ttrow = ttcol = 1000;
    discmd = 1;
    mpresf = 0;
    lastmesg[0] = 0;
    lastptr = lastmesg;
}

void movecursor(int row, int col)
{
    if (row != ttrow || col != ttcol) {
        ttrow = row;
        ttcol = col;
        term.move(row, col);
    }
}

static void record(int c)
{
    if (c == '\b') {
        if (lastptr > lastmesg)
            --lastptr;
    } else if (lastptr < lastmesg + sizeof lastmesg - 1) {
        *lastptr++ = (char)c;
    }
    *lastptr = '\0';
}

// The last column is never written, so the terminal never wraps or scrolls.
static void emit(int c)
{
    if (ttcol + 1 < term.cols)
        term.write_char(c);
}

void mlout(int c)
{
    emit(c);
    record(c);
}

int mlform(int c, char* out)
{
    c &= 0xff;
    int n = 0;
    if (c >= 128 && c < 160) {
        out[n++] = '^';
        out[n++] = '!';
        c -= 128;
    }
    if (c < 32 || c == 127) {
        out[n++] = '^';
        c ^= 0x40;
    }
    out[n++] = (char)c;
    out[n] = 0;
    return n;
}

// UTF-8 mode: the bytes of a character gather here until it is complete;
// it then goes out whole, taking its width. A byte that can start or
// continue no character shows as its escape, "\xC3".
static char u8pend[4];
static int u8npend;

static void mlescape(int b)
{
    static const char hex[] = "0123456789ABCDEF";
    const char e[4] = {'\\', 'x', hex[(b >> 4) & 15], hex[b & 15]};
    for (char ch : e) {
        emit(ch);
        ++ttcol;
    }
    record(b);
}

// Sends what is gathered as escapes: the character was cut short.
static void mlflush_u8()
{
    for (int k = 0; k < u8npend; ++k)
        mlescape((unsigned char)u8pend[k]);
    u8npend = 0;
}

// True when the byte was taken as part of a non-ASCII character.
static bool mlu8(int c)
{
    if (u8npend > 0 && (c & 0xc0) != 0x80)
        mlflush_u8();
    if (c < 0x80)
        return false;
    u8pend[u8npend++] = (char)c;
    auto lead = (unsigned char)u8pend[0];
    int need = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc2 ? 2 : 1;
    if (u8npend < need)
        return true;
    int len;
    int cp = u8_decode(u8pend, u8npend, &len);
    int w = cp < 0 ? -1 : u8_width(cp);
    if (w < 0) {
        mlflush_u8();
        return true;
    }
    if (ttcol + w < term.cols)
        for (int k = 0; k < u8npend; ++k)
            term.write_char((unsigned char)u8pend[k]);
    for (int k = 0; k < u8npend; ++k)
        record((unsigned char)u8pend[k]);
    ttcol += w;
    u8npend = 0;
    return true;
}

// A character of a message: control bytes would act on the terminal, so
// they are shown in their message-line form, while the record keeps the
// original byte. In UTF-8 mode whole characters go out as they are.
static void mlchar(int c)
{
    c &= 0xff;
    if (utf8 && mlu8(c))
        return;
    char form[5];
    mlform(c, form);
    for (const char* p = form; *p; ++p) {
        emit((unsigned char)*p);
        ++ttcol;
    }
    record(c);
}

void mlputs(const char* text)
{
    if (!text)
        return;
    while (*text)
        mlchar((unsigned char)*text++);
}

static void putdigits(unsigned long v, unsigned radix)
{
    if (v >= radix)
        putdigits(v / radix, radix);
    mlout("0123456789ABCDEF"[v % radix]);
    ++ttcol;
}

// Works on the magnitude as unsigned so the most negative value prints too.
static void putsigned(long value, int radix)
{
    if (radix < 2 || radix > 16)
        radix = 10;
    unsigned long mag = (unsigned long)value;
    if (value < 0) {
        mlout('-');
        ++ttcol;
        mag = 0UL - mag;
    }
    putdigits(mag, (unsigned)radix);
}

void mlputi(int value, int radix) { putsigned(value, radix); }

void mlputli(long value, int radix) { putsigned(value, radix > 10 ? 10 : radix); }

void mlputf(int value)
{
    long v = value;
    if (v < 0) {
        mlout('-');
        ++ttcol;
        v = -v;
    }
    putsigned(v / 100, 10);
    mlout('.');
    ++ttcol;
    mlout('0' + (int)(v % 100) / 10);
    ++ttcol;
    mlout('0' + (int)(v % 100) % 10);
    ++ttcol;
}

// A character of the editor's own message text. A newline there is meant:
// it goes to the terminal as it is and moves the screen up a line, so that
// successive reports (a macro error at each level) stay visible.
static void mltext(int c)
{
    if (c == '\n') {
        term.write_char('\n');
        ttcol = 0;
        record(c);
    } else {
        mlchar(c);
    }
}

static void begin_message()
{
    term.set_foreground(gfcolor);
    term.set_background(gbcolor);
    if (eolexist == 0) {
        mlerase();
        term.flush();
    }
    movecursor(term.rows, 0);
    lastptr = lastmesg;
    *lastptr = '\0';
}

static void end_message()
{
    mlflush_u8();
    if (eolexist == 1)
        term.erase_to_eol();
    term.flush();
    mpresf = TRUE;
    *lastptr = '\0';
}

void mlwrite(const char* fmt, ...)
{
    if (discmd == 0)
        return;
    begin_message();

    va_list ap;
    va_start(ap, fmt);
    for (const char* p = fmt ? fmt : ""; *p; ++p) {
        if (*p != '%') {
            mltext((unsigned char)*p);
            continue;
        }
        char d = *++p;
        if (d == '\0')
            break; // a lone "%" at the end writes nothing
        switch (d) {
        case 'd': mlputi(va_arg(ap, int), 10); break;
        case 'D': mlputli(va_arg(ap, long), 10); break;
        case 'o': mlputi(va_arg(ap, int), 8); break;
        case 'x': mlputi(va_arg(ap, int), 16); break;
        case 's': mlputs(va_arg(ap, const char*)); break;
        case 'f': mlputf(va_arg(ap, int)); break;
        default: mlchar((unsigned char)d); break;
        }
    }
    va_end(ap);
    end_message();
}

// Verbatim: no directives, shown even while messages are off.
void mlforce(const char* text)
{
    begin_message();
    for (const char* p = text ? text : ""; *p; ++p)
        mltext((unsigned char)*p);
    end_message();
}

void mlabort(const char* text) { mlforce(text); }

void mlerase()
{
    movecursor(term.rows, 0);
    if (discmd == 0)
        return;
    term.set_foreground(gfcolor);
    term.set_background(gbcolor);
    if (eolexist) {
        term.erase_to_eol();
    } else {
        for (int i = 0; i < term.cols - 1; ++i) {
            term.write_char(' ');
            ++ttcol;
        }
        movecursor(term.rows, 0);
    }
    term.flush();
    mpresf = FALSE;
}

void mlferase()
{
    int saved = discmd;
    discmd = TRUE;
    mlerase();
    discmd = saved;
}
