#include "search/regex.h"

#include <climits>
#include <cstring>
#include <functional>
#include <initializer_list>

#include "display/mlwrite.h"
#include "edit/region.h"
#include "edit/word.h"
#include "search/search.h"
#include "text/alloc.h"
#include "text/chartab.h"
#include "text/records.h"
#include "text/utf8.h"

constexpr int CR = '\r';

PatternElement mcpat[NPAT];
PatternElement tapcm[NPAT];
int magical;
int group_count;

// Where each group of the match being tried starts, and the two parts of
// its length (see the group elements in amatch).
struct GroupMark {
    Line* line;
    int off;
    int open_len;
    int close_len;
};
static GroupMark groups[NGROUPS];
static int closures; // closure elements in the compiled lists

namespace {
void seen_free();
}

bool biteq(int c, const unsigned char* set)
{
    if (c < 0 || c > 255)
        return false;
    return (set[c >> 3] >> (c & 7)) & 1;
}

void setbit(int c, unsigned char* set)
{
    if (c < 0 || c > 255)
        return;
    set[c >> 3] |= (unsigned char)(1 << (c & 7));
}

// Releases what the two lists own; the class sets of tapcm are mcpat's.
static void free_lists()
{
    for (PatternElement* mp = mcpat; mp->type != PE_END; ++mp) {
        switch (mp->type & PE_KIND) {
        case PE_STRING: rfree(mp->text); break;
        case PE_CLASS:
        case PE_NOTCLASS: rfree(mp->set); break;
        case PE_SKIPTABLE: rfree(mp->table); break;
        default: break;
        }
    }
    for (PatternElement* mp = tapcm; mp->type != PE_END; ++mp) {
        if (mp->type == PE_STRING)
            rfree(mp->text);
        else if (mp->type == PE_SKIPTABLE)
            rfree(mp->table);
    }
    mcpat[0].type = PE_END;
    tapcm[0].type = PE_END;
    closures = 0;
}

void mcclear()
{
    free_lists();
    for (int g = 0; g < NGROUPS; ++g) {
        rfree(grpmatch[g]);
        grpmatch[g] = nullptr;
        grplen[g] = 0;
    }
    group_count = 0;
    magical = FALSE;
    seen_free();
}

void mcforget() { free_lists(); }

// A run of literal characters starting at *pp (taken whatever it is). The
// cursor is left on the run's last character.
static int litmake(const char** pp, PatternElement* mp)
{
    const char* p = *pp;
    char buf[NPAT];
    const char* starts[NPAT];
    int len = 0;
    starts[len] = p;
    buf[len++] = *p;
    const char* last = p;
    for (;;) {
        const char* q = last + 1;
        char c = *q;
        if (c == 0 || c == '.' || c == '[' || c == '^' || c == '$')
            break;
        if (c == '\\') {
            char d = q[1];
            if (d == '(' || d == ')' || d == '<' || d == '>')
                break;
            starts[len] = q;
            if (d == 0) {
                buf[len++] = '\\';
                last = q;
            } else {
                buf[len++] = d;
                magical = TRUE;
                last = q + 1;
            }
            continue;
        }
        if (c == '*' || c == '+' || c == '?') {
            // The closure belongs to the last character alone (in UTF-8
            // mode all of its bytes).
            int code;
            int cut = utf8 ? u8_unit_before(buf, len, &code) : len - 1;
            if (cut > 0) {
                len = cut;
                last = starts[len] - 1;
            }
            break;
        }
        starts[len] = q;
        buf[len++] = c;
        last = q;
    }
    *pp = last;
    if (len == 1) {
        mp->type = PE_CHAR;
        mp->c = (unsigned char)buf[0];
        return TRUE;
    }
    int ulen;
    int cp = utf8 ? u8_decode(buf, len, &ulen) : -1;
    if (cp >= 0 && ulen == len) {
        mp->type = PE_CHAR; // one character: matched as its code point
        mp->c = cp;
        return TRUE;
    }
    char* text = (char*)room((std::size_t)len + 1);
    if (!text)
        return FALSE;
    std::memcpy(text, buf, (std::size_t)len);
    text[len] = 0;
    mp->type = PE_STRING;
    mp->text = text;
    return TRUE;
}

