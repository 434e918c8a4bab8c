/*
 * Turns one token of a command line into its text value, and holds the built-in functions that
 * macros call. getval picks the source of the value by the token's first character; for a
 * function, gtfun finds the table entry, fetches its arguments through macarg, which comes back to
 * getval, and then runs it. Numbers and truth values travel as text and are converted on the way
 * in and out. Results mostly sit in static buffers or point into the caller's token, so a caller
 * copies what it needs before evaluating again. Null means the evaluation failed; "ERROR" is
 * ordinary text that lets the line go on.
 */
#include "macro/eval.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/input.h"
#include "display/keyseq.h"
#include "display/mlwrite.h"
#include "display/window.h"
#include "edit/abbrev.h"
#include "edit/modes.h"
#include "edit/motion.h"
#include "macro/cmdline.h"
#include "macro/exec.h"
#include "macro/startup.h"
#include "macro/vars.h"
#include "search/search.h"
#include "text/alloc.h"
#include "text/buffer.h"
#include "text/chartab.h"
#include "text/flags.h"
#include "text/line.h"
#include "text/records.h"
#include "text/upcall.h"
#include "text/utf8.h"

static const char* gtfun(const char* fname);

// Read back as arguments these still work: stol looks at the first letter only, and "ERROR" has no
// digits, so it counts as 0 and as false.
const char truem[] = "TRUE";
const char falsem[] = "FALSE";
const char errorm[] = "ERROR";

// State of ernd, to be kept between 1 and 2147483646. Zero would stick: ernd would then return
// 2147483647 on each call.
int seed;

void eval_init() { seed = 1; }

// Function results are built here; the next function call overwrites them.
static char fresult[256];

// Moves text into the shared result buffer, cut to 255 bytes, so that it outlives the local
// buffers it was built in.
static const char* result(const char* text)
{
    bytecopy(fresult, text, (int)sizeof fresult - 1);
    return fresult;
}

// 32-bit arithmetic that wraps instead of overflowing.
static int wrap(unsigned value) { return (int)value; }

// Reads blanks, a sign and digits and stops at the first other character: "12ab" gives 12, and
// text without digits gives 0.
int asc_int(const char* text)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    bool negative = false;
    if (*text == '-') {
        negative = true;
        ++text;
    }
    if (*text == '+')
        ++text;
    // Unsigned, because signed overflow is undefined: 4294967297 wraps to 1 here.
    unsigned value = 0;
    while (*text >= '0' && *text <= '9')
        value = value * 10u + (unsigned)(*text++ - '0');
    return wrap(negative ? 0u - value : value);
}

const char* long_asc(long value)
{
    static char buf[32];
    std::snprintf(buf, sizeof buf, "%ld", value);
    return buf;
}

// The text stays valid until the next call; numres copies it on at once. The longest value,
// -2147483648, takes 11 characters and the closing null.
const char* int_asc(int value)
{
    static char buf[16];
    std::snprintf(buf, sizeof buf, "%d", value);
    return buf;
}

// Text to truth value, unlike the standard function of this name. Only a capital F or T is
// recognized; anything else is true when its number is not zero, so "2" is true while "true" in
// small letters is false.
int stol(const char* text)
{
    if (*text == 'F')
        return FALSE;
    if (*text == 'T')
        return TRUE;
    return asc_int(text) != 0 ? TRUE : FALSE;
}

const char* ltos(int value) { return value ? truem : falsem; }

char* mkupper(char* text)
{
    casestr(text, true);
    return text;
}

static char* mklower(char* text)
{
    casestr(text, false);
    return text;
}

// Negates in unsigned arithmetic; -2147483648 has no positive partner and comes back unchanged.
int absv(int value) { return value < 0 ? wrap(0u - (unsigned)value) : value; }

int ernd()
{
    // Park and Miller's minimal standard generator, by Schrage's method so
    // that no intermediate value leaves 32 bits.
    int hi = seed / 127773;
    int lo = seed % 127773;
    // Neither product overflows for a seed in range: lo is at most 127772, which keeps the first
    // at 2147464004 or below. From seed 1, hi is 0 and lo is 1, giving 16807.
    seed = 16807 * lo - 2836 * hi;
    // A difference at or below zero is brought back into the positive range by adding the modulus.
    if (seed <= 0)
        seed += 2147483647;
    return seed;
}

