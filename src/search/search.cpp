#include "search/search.h"

#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "display/input.h"
#include "display/interrupt.h"
#include "display/keyseq.h"
#include "display/mlwrite.h"
#include "edit/region.h"
#include "search/replace.h"
#include "text/alloc.h"
#include "text/chartab.h"
#include "text/flags.h"
#include "text/records.h"
#include "text/upcall.h"
#include "text/utf8.h"

constexpr int CR = '\r';

char pat[NPAT];
char tap[NPAT];
char rpat[NPAT];
SkipTable deltapat, tapatled;
PatternElement mcdeltapat[2];
PatternElement tapatledcm[2];

Line* matchline;
int matchoff;
int matchlen;
char* grpmatch[NGROUPS];
char*& patmatch = grpmatch[0];
int grplen[NGROUPS];

std::string_view group_text(int g)
{
    if (g < 0 || g >= NGROUPS || !grpmatch[g])
        return {};
    return {grpmatch[g], (std::size_t)grplen[g]};
}
int searchtype;

void search_init()
{
    search_free();
    pat[0] = tap[0] = rpat[0] = 0;
    matchline = nullptr;
    matchoff = matchlen = 0;
    searchtype = 0;
    mcdeltapat[0].type = PE_SKIPTABLE;
    mcdeltapat[0].table = &deltapat;
    mcdeltapat[1].type = PE_END;
    tapatledcm[0].type = PE_SKIPTABLE;
    tapatledcm[0].table = &tapatled;
    tapatledcm[1].type = PE_END;
    setjtable();
}

void search_free()
{
    mcclear();
    rmcclear();
}

// Case folding goes through the editor's own tables, so letters taught by
// the macro language fold too.
static inline int fold(int c)
{
    if (utf8 && (c & 0xff) >= 0x80) // part of a character: folded whole, elsewhere
        return c;
    int u = lowcase[c & 0xff];
    return u ? u : c;
}

int eq(int a, int b)
{
    if (a < 0 || b < 0)
        return FALSE;
    a &= 0xff;
    b &= 0xff;
    if (!(curbp->modes & MDEXACT)) {
        a = fold(a);
        b = fold(b);
    }
    return a == b;
}

int nextch(Line** lp, int* off, int dir)
{
    Line* l = *lp;
    int o = *off;
    Line* hp = curbp->header;
    int c;
    if (dir == FORWARD) {
        if (l == hp) // nothing lies beyond the end of the buffer
            return -1;
        if (o == l->used) {
            c = CR;
            l = l->next;
            o = 0;
        } else {
            c = lgetc(l, o++);
        }
    } else {
        if (o == 0) {
            if (l->prev == hp) // nothing lies before the first line
                return -1;
            l = l->prev;
            o = l->used;
            c = CR;
        } else {
            c = lgetc(l, --o);
        }
    }
    *lp = l;
    *off = o;
    return c;
}

int nextcode(Line** lp, int* off, int dir, int* bytes)
{
    Line* l = *lp;
    int o = *off;
    *bytes = 1;
    int c;
    if (dir == FORWARD) {
        if (l == curbp->header || o == l->used || lgetc(l, o) < 0x80)
            return nextch(lp, off, dir);
        int len;
        c = u8_decode(l->text + o, l->used - o, &len);
        *off = o + len;
        *bytes = len;
    } else {
        if (o == 0 || lgetc(l, o - 1) < 0x80)
            return nextch(lp, off, dir);
        int s = u8_unit_before(l->text, o, &c);
        *off = s;
        *bytes = o - s;
    }
    return c < 0 ? U8_BADBYTE | lgetc(l, *off) : c;
}

int codeeq(int a, int b)
{
    if (a < 0x80 && b < 0x80)
        return eq(a, b);
    if (a < 0 || b < 0)
        return FALSE;
    if (curbp->modes & MDEXACT)
        return a == b;
    return u8_fold(a) == u8_fold(b);
}

// The code of the next unit of a pattern read in direction dir (a pattern
// for a reverse search has its bytes reversed), and its length.
static int patcode(const char* p, int dir, int* len)
{
    *len = 1;
    auto b = (const unsigned char*)p;
    if (b[0] < 0x80)
        return b[0];
    if (dir == FORWARD) {
        // At most 4 bytes are read; the NUL ends a shorter sequence as any
        // byte that does not continue one would: no strlen per character.
        int cp = u8_decode(p, 4, len);
        return cp < 0 ? U8_BADBYTE | b[0] : cp;
    }
    char seq[4];
    int k = 0;
    while (k < 4 && b[k] && (b[k] & 0xc0) == 0x80)
        ++k;
    if (k < 4 && b[k]) {
        for (int j = 0; j <= k; ++j)
            seq[j] = p[k - j];
        int cp = u8_decode(seq, k + 1, len);
        if (cp >= 0 && *len == k + 1)
            return cp;
    }
    *len = 1;
    return U8_BADBYTE | b[0];
}