// A character class; *pp is on the "[" and is left on the "]".
// UTF-8 mode: after the 32 bytes of the byte set, a class keeps its
// members above 127 as code point ranges: a count, then (low, high) pairs;
// then the named classes it holds (their bits in posix_classes), which
// cover too many code points for ranges.
constexpr int CLASS_RANGES = NPAT;
constexpr std::size_t UTF8_SET = 32 + sizeof(int) * (2 + 2 * CLASS_RANGES);

static int& named_bits(unsigned char* set) { return ((int*)(set + 32))[1 + 2 * CLASS_RANGES]; }

// The named classes "[:name:]" inside brackets: in 8-bit mode by the
// editor's own letter tables and ASCII, in UTF-8 mode by the UTF-8 tables.
static bool isdigit8(int c) { return c >= '0' && c <= '9'; }
static bool isspace8(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
static bool asciiletter(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
static bool isascii_punct(int c) { return c > ' ' && c < 127 && !isdigit8(c) && !asciiletter((char)c); }
static constexpr struct {
    const char* name;
    bool (*byte)(int c);
} posix_classes[] = {
    {"alpha", [](int c) { return is_letter(c); }},
    {"digit", isdigit8},
    {"alnum", [](int c) { return is_letter(c) || isdigit8(c); }},
    {"upper", [](int c) { return is_upper(c); }},
    {"lower", [](int c) { return is_lower(c); }},
    {"space", isspace8},
    {"blank", [](int c) { return c == ' ' || c == '\t'; }},
    {"punct", isascii_punct},
    {"xdigit", [](int c) { return isdigit8(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }},
    {"cntrl", [](int c) { return c < ' ' || c == 127; }},
};
constexpr int NCLASSES = (int)(sizeof posix_classes / sizeof posix_classes[0]);
static unsigned long u8_types[NCLASSES]; // the C library's classes, looked up at compile time

// p is on a "[:" inside a class: the class named there (its index), with
// p moved past its ":]"; -1, message shown, for a bad or unknown name.
static int posixclass(const char** pp)
{
    const char* name = *pp + 2;
    const char* end = name;
    while (asciiletter(*end))
        ++end;
    if (end[0] != ':' || end[1] != ']') {
        mlwrite("%%Character class name not ended");
        return -1;
    }
    for (int k = 0; k < NCLASSES; ++k)
        if ((int)std::strlen(posix_classes[k].name) == end - name &&
            std::strncmp(posix_classes[k].name, name, (std::size_t)(end - name)) == 0) {
            *pp = end + 2;
            return k;
        }
    mlwrite("%%No such character class");
    return -1;
}

// A "[:" that opens a class name rather than two members.
static bool at_posixclass(const char* p) { return p[0] == '[' && p[1] == ':' && asciiletter(p[2]); }

static void addrange(unsigned char* set, int lo, int hi)
{
    for (int r = lo; r <= hi && r < 0x80; ++r)
        setbit(r, set);
    if (hi < 0x80)
        return;
    int* ranges = (int*)(set + 32);
    if (ranges[0] < CLASS_RANGES) {
        ranges[1 + 2 * ranges[0]] = lo < 0x80 ? 0x80 : lo;
        ranges[2 + 2 * ranges[0]] = hi;
        ++ranges[0];
    }
}

static bool inranges(int c, const unsigned char* set)
{
    const int* ranges = (const int*)(set + 32);
    for (int i = 0; i < ranges[0]; ++i)
        if (c >= ranges[1 + 2 * i] && c <= ranges[2 + 2 * i])
            return true;
    if (int bits = ranges[1 + 2 * CLASS_RANGES])
        for (int k = 0; k < NCLASSES; ++k)
            if (((bits >> k) & 1) && u8_isctype(c, u8_types[k]))
                return true;
    return false;
}

// The member at p (a code point in UTF-8 mode) and the bytes it takes.
static int classmember(const char* p, int* len)
{
    *len = 1;
    if ((unsigned char)*p < 0x80)
        return (unsigned char)*p;
    int cp = u8_decode(p, (int)std::strlen(p), len);
    return cp < 0 ? U8_BADBYTE | (unsigned char)*p : cp;
}

// Members of an 8-bit class: bytes; ranges compare byte values. Stops at
// the closing "]" or the end of the pattern.
static const char* cclscan(const char* p, unsigned char* set)
{
    int prev = -1; // the member before a "-", when it can start a range
    while (*p && *p != ']') {
        int c = (unsigned char)*p;
        if (at_posixclass(p)) {
            int k = posixclass(&p);
            if (k < 0)
                return nullptr;
            for (int b = 0; b < 256; ++b)
                if (posix_classes[k].byte(b))
                    setbit(b, set);
            prev = -1;
            continue;
        }
        if (c == '\\') {
            ++p;
            if (*p == 0)
                break;
            c = (unsigned char)*p;
            setbit(c, set);
            prev = c;
        } else if (c == '-' && prev >= 0 && p[1] && p[1] != ']' && (unsigned char)p[1] >= prev) {
            int hi = (unsigned char)*++p;
            for (int r = prev + 1; r <= hi; ++r)
                setbit(r, set);
            prev = -1;
        } else {
            setbit(c, set);
            prev = c;
        }
        ++p;
    }
    return p;
}

// The same for UTF-8 text: members and range ends are characters, ranges
// compare code points.
static const char* cclscan_utf8(const char* p, unsigned char* set)
{
    int prev = -1; // the member before a "-", when it can start a range
    while (*p && *p != ']') {
        if (at_posixclass(p)) {
            int k = posixclass(&p);
            if (k < 0)
                return nullptr;
            u8_types[k] = u8_ctype(posix_classes[k].name);
            for (int b = 0; b < 0x80; ++b)
                if (u8_isctype(b, u8_types[k]))
                    setbit(b, set);
            named_bits(set) |= 1 << k;
            prev = -1;
            continue;
        }
        int len;
        int c = classmember(p, &len);
        if (c == '\\') {
            ++p;
            if (*p == 0)
                break;
            c = classmember(p, &len);
            addrange(set, c, c);
            prev = c;
        } else if (c == '-' && prev >= 0 && p[1] && p[1] != ']') {
            int hlen;
            int hi = classmember(p + 1, &hlen);
            if (hi >= prev && !(hi & U8_BADBYTE) && !(prev & U8_BADBYTE)) {
                if (hi > prev)
                    addrange(set, prev + 1, hi);
                prev = -1;
                len = 1 + hlen;
            } else {
                addrange(set, c, c);
                prev = c;
            }
        } else {
            addrange(set, c, c);
            prev = c;
        }
        p += len;
    }
    return p;
}

static int cclmake(const char** pp, PatternElement* mp)
{
    // A UTF-8 set holds the byte bitmap followed by its list of ranges.
    std::size_t size = utf8 ? UTF8_SET : 32;
    unsigned char* set = (unsigned char*)room(size);
    if (!set) {
        mlforce("%%Out of memory");
        return FALSE;
    }
    std::memset(set, 0, size);
    const char* p = *pp + 1;
    int type = PE_CLASS;
    if (*p == '^') {
        type = PE_NOTCLASS;
        ++p;
    }
    if (*p == ']') {
        rfree(set);
        mlwrite("%%No characters in character class");
        return FALSE;
    }
    p = utf8 ? cclscan_utf8(p, set) : cclscan(p, set);
    if (p == nullptr) {
        rfree(set); // a bad class name, already reported
        return FALSE;
    }
    if (*p != ']') {
        rfree(set);
        mlwrite("%%Character class not ended");
        return FALSE;
    }
    *pp = p;
    mp->type = (std::uint16_t)type;
    mp->set = set;
    return TRUE;
}

int mcstr()
{
    if (magical)
        mcclear();
    else
        free_lists();
    magical = FALSE;
    group_count = 0;

    int stack[NGROUPS];
    int depth = 0;
    bool can_close = false;
    int status = TRUE;
    PatternElement* mp = mcpat;
    for (const char* p = pat; *p && status == TRUE; ++p, ++mp) {
        mp->type = PE_END; // nothing to free should the element fail
        switch (*p) {
        case '$':
            if (p[1] == 0) {
                mp->type = PE_LINEEND;
                magical = TRUE;
                can_close = false;
                continue;
            }
            break;
        case '*':
        case '+':
        case '?':
            if (can_close) {
                --mp;
                mp->type |= *p == '*' ? PE_STAR : *p == '+' ? PE_PLUS : PE_OPTIONAL;
                ++closures;
                magical = TRUE;
                can_close = false;
                continue;
            }
            break;
        case '.':
            mp->type = PE_ANY;
            magical = TRUE;
            can_close = true;
            continue;
        case '[':
            status = cclmake(&p, mp);
            magical = TRUE;
            can_close = true;
            continue;
        case '\\':
            magical = TRUE;
            switch (p[1]) {
            case '(':
                if (++group_count < NGROUPS) {
                    mp->type = PE_GROUPOPEN;
                    mp->group = group_count;
                    stack[depth++] = group_count;
                    ++p;
                    can_close = false;
                } else {
                    mlwrite("Too many groups");
                    status = FALSE;
                }
                continue;
            case ')':
                if (depth > 0) {
                    mp->type = PE_GROUPCLOSE;
                    mp->group = stack[--depth];
                    ++p;
                    can_close = false;
                    continue;
                }
                ++p; // a literal ")"
                break;
            case '<':
            case '>':
                mp->type = p[1] == '<' ? PE_WORDSTART : PE_WORDEND;
                ++p;
                can_close = false;
                continue;
            case 0:
                break; // a literal backslash
            default:
                ++p;
                break;
            }
            break;
        case '^':
            if (mp == mcpat) {
                mp->type = PE_LINESTART;
                magical = TRUE;
                can_close = false;
                continue;
            }
            break;
        default:
            break;
        }
        status = litmake(&p, mp);
        can_close = true;
    }
    mp->type = PE_END;
    if (status == TRUE && depth > 0) {
        mlwrite("Group not ended");
        status = FALSE;
    }

    if (status == TRUE) {
        int count = (int)(mp - mcpat);
        for (int i = 0; i < count; ++i) {
            tapcm[i] = mcpat[count - 1 - i];
            tapcm[i + 1].type = PE_END;
            if (tapcm[i].type == PE_STRING) {
                char* rev = copystr(tapcm[i].text);
                if (!rev) {
                    tapcm[i].type = PE_END;
                    status = FALSE;
                    break;
                }
                tapcm[i].text = strrev(rev);
            }
        }
        tapcm[count].type = PE_END;
    } else {
        tapcm[0].type = PE_END;
    }
    if (status != TRUE) {
        mcclear();
        return FALSE;
    }

    // A leading literal is found with the fast search.
    for (PatternElement* list : {mcpat, tapcm}) {
        if (list[0].type != PE_STRING)
            continue;
        SkipTable* t = (SkipTable*)room(sizeof(SkipTable));
        if (!t)
            continue;
        make_delta(list[0].text, t);
        rfree(list[0].text);
        list[0].type = PE_SKIPTABLE;
        list[0].table = t;
    }
    return TRUE;
}

// UTF-8 mode, a code from nextcode above 127 or a character element
// above 127: code points compared, folded unless EXACT.
static int mceq_utf8(int c, const PatternElement* mp)
{
    bool exact = (curbp->modes & MDEXACT) != 0;
    auto member = [mp, exact](int code) {
        if (code & U8_BADBYTE)
            return false;
        if (code < 0x80)
            return biteq(code, mp->set);
        if (inranges(code, mp->set))
            return true;
        if (exact)
            return false;
        int lo = u8_fold(code);
        int up = u8_toupper(code);
        char a[4], b[4];
        return (lo != code && inranges(lo, mp->set)) ||
               (up != code && u8_encode(up, a) == u8_encode(code, b) && inranges(up, mp->set));
    };
    switch (mp->type & PE_KIND) {
    case PE_CHAR: return codeeq(c, mp->c);
    case PE_ANY: return c != CR;
    case PE_CLASS: return member(c);
    case PE_NOTCLASS: return !member(c);
    default: return FALSE;
    }
}

int mceq(int c, const PatternElement* mp)
{
    if (c < 0)
        return FALSE;
    if (utf8 && (c >= 0x80 || ((mp->type & PE_KIND) == PE_CHAR && mp->c >= 0x80)))
        return mceq_utf8(c, mp);
    bool exact = (curbp->modes & MDEXACT) != 0;
    switch (mp->type & PE_KIND) {
    case PE_CHAR: return eq(c, mp->c);
    case PE_ANY: return c != CR;
    case PE_CLASS:
        return biteq(c, mp->set) || (!exact && is_letter(c) && biteq(chcase(c) & 0xff, mp->set));
    case PE_NOTCLASS:
        return !biteq(c, mp->set) && (exact || !is_letter(c) || !biteq(chcase(c) & 0xff, mp->set));
    default:
        mlwrite("%%mceq: what is %d?", mp->type & PE_KIND);
        return FALSE;
    }
}

// Backtracking alone would try the same split of a text between closures
// again and again (a*a*a*b on a long run of a's takes n^4 steps). The
// matcher therefore remembers, for one scan of the buffer (the text does
// not change meanwhile): where a closure's run ends when started inside an
// earlier run on the same line; the stretch of a line where the rest of a
// list after a closure is known to fail; and, for other failures, a table
// of (element, position) pairs. Failure of the rest of a list depends only
// on where it starts, so none of this changes which match is found.
namespace {
struct Run {
    Line* line; // null: nothing known
    int from, end;
};
struct Fails {
    Line* line;
    int lo, hi;
};
Run runs[2 * NPAT];
Fails fails[2 * NPAT];
// The slots written since the last reset: a replacement scans once per
// match, and clearing every slot each time cost more than the matching.
int dirty_lo = 2 * NPAT, dirty_hi = -1;

void dirty(int k)
{
    if (k < dirty_lo)
        dirty_lo = k;
    if (k > dirty_hi)
        dirty_hi = k;
}

int slot(const PatternElement* mp)
{
    auto in = [](const PatternElement* e, const PatternElement* base) {
        return std::less_equal<const PatternElement*>()(base, e) && std::less<const PatternElement*>()(e, base + NPAT);
    };
    if (in(mp, mcpat))
        return (int)(mp - mcpat);
    if (in(mp, tapcm))
        return NPAT + (int)(mp - tapcm);
    return -1;
}

struct Seen {
    Line* line;
    int off;
    const PatternElement* elem;
    unsigned stamp;
};
Seen* seen;
unsigned seen_cap, seen_used, stamp;
constexpr unsigned SEEN_MAX = 1u << 18;

unsigned seen_hash(Line* lp, int off, const PatternElement* elem)
{
    std::size_t h = (std::size_t)lp * 0x9E3779B97F4A7C15ull;
    h ^= (std::size_t)(unsigned)off * 0xC2B2AE3D27D4EB4Full + (std::size_t)elem * 0x165667B19E3779F9ull;
    h ^= h >> 29;
    return (unsigned)h;
}

bool seen_has(Line* lp, int off, const PatternElement* elem)
{
    if (!seen)
        return false;
    for (unsigned i = seen_hash(lp, off, elem) & (seen_cap - 1);; i = (i + 1) & (seen_cap - 1)) {
        const Seen& s = seen[i];
        if (s.stamp != stamp)
            return false;
        if (s.line == lp && s.off == off && s.elem == elem)
            return true;
    }
}

void seen_add(Line* lp, int off, const PatternElement* elem)
{
    if (seen_used * 2 >= seen_cap) {
        if (seen_cap >= SEEN_MAX)
            return; // stop remembering; matching is merely slower
        unsigned ncap = seen_cap ? seen_cap * 2 : 1024;
        Seen* nseen = (Seen*)room(sizeof(Seen) * ncap);
        if (!nseen)
            return;
        std::memset((void*)nseen, 0, sizeof(Seen) * ncap);
        Seen* old = seen;
        unsigned ocap = seen_cap;
        seen = nseen;
        seen_cap = ncap;
        seen_used = 0;
        for (unsigned i = 0; i < ocap; ++i)
            if (old[i].stamp == stamp)
                seen_add(old[i].line, old[i].off, old[i].elem);
        rfree(old);
    }
    unsigned i = seen_hash(lp, off, elem) & (seen_cap - 1);
    while (seen[i].stamp == stamp)
        i = (i + 1) & (seen_cap - 1);
    seen[i] = Seen{lp, off, elem, stamp};
    ++seen_used;
}

void seen_free()
{
    rfree(seen);
    seen = nullptr;
    seen_cap = seen_used = 0;
}

bool failed_at(const PatternElement* mp, Line* lp, int off)
{
    int k = slot(mp);
    if (k >= 0 && fails[k].line == lp && off >= fails[k].lo && off <= fails[k].hi)
        return true;
    return closures >= 2 && seen_has(lp, off, mp);
}

void fail_at(const PatternElement* mp, Line* lp, int off)
{
    int k = slot(mp);
    if (k >= 0) {
        dirty(k);
        Fails& f = fails[k];
        if (f.line == lp && off == f.lo - 1)
            f.lo = off;
        else if (f.line == lp && off == f.hi + 1)
            f.hi = off;
        else if (!(f.line == lp && off >= f.lo && off <= f.hi))
            f = Fails{lp, off, off};
    }
    if (closures >= 2)
        seen_add(lp, off, mp);
}
} // namespace

void amatch_reset()
{
    for (int i = dirty_lo; i <= dirty_hi; ++i) {
        runs[i].line = nullptr;
        fails[i].line = nullptr;
    }
    dirty_lo = 2 * NPAT;
    dirty_hi = -1;
    seen_used = 0;
    if (++stamp == 0) { // wrapped: old entries could look current
        if (seen)
            std::memset((void*)seen, 0, sizeof(Seen) * seen_cap);
        stamp = 1;
    }
}

// Whether the character that ends at off is a word character: in UTF-8
// mode all of it, marks included, not just its last byte.
static bool wordbefore(Line* lp, int off)
{
    if (off <= 0)
        return false;
    if (utf8 && (unsigned char)lp->text[off - 1] >= 0x80)
        return wordat(lp, u8_prev(lp->text, lp->used, off));
    return wordat(lp, off - 1);
}

// The same for the character that starts at off. A mark there belongs to
// the character before, so the word goes on (or not) through it.
static bool wordafter(Line* lp, int off)
{
    if (utf8 && off > 0 && off < lp->used && (unsigned char)lp->text[off] >= 0x80) {
        int len;
        int cp = u8_decode(lp->text + off, lp->used - off, &len);
        if (cp >= 0 && u8_joins(cp))
            return wordbefore(lp, off);
    }
    return wordat(lp, off);
}

static bool match_list(PatternElement* mp, int dir, Line** lp, int* off);

// After a closure has taken its steps up to (l, o): whether the elements
// after it match from there, moving (*lp, *off) to the end when they do.
// A failure is recorded so that a later try from the same place is skipped.
static bool rest_matches(PatternElement* mp, int dir, Line* l, int o, Line** lp, int* off)
{
    const PatternElement* rest = mp + 1;
    if (failed_at(rest, l, o))
        return false;
    Line* rl = l;
    int ro = o;
    if (match_list(mp + 1, dir, &rl, &ro)) {
        *lp = rl;
        *off = ro;
        return true;
    }
    fail_at(rest, l, o);
    return false;
}

// A closure over UTF-8 text: each step takes a whole character, and
// backing off gives one back. The run cache counts bytes as steps, so it
// is left out here; the failure records hold positions and still apply.
// On success matchlen has grown by all the closure and the rest matched.
static bool closure_utf8(PatternElement* mp, int dir, Line** lp, int* off)
{
    int type = mp->type;
    int most = (type & PE_OPTIONAL) ? 1 : INT_MAX;
    int least = (type & PE_PLUS) ? 1 : 0;
    int count = 0;
    Line* l = *lp;
    int o = *off;
    int saved = matchlen;
    while (count < most) {
        Line* nl = l;
        int no = o;
        int bytes;
        if (!mceq(nextcode(&nl, &no, dir, &bytes), mp))
            break;
        l = nl;
        o = no;
        matchlen += bytes;
        ++count;
    }
    if (count < least) {
        matchlen = saved;
        return false;
    }
    for (;;) {
        if (rest_matches(mp, dir, l, o, lp, off))
            return true;
        if (count == least)
            break;
        --count;
        int bytes;
        nextcode(&l, &o, 1 - dir, &bytes); // one matched character back
        matchlen -= bytes;
    }
    matchlen = saved;
    return false;
}

// Recursion happens only at closures, so its depth is bounded by the
// number of closure elements, never by the length of the text.
static bool match_list(PatternElement* mp, int dir, Line** lp, int* off)
{
    Line* l = *lp;
    int o = *off;
    int saved = matchlen;
    Line* hp = curbp->header;
    for (;; ++mp) {
        int type = mp->type;
        if (type == PE_END) {
            *lp = l;
            *off = o;
            return true;
        }
        if ((type & PE_CLOSURE) && utf8) {
            Line* rl = l;
            int ro = o;
            if (closure_utf8(mp, dir, &rl, &ro)) {
                *lp = rl;
                *off = ro;
                return true;
            }
            break;
        }
        if (type & PE_CLOSURE) {
            int most = (type & PE_OPTIONAL) ? 1 : INT_MAX;
            int least = (type & PE_PLUS) ? 1 : 0;
            int count = 0;
            int k = most > 1 ? slot(mp) : -1;
            Run* run = k >= 0 ? &runs[k] : nullptr;
            if (run && run->line == l && (dir == FORWARD ? o >= run->from && o <= run->end : o <= run->from && o >= run->end)) {
                count = dir == FORWARD ? run->end - o : o - run->end;
                o = run->end;
            } else {
                Line* startl = l;
                int starto = o;
                while (count < most) {
                    if (run && run->line == l && o == run->from) {
                        // Walked into a run already measured: it ends there too.
                        count += dir == FORWARD ? run->end - o : o - run->end;
                        o = run->end;
                        break;
                    }
                    Line* nl = l;
                    int no = o;
                    if (!mceq(nextch(&nl, &no, dir), mp))
                        break;
                    l = nl;
                    o = no;
                    ++count;
                }
                if (run && l == startl) {
                    *run = Run{l, starto, o};
                    dirty(k);
                }
            }
            if (count < least)
                break;
            matchlen += count;
            const PatternElement* rest = mp + 1;
            for (;;) {
                int fk = slot(rest);
                if (fk >= 0 && fails[fk].line == l && o >= fails[fk].lo && o <= fails[fk].hi) {
                    // Skip the whole stretch known to fail.
                    int steps = dir == FORWARD ? o - fails[fk].lo + 1 : fails[fk].hi - o + 1;
                    if (count - steps < least)
                        break;
                    count -= steps;
                    matchlen -= steps;
                    if (dir == FORWARD) {
                        o = fails[fk].lo;
                    } else {
                        o = fails[fk].hi;
                    }
                    nextch(&l, &o, 1 - dir); // the last step may cross a line end
                    continue;
                }
                if (rest_matches(mp, dir, l, o, lp, off))
                    return true;
                if (count == least)
                    break;
                --count;
                --matchlen;
                nextch(&l, &o, 1 - dir); // one matched character back
            }
            break;
        }
        bool ok = true;
        switch (type) {
        case PE_GROUPOPEN:
            groups[mp->group].line = l;
            groups[mp->group].off = o;
            groups[mp->group].open_len = dir == FORWARD ? -matchlen : matchlen;
            break;
        case PE_GROUPCLOSE:
            groups[mp->group].close_len = dir == FORWARD ? matchlen : -matchlen;
            break;
        case PE_LINESTART: ok = l != hp && o == 0; break;
        case PE_LINEEND: ok = l != hp && o == l->used; break;
        case PE_WORDSTART: ok = wordafter(l, o) && !wordbefore(l, o); break;
        case PE_WORDEND: ok = !wordafter(l, o) && wordbefore(l, o); break;
        case PE_STRING: {
            int len = liteq(&l, &o, dir, mp->text);
            ok = len > 0;
            matchlen += len;
            break;
        }
        default:
            if (utf8) {
                int bytes;
                ok = mceq(nextcode(&l, &o, dir, &bytes), mp);
                if (ok)
                    matchlen += bytes;
                break;
            }
            ok = mceq(nextch(&l, &o, dir), mp);
            if (ok)
                ++matchlen;
            break;
        }
        if (!ok)
            break;
    }
    matchlen = saved;
    return false;
}

static bool scanning;

void amatch_scan(bool open)
{
    scanning = open;
    amatch_reset();
}

// UTF-8 mode: whether off lies within a valid multi-byte sequence. The
// scanner steps by bytes; a whole pattern tried from there would take half
// a character. (The rest of a list after a literal found by the fast
// search starts where that literal ended, which may rightly be inside a
// character while an incremental search has typed only part of one.)
static bool inside_char(const Line* lp, int off)
{
    if (off <= 0 || off >= lp->used || (lp->text[off] & 0xc0) != 0x80)
        return false;
    int lead = off;
    while (lead > 0 && off - lead < 3 && (lp->text[lead] & 0xc0) == 0x80)
        --lead;
    int len;
    return u8_decode(lp->text + lead, lp->used - lead, &len) >= 0 && lead + len > off;
}

int amatch(PatternElement* list, int dir, Line** lp, int* off)
{
    if (utf8 && (list == mcpat || list == tapcm) && inside_char(*lp, *off))
        return FALSE;
    if (!scanning)
        amatch_reset();
    return match_list(list, dir, lp, off) ? TRUE : FALSE;
}

int savegroups()
{
    for (int g = 1; g <= group_count && g < NGROUPS; ++g) {
        long len = (long)groups[g].open_len + groups[g].close_len;
        if (len < 0 || !groups[g].line)
            len = 0;
        if (savetext(g, groups[g].line, groups[g].off, len) != TRUE)
            return ABORT;
    }
    return TRUE;
}