// The unit at s (a code point, or a bad byte marked as searches mark it)
// and its length.
static int textcode(const char* s, int* len)
{
    int cp = u8_decode(s, (int)std::strlen(s), len);
    // The cast keeps a byte above 127 from being sign-extended over the marker bits.
    return cp < 0 ? U8_BADBYTE | (unsigned char)*s : cp;
}

// UTF-8 mode: positions count characters, letters fold whole.
static int sindex_utf8(const char* text, const char* pattern)
{
    int n = (int)std::strlen(text);
    // Starting places advance by whole characters, but the comparison inside advances by code
    // points, each side by its own length, since two letters that fold together may differ in byte
    // count.
    for (int start = 0, pos = 1; start < n; start = u8_next(text, n, start), ++pos) {
        const char* t = text + start;
        const char* p = pattern;
        while (*p && *t) {
            int tlen, plen;
            if (!codeeq(textcode(t, &tlen), textcode(p, &plen)))
                break;
            t += tlen;
            p += plen;
        }
        // The pattern ran out first, so all of it matched. An empty pattern thus matches at 1,
        // except in empty text, where the loop never starts.
        if (*p == 0)
            return pos;
    }
    return 0;
}

// Position of pattern in text counted from 1, or 0 when it is absent: "l" in "hello" gives 3.
int sindex(const char* text, const char* pattern)
{
    if (utf8)
        return sindex_utf8(text, pattern);
    for (int start = 0; text[start]; ++start) {
        int i = 0;
        while (pattern[i] && text[start + i] &&
               eq((unsigned char)text[start + i], (unsigned char)pattern[i]))
            ++i;
        if (pattern[i] == 0)
            return start + 1;
    }
    return 0;
}

// UTF-8 mode: characters (sequences with their marks) are looked up and
// replaced whole; a result that would not fit ends before it.
static const char* xlat_utf8(const char* text, const char* from, const char* to)
{
    static char buf[NSTRING];
    int tn = (int)std::strlen(text), fn = (int)std::strlen(from), on = (int)std::strlen(to);
    int n = 0;
    for (int i = 0; i < tn;) {
        int next = u8_next(text, tn, i);
        const char* put = text + i;
        int len = next - i;
        int k = 0; // the character's place in from
        // Finds the character's place in from by comparing bytes exactly, so case matters. With
        // from "ab" and to "x", "abc" becomes "xbc": a has a partner at place 0, b has none at
        // place 1.
        for (int f = 0; f < fn; f = u8_next(from, fn, f), ++k) {
            int fend = u8_next(from, fn, f);
            if (fend - f != len || std::memcmp(from + f, put, (std::size_t)len) != 0)
                continue;
            int o = u8_offset(to, on, k);
            if (o < on) { // a place beyond to leaves the character itself
                put = to + o;
                len = u8_next(to, on, o) - o;
            }
            // The first place counts when from holds a character twice.
            break;
        }
        if (n + len > NSTRING - 1)
            break;
        std::memcpy(buf + n, put, (std::size_t)len);
        n += len;
        i = next;
    }
    buf[n] = 0;
    return buf;
}

const char* xlat(const char* text, const char* from, const char* to)
{
    if (utf8)
        return xlat_utf8(text, from, to);
    static char buf[NSTRING];
    int tolen = (int)std::strlen(to);
    int n = 0;
    for (; text[n] && n < NSTRING - 1; ++n) {
        char c = text[n];
        // strchr stops at the first occurrence, so a duplicate later in from has no effect.
        const char* hit = std::strchr(from, c);
        // A character whose place in `from` lies beyond `to` stays itself.
        if (hit && c != 0 && hit - from < tolen)
            c = to[hit - from];
        buf[n] = c;
    }
    buf[n] = 0;
    return buf;
}