// UTF-8 mode with case folding: the pattern is compared a character at a
// time, so a letter meets its other case whatever its bytes.
static int liteq_utf8(Line** lp, int* off, int dir, const char* text)
{
    Line* l = *lp;
    int o = *off;
    const char* p = text;
    while (*p) {
        int plen, tlen;
        int pc = patcode(p, dir, &plen);
        if (pc & U8_BADBYTE) {
            // A byte that is no whole character (an incremental search
            // typed so far) matches that byte.
            if (nextch(&l, &o, dir) != (unsigned char)*p)
                return 0;
            ++p;
            continue;
        }
        int tc = nextcode(&l, &o, dir, &tlen);
        if (tlen != plen || !codeeq(tc, pc))
            return 0;
        p += plen;
    }
    *lp = l;
    *off = o;
    return (int)(p - text);
}

static bool needs_utf8_fold(const char* text)
{
    if (!utf8 || (curbp->modes & MDEXACT))
        return false;
    for (const char* p = text; *p; ++p)
        if ((unsigned char)*p >= 0x80)
            return true;
    return false;
}

int boundry(Line* lp, int off, int dir)
{
    Line* hp = curbp->header;
    if (dir == FORWARD)
        return lp == hp || (off == lp->used && lp->next == hp);
    return off == 0 && lp->prev == hp;
}

int movelocalpoint(int n, int* off, Line** lp)
{
    Line* l = *lp;
    int o = *off;
    Line* hp = curbp->header;
    if (n >= 0) {
        if (l == hp)
            return TRUE;
        long left = n;
        long spare = l->used - o;
        while (left > spare) {
            l = l->next;
            if (l == hp) {
                // Just past the last line end is still a place to stand
                // (the end of a reverse candidate); nothing beyond it is.
                if (left != spare + 1)
                    return TRUE;
                left = 0;
                o = 0;
                break;
            }
            left -= spare + 1;
            o = 0;
            spare = l->used;
        }
        o += (int)left;
    } else {
        long left = -(long)n;
        while (left > o) {
            l = l->prev;
            if (l == hp)
                return TRUE;
            left -= o + 1;
            o = l->used;
        }
        o -= (int)left;
    }
    *lp = l;
    *off = o;
    return FALSE;
}

int liteq(Line** lp, int* off, int dir, const char* text)
{
    if (needs_utf8_fold(text))
        return liteq_utf8(lp, off, dir, text);
    Line* l = *lp;
    int o = *off;
    const char* p = text;
    for (; *p; ++p)
        if (!eq(nextch(&l, &o, dir), (unsigned char)*p))
            return 0;
    *lp = l;
    *off = o;
    return (int)(p - text);
}

void make_delta(const char* pattern, SkipTable* tbl)
{
    bytecopy(tbl->pattern, pattern, NPAT - 1);
    int m = (int)std::strlen(tbl->pattern);
    for (int& d : tbl->distance)
        d = m;
    if (m == 0) {
        tbl->span = 0;
        tbl->jump = 1;
        return;
    }
    int k = m - 1;
    const unsigned char* p = (const unsigned char*)tbl->pattern;
    for (int i = 0; i < k; ++i) {
        tbl->distance[p[i]] = k - i;
        if (is_letter(p[i]))
            tbl->distance[chcase(p[i]) & 0xff] = k - i;
    }
    // Folded UTF-8: the other case of a character has other bytes, so any
    // byte of a character may belong to a match where the pattern has one.
    bool anyhigh = needs_utf8_fold(tbl->pattern);
    if (anyhigh)
        for (int i = 0; i < k; ++i)
            if (p[i] >= 0x80)
                for (int b = 0x80; b < 256; ++b)
                    tbl->distance[b] = tbl->distance[b] < k - i ? tbl->distance[b] : k - i;
    tbl->span = k;
    tbl->first = p[0];
    tbl->twin = is_letter(p[0]) ? (unsigned char)(chcase(p[0]) & 0xff) : p[0];
    tbl->jump = tbl->distance[p[k]] + k;
    tbl->distance[p[k]] = 0;
    if (is_letter(p[k]))
        tbl->distance[chcase(p[k]) & 0xff] = 0;
    if (anyhigh && p[k] >= 0x80)
        for (int b = 0x80; b < 256; ++b)
            tbl->distance[b] = 0;
}

void setjtable()
{
    make_delta(pat, &deltapat);
    bytecopy(tap, pat, NPAT - 1);
    strrev(tap);
    make_delta(tap, &tapatled);
}

// The first offset from o on holding byte a or b (used if none). A
// one-byte pattern would otherwise be looked up byte by byte; eight bytes
// are tested at a time.
static int skip_to_either(const unsigned char* t, int o, int used, unsigned char a, unsigned char b)
{
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    const uint64_t ma = ones * a, mb = ones * b;
    auto zero_byte = [&](uint64_t w) { return ((w - ones) & ~w & highs) != 0; };
    while (o + 8 <= used) {
        uint64_t w;
        std::memcpy(&w, t + o, 8);
        if (zero_byte(w ^ ma) || zero_byte(w ^ mb))
            break;
        o += 8;
    }
    while (o < used && t[o] != a && t[o] != b)
        ++o;
    return o;
}

static inline int charat(Line* lp, int off) { return off == lp->used ? CR : lgetc(lp, off); }

int fbound(SkipTable* tbl, int jump, Line** lp, int* off, int dir)
{
    Line* l = *lp;
    int o = *off;
    // The abort key ends the skipping as the end of the buffer would.
    if (dir == FORWARD) {
        while (jump != 0) {
            // Jumps within the line need none of the line-crossing rules.
            if (l != curbp->header && (long)o + jump <= l->used) {
                const unsigned char* t = (const unsigned char*)l->text;
                int used = l->used;
                o += jump;
                if (tbl->span == 0 && tbl->pattern[0])
                    o = skip_to_either(t, o, used, tbl->first, tbl->twin);
                while (o < used && (jump = tbl->distance[t[o]]) != 0 && (long)o + jump < used)
                    o += jump;
                jump = tbl->distance[charat(l, o)];
                continue;
            }
            if (movelocalpoint(jump, &o, &l) || interrupted())
                return TRUE;
            jump = tbl->distance[charat(l, o)];
        }
    } else {
        // Reading backwards the candidate's first character lies one
        // further back than its length.
        ++jump;
        while (jump != 0) {
            if (movelocalpoint(-jump, &o, &l) || interrupted())
                return TRUE;
            jump = tbl->distance[charat(l, o)];
        }
    }
    *lp = l;
    *off = o;
    return FALSE;
}

bool linefinder_prepare(LineFinder* f, const char* pattern)
{
    int m = (int)std::strlen(pattern);
    if (m == 0 || m >= NPAT || needs_utf8_fold(pattern))
        return false;
    bool exact = (curbp->modes & MDEXACT) != 0;
    for (int c = 0; c < 256; ++c)
        f->fold[c] = (unsigned char)(exact ? c : fold(c));
    auto p = (const unsigned char*)pattern;
    for (int i = 0; i < m; ++i) {
        f->folded[i] = f->fold[p[i]];
        // A line end reads as CR: a byte meeting it makes a match that
        // may run into the next line.
        if (f->folded[i] == f->fold[CR])
            return false;
    }
    f->len = m;
    auto partners = [f](unsigned char want, unsigned char* two) {
        int k = 0;
        for (int c = 0; c < 256; ++c)
            if (f->fold[c] == want && k++ < 2)
                two[k - 1] = (unsigned char)c;
        if (k == 1)
            two[1] = two[0];
        return k <= 2;
    };
    bool a = partners(f->folded[0], f->first);
    bool b = partners(f->folded[m - 1], f->last);
    f->pairs = a && b;
    return true;
}

static inline bool folds_equal(const LineFinder* f, const unsigned char* t)
{
    for (int j = 0; j < f->len; ++j)
        if (f->fold[t[j]] != f->folded[j])
            return false;
    return true;
}