// Checks the shape only: blanks, one sign, digits with at most one point, blanks. No digit is
// required, so empty text passes too; "1.5" passes although asc_int reads it as 1.
int is_num(const char* text)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    if (*text == '-' || *text == '+')
        ++text;
    bool point = false;
    for (;; ++text) {
        if (*text == '.') {
            if (point)
                return FALSE;
            point = true;
        } else if (!(*text >= '0' && *text <= '9')) {
            break;
        }
    }
    while (*text == ' ' || *text == '\t')
        ++text;
    return *text == 0 ? TRUE : FALSE;
}

// Cuts blanks and tabs off the end, in place; leading ones stay.
char* trimstr(char* text)
{
    std::size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t'))
        --n;
    text[n] = 0;
    return text;
}

const char* fixnull(const char* text) { return text ? text : ""; }

// Index of the entry whose first len bytes equal those of key, or -1. The entries must ascend by
// those bytes and differ within them. A name shorter than len has to match in full, because its
// closing null is compared as well.
int binary(const char* key, const char* (*fetch)(int index), int count, int len)
{
    int lo = 0;
    int hi = count - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        int c = std::strncmp(key, fetch(mid), (std::size_t)len);
        if (c == 0)
            return mid;
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return -1;
}

// A sign is not a digit, so "-5" comes out as TK_CMD; value hands such a token back unchanged,
// just like a literal.
int gettyp(const char* token)
{
    switch (token[0]) {
    case 0: return TK_NULL;
    case '@': return TK_ARG;
    case '#': return TK_BUF;
    case '%': return TK_VAR;
    case '$': return TK_ENV;
    case '&': return TK_FUN;
    case '!': return TK_DIR;
    case '*': return TK_LABEL;
    case '"': return TK_STR;
    default: return token[0] >= '0' && token[0] <= '9' ? TK_LIT : TK_CMD;
    }
}

// The next line of a buffer from its point on; the point moves past it.
static const char* bufline(Buffer* bp)
{
    static char buf[NSTRING];
    // The current buffer's point lives in the current window; another
    // buffer is read at its own saved point, leaving every window alone.
    bool current = bp == curbp;
    Line* lp = current ? curwp->point_line : bp->point_line;
    int off = current ? curwp->point_off : bp->point_off;
    // At the end the point stays put, so further reads keep giving "<END>". A macro can loop until
    // it sees that text.
    if (lp == nullptr || lp == bp->header)
        return "<END>";
    // Starts at the point, not at the line's beginning. What exceeds the buffer is skipped, as the
    // point moves on to the next line regardless.
    int n = lp->used - off;
    if (n > NSTRING - 1)
        n = NSTRING - 1;
    if (n < 0)
        n = 0;
    std::memcpy(buf, lp->text + off, (std::size_t)n);
    buf[n] = 0;
    if (current) {
        curwp->point_line = lp->next;
        curwp->point_off = 0;
        curwp->flags |= WIN_MOVE;
    } else {
        bp->point_line = lp->next;
        bp->point_off = 0;
    }
    return buf;
}

// Values nest through functions, "@", "#" and nested runs from &call;
// each level takes stack, so a line of thousands of "&abs" would exhaust
// it. Past the limit the whole outermost evaluation fails, once reported.
constexpr int MAXDEPTH = 256;
// Count of getval calls now active. toodeep stays set from the first refusal until the outermost
// call returns.
static int depth;
static bool toodeep;

static const char* value(char* token);

const char* getval(char* token)
{
    // Once the limit is hit, remaining arguments are refused as well, so the message appears once.
    // This return comes before the increment and must not touch depth.
    if (depth >= MAXDEPTH || toodeep) {
        if (!toodeep)
            mlforce("%Expression nested too deeply");
        toodeep = true;
        return nullptr;
    }
    ++depth;
    const char* v = value(token);
    // Only the outermost call clears the flag, so the next evaluation starts afresh.
    if (--depth == 0 && toodeep) {
        toodeep = false;
        return nullptr;
    }
    // Functions may have replaced the inner null with "ERROR" on the way up; the flag turns it
    // into a failure again at each level.
    return toodeep ? nullptr : v;
}