int linefinder_find(const LineFinder* f, const char* text, int from, int to, int dir)
{
    auto t = (const unsigned char*)text;
    const int m = f->len;
    const int lo = from, hi = to - m; // the first and last start a match may have
    if (lo > hi)
        return -1;
#ifdef __SSE2__
    // Sixteen starts at a time: those whose first and last bytes both
    // fit are compared whole. The windows stay inside [from, to).
    if (f->pairs && hi - lo >= 15) {
        const __m128i f0 = _mm_set1_epi8((char)f->first[0]), f1 = _mm_set1_epi8((char)f->first[1]);
        const __m128i l0 = _mm_set1_epi8((char)f->last[0]), l1 = _mm_set1_epi8((char)f->last[1]);
        auto hits = [&](int w) {
            __m128i a = _mm_loadu_si128((const __m128i*)(t + w));
            __m128i b = _mm_loadu_si128((const __m128i*)(t + w + m - 1));
            __m128i x = _mm_or_si128(_mm_cmpeq_epi8(a, f0), _mm_cmpeq_epi8(a, f1));
            __m128i y = _mm_or_si128(_mm_cmpeq_epi8(b, l0), _mm_cmpeq_epi8(b, l1));
            return (unsigned)_mm_movemask_epi8(_mm_and_si128(x, y));
        };
        if (dir == FORWARD) {
            for (int i = lo; i <= hi;) {
                int w = i < hi - 15 ? i : hi - 15; // the last window overlaps the one before
                for (unsigned bits = hits(w) & (0xffffu << (i - w)); bits; bits &= bits - 1) {
                    int at = w + __builtin_ctz(bits);
                    if (folds_equal(f, t + at))
                        return at;
                }
                i = w + 16;
            }
        } else {
            for (int i = hi; i >= lo;) {
                int w = i - 15 > lo ? i - 15 : lo;
                for (unsigned bits = hits(w) & (0xffffu >> (15 - (i - w))); bits;) {
                    int k = 31 - __builtin_clz(bits);
                    if (folds_equal(f, t + w + k))
                        return w + k;
                    bits &= ~(1u << k);
                }
                i = w - 1;
            }
        }
        return -1;
    }
#endif
    const unsigned char a = f->folded[0], z = f->folded[m - 1];
    if (dir == FORWARD) {
        for (int i = lo; i <= hi; ++i)
            if (f->fold[t[i]] == a && f->fold[t[i + m - 1]] == z && folds_equal(f, t + i))
                return i;
    } else {
        for (int i = hi; i >= lo; --i)
            if (f->fold[t[i]] == a && f->fold[t[i + m - 1]] == z && folds_equal(f, t + i))
                return i;
    }
    return -1;
}

// The finder for a skip table's pattern under the current modes and case
// tables, or null when the general walk is needed. Made again only when
// one of those changed: a replacement asks once per match.
static const LineFinder* finder_for(const SkipTable* tbl, int dir)
{
    static struct {
        bool valid, ok, exact;
        int utf8;
        char text[NPAT];
        unsigned char low[256];
        LineFinder f;
    } cache;
    char text[NPAT];
    bytecopy(text, tbl->pattern, NPAT - 1);
    if (dir == REVERSE) // a reverse table holds the pattern reversed
        strrev(text);
    bool exact = (curbp->modes & MDEXACT) != 0;
    if (!cache.valid || cache.exact != exact || cache.utf8 != utf8 || std::strcmp(cache.text, text) != 0
        || std::memcmp(cache.low, lowcase, sizeof cache.low) != 0) {
        cache.valid = true;
        cache.exact = exact;
        cache.utf8 = utf8;
        std::memcpy(cache.text, text, sizeof text);
        std::memcpy(cache.low, lowcase, sizeof cache.low);
        cache.ok = linefinder_prepare(&cache.f, text);
    }
    return cache.ok ? &cache.f : nullptr;
}

// A match inside text[from, to) of one line, looked for a piece at a time
// in a long line so that the abort key is still seen; *stop when it was.
static int find_in_line(const LineFinder* f, const char* text, int from, int to, int dir, bool* stop)
{
    constexpr int PIECE = 1 << 16;
    const int m = f->len;
    if (dir == FORWARD) {
        for (int s = from; s + m <= to; s += PIECE) {
            if (s != from && interrupted()) {
                *stop = true;
                return -1;
            }
            int e = to - s > PIECE + m - 1 ? s + PIECE + m - 1 : to;
            int at = linefinder_find(f, text, s, e, dir);
            if (at >= 0)
                return at;
        }
    } else {
        for (int e = to; e - m >= from; e -= PIECE) {
            if (e != to && interrupted()) {
                *stop = true;
                return -1;
            }
            int s = e - from > PIECE + m - 1 ? e - PIECE - m + 1 : from;
            int at = linefinder_find(f, text, s, e, dir);
            if (at >= 0)
                return at;
        }
    }
    return -1;
}