// May return a pointer into token itself, which must therefore live as long as the value is in
// use.
static const char* value(char* token)
{
    switch (gettyp(token)) {
    case TK_NULL: return "";
    case TK_ARG: {
        // The rest of the token is a token in its own right: @%p prompts with the value of the
        // variable p. The prompt may point into this copy, so it is used before the block ends.
        char inner[NSTRING];
        bytecopy(inner, token + 1, NSTRING - 1);
        const char* prompt = getval(inner);
        if (prompt == nullptr)
            return nullptr;
        // Static because the answer is returned by pointer.
        static char reply[NSTRING];
        // A question put to the user, even while a macro runs.
        mlwrite("%s", prompt);
        if (getstring(reply, NSTRING, ctoec('\r')) == ABORT)
            return nullptr;
        return reply;
    }
    case TK_BUF: {
        char inner[NSTRING];
        bytecopy(inner, token + 1, NSTRING - 1);
        const char* name = getval(inner);
        if (name == nullptr)
            return nullptr;
        Buffer* bp = bfind(name, FALSE, 0);
        // A buffer that does not exist fails the evaluation, whereas an exhausted one gives
        // "<END>".
        return bp ? bufline(bp) : nullptr;
    }
    case TK_VAR: return gtusr(token + 1);
    case TK_ENV: return gtenv(token + 1);
    case TK_FUN: return gtfun(token + 1);
    case TK_DIR:
    case TK_LABEL: return nullptr;
    // token left the opening quote in place to mark a string and dropped the closing one, so
    // skipping one character gives the text.
    case TK_STR: return token + 1;
    default: return token;
    }
}

// ---- the built-in functions ----

using A = const char*;

static A numres(int v) { return result(int_asc(v)); }
static A truthres(int v) { return result(ltos(v)); }
static int num(A a) { return asc_int(a); }
static unsigned unum(A a) { return (unsigned)asc_int(a); }

// Yields "ERROR" instead of null, so the command line carries on after the message.
static A divzero()
{
    mlwrite("%%Division by Zero is illegal");
    return result(errorm);
}

static A f_divide(A a, A b, A)
{
    int x = num(a), y = num(b);
    if (y == 0)
        return divzero();
    if (y == -1) // the one quotient that overflows wraps instead
        return numres(wrap(0u - (unsigned)x));
    // Rounds toward zero: -7 by 2 gives -3.
    return numres(x / y);
}

static A f_modulo(A a, A b, A)
{
    int x = num(a), y = num(b);
    if (y == 0)
        return divzero();
    // Dividing by -1 leaves no remainder; computing it for -2147483648 would overflow.
    if (y == -1)
        return numres(0);
    // The sign follows the dividend: -7 by 2 gives -1.
    return numres(x % y);
}

// Byte offset of character k of a (k bytes in 8-bit mode).
static int charoff(A a, int len, int k) { return utf8 ? u8_offset(a, len, k) : k; }
static int charlen(A a) { int n = (int)std::strlen(a); return utf8 ? u8_count(a, n) : n; }

// The part of a from character b, counted from 1, at most c characters long: "hello", 2, 3 gives
// "ell". A start outside the text is moved to its nearest end.
static A f_mid(A a, A b, A c)
{
    if (utf8) {
        int bytes = (int)std::strlen(a);
        int len = u8_count(a, bytes);
        int start = num(b), count = num(c);
        if (count <= 0 || len == 0)
            return result("");
        start = start < 1 ? 1 : start > len ? len : start;
        int n = len - (start - 1);
        // Comparing the count with what is left, instead of adding it to start, cannot overflow
        // for a huge count.
        if (count < n)
            n = count;
        // Character positions become byte offsets only here, after the clamping.
        int from = charoff(a, bytes, start - 1);
        int to = charoff(a, bytes, start - 1 + n);
        int cap = (int)sizeof fresult - 1;
        bytecopy(fresult, a + from, to - from < cap ? to - from : cap);
        return fresult;
    }
    int len = (int)std::strlen(a);
    int start = num(b);
    int count = num(c);
    // Empty text must leave here: the clamping below would set start to 0 and point before the
    // text.
    if (count <= 0 || len == 0)
        return result("");
    if (start < 1)
        start = 1;
    if (start > len)
        start = len;
    int n = len - (start - 1);
    if (count < n)
        n = count;
    bytecopy(fresult, a + start - 1, n);
    return fresult;
}

static A f_left(A a, A b, A)
{
    int n = num(b);
    if (n <= 0)
        return result("");
    // From here on n is a number of bytes.
    if (utf8)
        n = charoff(a, (int)std::strlen(a), n);
    bytecopy(fresult, a, n < (int)sizeof fresult - 1 ? n : (int)sizeof fresult - 1);
    return fresult;
}

static A f_right(A a, A b, A)
{
    int len = charlen(a);
    int n = num(b);
    // A negative or too large count means the whole text; zero gives empty text. For "hello" and 2
    // the copy starts at offset 3, giving "lo".
    if (n < 0 || n > len)
        n = len;
    return result(a + charoff(a, (int)std::strlen(a), len - n));
}

static A f_cat(A a, A b, A)
{
    // Room for two full arguments of NSTRING - 1 bytes each and the closing null.
    char joined[2 * NSTRING];
    bytecopy(joined, a, NSTRING - 1);
    std::strcat(joined, b);
    // Cut to an argument's length, in UTF-8 mode before a split character.
    int n = (int)std::strlen(joined);
    // For a joined text that is short enough this null lands at or behind its own end and changes
    // nothing.
    joined[utf8 && n > NSTRING - 1 ? u8_cut(joined, n, NSTRING - 1) : NSTRING - 1] = 0;
    return result(joined);
}

static A f_chr(A a, A, A)
{
    int cp = num(a);
    // A code point above 127 is its UTF-8 bytes in UTF-8 mode.
    if (utf8 && cp > 127 && cp <= 0x10ffff && (cp < 0xd800 || cp > 0xdfff)) {
        int n = u8_encode(cp, fresult);
        fresult[n] = 0;
        return fresult;
    }
    // Keeps the low byte: in 8-bit mode 321 gives "A", and 256 gives empty text because the byte
    // is the null itself.
    fresult[0] = (char)(cp & 0xff);
    fresult[1] = 0;
    return fresult;
}

static A f_mark(A a, bool column)
{
    int m = num(a);
    // The range is tested first, since m comes from the macro and indexes the array. A missing
    // mark gives a message and 0 for the line or -1 for the column, not "ERROR".
    if (m < 0 || m >= NMARKS || curwp->mark_line[m] == nullptr) {
        mlwrite("No mark %d in this window", m);
        return result(column ? "-1" : "0");
    }
    if (column)
        return numres(findcol(curwp->mark_line[m], curwp->mark_off[m]));
    return numres(getlinenum(curbp, curwp->mark_line[m]));
}

static A f_call(A a, A, A)
{
    char bname[NBUFN];
    bname[0] = '[';
    // Leaves room for both brackets and the null. The bracketed name is the same form docmd looks
    // for when it runs a macro by name.
    bytecopy(bname + 1, a, NBUFN - 3);
    std::strcat(bname, "]");
    Buffer* bp = bfind(bname, FALSE, 0);
    if (bp == nullptr)
        return result(errorm);
    dobuf(bp); // its status does not matter, only what it returned
    // Copied after the run, because functions called inside the macro use the same result buffer.
    return result(rval);
}

static A f_group(A a, A, A)
{
    int g = num(a);
    if (g < 0 || g >= NGROUPS)
        return result(errorm);
    // A group with no text stored is null and reads as empty.
    return result(fixnull(grpmatch[g]));
}

// The argument was evaluated once by macarg and is evaluated again here: if %a holds "%b", the
// result is the value of %b.
static A f_indirect(A a, A, A)
{
    char tok[NSTRING];
    bytecopy(tok, a, NSTRING - 1);
    const char* value = getval(tok);
    // The value may point into tok, so it is copied out before tok goes away.
    return result(value ? value : errorm);
}

static A f_gtc(A, A, A)
{
    char name[NSTRING];
    cmdstr(getcmd(), name);
    return result(name);
}

static A f_gtk(A, A, A)
{
    // Takes one character straight from tgetc, without the key naming that f_gtc does. A null
    // character reads as empty text.
    fresult[0] = (char)(tgetc() & 0xff);
    fresult[1] = 0;
    return fresult;
}