const char* group_breaks(int g)
{
    if (g < 0 || g >= NGROUPS || !grpmatch[g] || grplen[g] == 0)
        return nullptr;
    return grpmatch[g] + grplen[g] + 1;
}

int savetext(int g, Line* lp, int off, long len)
{
    // The text, its terminating NUL, then one mark per character. A block
    // of the same length is used again: a replacement all over a big file
    // saves one match after another.
    char* p = grpmatch[g] && grplen[g] == len ? grpmatch[g] : (char*)reroom(grpmatch[g], 2 * (std::size_t)len + 1);
    if (!p) {
        mlforce("%%Out of memory");
        return ABORT;
    }
    grpmatch[g] = p;
    grplen[g] = (int)len;
    char* breaks = p + len + 1;
    for (long i = 0; i < len; ++i) {
        breaks[i] = off == lp->used;
        if (breaks[i]) {
            p[i] = 13;
            lp = lp->next;
            off = 0;
        } else {
            p[i] = lp->text[off++];
        }
    }
    p[len] = 0;
    return TRUE;
}

int savematch()
{
    if (savetext(0, matchline, matchoff, matchlen) != TRUE)
        return ABORT;
    return savegroups();
}

// Takes the match read in direction dir from (from_l, from_o) to (to_l,
// to_o): marks 10 and 11 at those ends, the point at the end beg_or_end
// asks for, matchline at its first character in buffer order, and the
// matched text saved.
static int take_match(Line* from_l, int from_o, Line* to_l, int to_o, int dir, int beg_or_end)
{
    Window* wp = curwp;
    wp->mark_line[10] = from_l;
    wp->mark_off[10] = from_o;
    wp->mark_line[11] = to_l;
    wp->mark_off[11] = to_o;
    wp->flags |= WIN_MOVE;
    bool at_to = (dir ^ (beg_or_end ? 1 : 0)) == 1;
    wp->point_line = at_to ? to_l : from_l;
    wp->point_off = at_to ? to_o : from_o;
    matchline = dir == REVERSE ? to_l : from_l;
    matchoff = dir == REVERSE ? to_o : from_o;
    return savematch();
}

// A literal that cannot hold a line end lies inside one line: the lines
// are walked directly and each is searched with the line finder.
static int scan_lines(const LineFinder* f, int dir, int beg_or_end, int n, bool* found)
{
    Line* hp = curbp->header;
    Line* l = curwp->point_line;
    int o = curwp->point_off;
    const int m = f->len;
    for (;;) {
        int at = -1;
        if (l != hp) {
            if (interrupted())
                return FALSE;
            bool stop = false;
            at = dir == FORWARD ? find_in_line(f, l->text, o, l->used, FORWARD, &stop)
                                : find_in_line(f, l->text, 0, o, REVERSE, &stop);
            if (stop)
                return FALSE;
        }
        if (at < 0) {
            Line* next = dir == FORWARD ? l->next : l->prev;
            if (dir == FORWARD ? l == hp || next == hp : next == hp)
                return FALSE;
            l = next;
            o = dir == FORWARD ? 0 : l->used;
            continue;
        }
        matchlen = m;
        *found = true;
        int end = dir == FORWARD ? at + m : at;
        if (take_match(l, dir == FORWARD ? at : at + m, l, end, dir, beg_or_end) != TRUE)
            return ABORT;
        if (--n < 1)
            return TRUE;
        o = end; // the next match may follow this one directly
    }
}

// Any list: candidates from the skip table, if there is one, then the rest
// of the list matched from each.
static int scan_general(SkipTable* tbl, PatternElement* list, int dir, int beg_or_end, int n, bool* found)
{
    Line* curline = curwp->point_line;
    int curoff = curwp->point_off;
    while (!boundry(curline, curoff, dir)) {
        if (interrupted())
            return FALSE;
        matchline = curline;
        matchoff = curoff;
        matchlen = 0;
        if (tbl) {
            if (fbound(tbl, tbl->span, &curline, &curoff, dir))
                break;
            for (;;) {
                movelocalpoint(dir == FORWARD ? -tbl->span : tbl->span + 1, &curoff, &curline);
                matchline = curline;
                matchoff = curoff;
                int len = liteq(&curline, &curoff, dir, tbl->pattern);
                if (len) {
                    matchlen = len;
                    break;
                }
                if (fbound(tbl, tbl->jump, &curline, &curoff, dir) || interrupted())
                    return FALSE;
            }
        }
        Line* candline = matchline;
        int candoff = matchoff;
        if (amatch(list, dir, &curline, &curoff)) {
            *found = true;
            if (take_match(matchline, matchoff, curline, curoff, dir, beg_or_end) != TRUE)
                return ABORT;
            if (--n < 1)
                return TRUE;
            // The next occurrence may follow this one directly; only an
            // empty match has to step on to make progress.
            if (matchlen > 0)
                continue;
        } else if (tbl) {
            curline = candline;
            curoff = candoff;
        }
        nextch(&curline, &curoff, dir);
    }
    return FALSE;
}