// In restricted mode nothing may tell about files or the environment.
static bool restricted()
{
    if (!restflag)
        return false;
    // Reports the refusal itself, so callers just return "ERROR".
    resterr();
    return true;
}

static A f_exist(A a, A, A)
{
    if (restricted())
        return result(errorm);
    // Existing means that it can be opened for reading; a file that may not be read counts as
    // missing.
    std::FILE* fp = std::fopen(a, "r");
    if (fp)
        std::fclose(fp);
    return truthres(fp != nullptr);
}

static A f_rnd(A a, A, A)
{
    // Unsigned so that -2147483648, which absv leaves negative, becomes a range of 2147483648.
    unsigned range = (unsigned)absv(num(a));
    if (range == 0) // no numbers to choose from
        return numres(0);
    // Gives 1 up to range. With seed 1 and range 10, ernd returns 16807, whose remainder 7 becomes
    // 8.
    return numres(wrap((unsigned)ernd() % range + 1u));
}

static A f_case(A a, bool upper)
{
    // The case is changed in the result buffer, leaving the argument alone.
    result(a);
    return upper ? mkupper(fresult) : mklower(fresult);
}

// The sign of want selects the test: below, equal or above. The order is that of bytes, so
// capitals sort before small letters.
static A f_cmp(A a, A b, int want)
{
    int c = std::strcmp(a, b);
    return truthres(want == 0 ? c == 0 : want < 0 ? c < 0 : c > 0);
}

// Ascending by name: looked up by binary search on three characters.
constexpr FunctionEntry funcs[] = {
    {"abbrev", 1, [](A a, A, A) { return result(fixnull(ab_lookup(a))); }},
    {"abs", 1, [](A a, A, A) { return numres(absv(num(a))); }},
    {"add", 2, [](A a, A b, A) { return numres(wrap(unum(a) + unum(b))); }},
    {"and", 2, [](A a, A b, A) { return truthres(stol(a) && stol(b)); }},
    {"ascii", 1, [](A a, A, A) { return numres(charcode(a, (int)std::strlen(a))); }},
    {"band", 2, [](A a, A b, A) { return numres(num(a) & num(b)); }},
    {"bind", 1, [](A a, A, A) { return result(upcall.bound_name(a)); }},
    {"bnot", 1, [](A a, A, A) { return numres(~num(a)); }},
    {"bor", 2, [](A a, A b, A) { return numres(num(a) | num(b)); }},
    {"bxor", 2, [](A a, A b, A) { return numres(num(a) ^ num(b)); }},
    {"call", 1, f_call},
    {"cat", 2, f_cat},
    {"chr", 1, f_chr},
    {"divide", 2, f_divide},
    {"env", 1, [](A a, A, A) { return restricted() ? result(errorm) : result(fixnull(std::getenv(a))); }},
    {"equal", 2, [](A a, A b, A) { return truthres(num(a) == num(b)); }},
    {"exist", 1, f_exist},
    {"find", 1, [](A a, A, A) { return restricted() ? result(errorm) : result(fixnull(flook(a, TRUE))); }},
    {"greater", 2, [](A a, A b, A) { return truthres(num(a) > num(b)); }},
    {"group", 1, f_group},
    {"gtc", 0, f_gtc},
    {"gtk", 0, f_gtk},
    {"indirect", 1, f_indirect},
    {"isnum", 1, [](A a, A, A) { return truthres(is_num(a)); }},
    {"left", 2, f_left},
    {"length", 1, [](A a, A, A) { return numres(charlen(a)); }},
    {"less", 2, [](A a, A b, A) { return truthres(num(a) < num(b)); }},
    {"lower", 1, [](A a, A, A) { return f_case(a, false); }},
    {"mid", 3, f_mid},
    {"mkcol", 1, [](A a, A, A) { return f_mark(a, true); }},
    {"mkline", 1, [](A a, A, A) { return f_mark(a, false); }},
    {"modulo", 2, f_modulo},
    {"negate", 1, [](A a, A, A) { return numres(wrap(0u - unum(a))); }},
    {"not", 1, [](A a, A, A) { return truthres(!stol(a)); }},
    {"or", 2, [](A a, A b, A) { return truthres(stol(a) || stol(b)); }},
    {"reverse", 1, [](A a, A, A) { return (A)charrev((char*)result(a)); }},
    {"right", 2, f_right},
    {"rnd", 1, f_rnd},
    {"sequal", 2, [](A a, A b, A) { return f_cmp(a, b, 0); }},
    {"sgreater", 2, [](A a, A b, A) { return f_cmp(a, b, 1); }},
    {"sindex", 2, [](A a, A b, A) { return numres(sindex(a, b)); }},
    {"sless", 2, [](A a, A b, A) { return f_cmp(a, b, -1); }},
    {"slower", 2, [](A a, A b, A) { setlower(a, b); return result(""); }},
    {"subtract", 2, [](A a, A b, A) { return numres(wrap(unum(a) - unum(b))); }},
    {"supper", 2, [](A a, A b, A) { setupper(a, b); return result(""); }},
    {"times", 2, [](A a, A b, A) { return numres(wrap(unum(a) * unum(b))); }},
    {"trim", 1, [](A a, A, A) { return (A)trimstr((char*)result(a)); }},
    {"true", 1, [](A a, A, A) { return truthres(num(a) == 42); }},
    {"upper", 1, [](A a, A, A) { return f_case(a, true); }},
    {"xlate", 3, [](A a, A b, A c) { return result(xlat(a, b, c)); }},
};
constexpr int nfuncs = (int)(sizeof funcs / sizeof funcs[0]);