int mcscanner(PatternElement* list, int dir, int beg_or_end, int n)
{
    SkipTable* tbl = nullptr;
    if (list->type == PE_SKIPTABLE) {
        tbl = list->table;
        ++list;
    }
    Window* wp = curwp;
    Line* oldline = wp->point_line;
    int oldoff = wp->point_off;
    Line* oldm[2] = {wp->mark_line[10], wp->mark_line[11]};
    int oldo[2] = {wp->mark_off[10], wp->mark_off[11]};
    bool found = false;
    struct ScanGuard {
        ScanGuard() { amatch_scan(true); }
        ~ScanGuard() { amatch_scan(false); }
    } guard;

    const LineFinder* f = tbl && list->type == PE_END ? finder_for(tbl, dir) : nullptr;
    int status = f ? scan_lines(f, dir, beg_or_end, n, &found) : scan_general(tbl, list, dir, beg_or_end, n, &found);
    if (status != FALSE)
        return status;
    if (found) { // fewer than n matches: everything stays as it was
        wp->point_line = oldline;
        wp->point_off = oldoff;
        wp->mark_line[10] = oldm[0];
        wp->mark_off[10] = oldo[0];
        wp->mark_line[11] = oldm[1];
        wp->mark_off[11] = oldo[1];
    }
    // Stopped by the abort key, or truly not there.
    return interrupted() ? intr_stop() : FALSE;
}

static int hunt(int dir, int n)
{
    if ((dir == FORWARD ? pat : tap)[0] == 0) {
        mlwrite("No pattern set");
        return FALSE;
    }
    bool magic = (curbp->modes & MDMAGIC) != 0;
    if (magic && mcpat[0].type == PE_END && mcstr() != TRUE)
        return FALSE;
    // With the point left at the near end of a match, repeating the hunt
    // would find the same match again: let it count as the first.
    int near = dir == FORWARD ? 1 : 2;
    if (searchtype == near && (lastflag & CF_SEARCH))
        n = n <= 2 ? 2 : n + 1;
    PatternElement* list;
    if (dir == FORWARD)
        list = magic && magical ? mcpat : mcdeltapat;
    else
        list = magic && magical ? tapcm : tapatledcm;
    int leave_end = dir == FORWARD ? searchtype != 1 : searchtype == 2;
    int status = mcscanner(list, dir, leave_end, n);
    if (status == FALSE)
        mlwrite("Not found ");
    thisflag |= CF_SEARCH;
    return status;
}

int forwhunt(int f, int n)
{
    if (n < 0)
        return backhunt(f, negcount(n));
    return hunt(FORWARD, n);
}

int backhunt(int f, int n)
{
    if (n < 0)
        return forwhunt(f, negcount(n));
    return hunt(REVERSE, n);
}

int forwsearch(int f, int n)
{
    if (n < 0)
        return backsearch(f, negcount(n));
    int status = readpattern("Search ", pat, TRUE);
    return status == TRUE ? forwhunt(f, n) : status;
}

int backsearch(int f, int n)
{
    if (n < 0)
        return forwsearch(f, negcount(n));
    int status = readpattern("Reverse search ", pat, TRUE);
    return status == TRUE ? backhunt(f, n) : status;
}

int readpattern(const char* prompt, char* apat, int srch)
{
    char tpat[NPAT];
    int status;
    if (clexec) {
        // A running command line supplies the answer as its next argument.
        status = upcall.next_arg(prompt, tpat, NPAT, sterm);
    } else {
        status = mlprompt_reply(prompt, apat, sterm, tpat, NPAT, true);
    }
    if (status == TRUE) {
        lastflag &= ~CF_SEARCH;
        bytecopy(apat, tpat, NPAT - 1);
        if (srch)
            setjtable();
    } else if (status == FALSE && apat[0] != 0) {
        status = TRUE;
    }
    if (status != TRUE)
        return status;
    if (curbp->modes & MDMAGIC)
        return srch ? mcstr() : rmcstr();
    mcclear();
    rmcclear();
    return TRUE;
}