// Strictly ascending, and no two names share their first three characters.
static constexpr bool funcs_sorted()
{
    for (int i = 1; i < nfuncs; ++i) {
        const char* a = funcs[i - 1].name;
        const char* b = funcs[i].name;
        int k = 0;
        while (k < 3 && a[k] && a[k] == b[k])
            ++k;
        // k is 3 when the names agree in all three characters. Otherwise the first difference
        // decides: "and" before "ascii" passes, as n comes before s. Bytes compare unsigned, the
        // way strncmp compares them in the lookup.
        if (k == 3 || (unsigned char)a[k] >= (unsigned char)b[k])
            return false;
    }
    return true;
}
// A misplaced entry stops the build; otherwise the binary search could miss valid names at run
// time.
static_assert(funcs_sorted());

static const char* funcname(int i) { return funcs[i].name; }

static const char* gtfun(const char* fname)
{
    char name[NSTRING];
    bytecopy(name, fname, NSTRING - 1);
    // The table is in small letters, so this lets function names be written in any case.
    mklower(name);
    // Only three characters decide, so &sub and &subtract are the same function.
    int i = binary(name, funcname, nfuncs, 3);
    if (i < 0) {
        mlwrite("%%No such function as '%s'", fname);
        return errorm;
    }
    // Every argument is read before the function acts: no short cuts.
    char args[3][NSTRING] = {{0}, {0}, {0}};
    // Each macarg call takes its argument off the running command line and may itself run
    // functions. In "&add &abs -3 4" the first call consumes "&abs -3" and stores "3", the second
    // stores "4", and the sum is 7. The copies in args survive the reuse of the result buffer.
    for (int k = 0; k < funcs[i].arity; ++k)
        if (macarg(args[k]) != TRUE)
            return errorm;
    // Arguments beyond the arity are empty strings, so an implementation never gets a null.
    return funcs[i].impl(args[0], args[1], args[2]);
}

int desfunc(int, int)
{
    Buffer* bp = bfind("Function list", TRUE, BUF_INVISIBLE);
    if (bp == nullptr || bclear(bp) != TRUE) {
        mlwrite("Can not display function list");
        return FALSE;
    }
    mlwrite("[Building function list]");
    char line[NSTRING];
    for (int i = 0; i < nfuncs; ++i) {
        line[0] = '&';
        // The limit allows for the leading & and the closing null.
        bytecopy(line + 1, funcs[i].name, NSTRING - 2);
        if (addline(bp, line) != TRUE)
            return FALSE;
    }
    if (addline(bp, "") != TRUE)
        return FALSE;
    // Adding lines may mark the buffer changed; a generated list should not count as unsaved work.
    bp->flags &= ~BUF_CHANGED;
    wpopup(bp);
    mlerase();
    return TRUE;
}
