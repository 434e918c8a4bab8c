/*
 * Gives the macro language its variables. User variables, written with %, live in a chain of
 * tables searched from uv_head outwards; environment variables, written with $, are rows of envars
 * whose getters and setters work directly on the editor's state. A command turns a name into a
 * VarDesc with findvar, then stores through it with svar or shows it with varvalue, while gtusr
 * and gtenv read by bare name, without the prefix. Values pass as text both ways, and several
 * getters build theirs in the shared scratch buffer, so a result must be copied before another
 * getter runs. varinit has to run first: until then the chain is empty and no user variable can be
 * found or created.
 */
#include "macro/vars.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "display/display.h"
#include "display/input.h"
#include "display/keyseq.h"
#include "display/mlwrite.h"
#include "display/screen.h"
#include "display/tcap.h"
#include "display/term.h"
#include "display/window.h"
#include "edit/abbrev.h"
#include "edit/entry.h"
#include "edit/modes.h"
#include "edit/motion.h"
#include "edit/region.h"
#include "edit/word.h"
#include "file/filecmd.h"
#include "file/fileio.h"
#include "file/recovery_copy.h"
#include "macro/cmdline.h"
#include "macro/eval.h"
#include "macro/exec.h"
#include "search/regex.h"
#include "search/replace.h"
#include "search/search.h"
#include "text/alloc.h"
#include "text/buffer.h"
#include "text/chartab.h"
#include "text/flags.h"
#include "text/kill.h"
#include "text/line.h"
#include "text/undo.h"
#include "text/upcall.h"
#include "text/utf8.h"

static void uv_init(VarTable* tp);
static void setwlist(const char* text);
static void getwlist(char* out);

VarTable* uv_head;
VarTable* uv_global;

// Settings that only the macro language keeps.
static int flickcode;
static int hscrollbar;
static int vscrollbar;
static int mouse_move;
static int deskcolor;
static long envram;
static int saveflag;
static char palstr[49];

// Slots in the global table, which does not grow: once they are taken, findvar reports a new name
// as not found.
constexpr int NGLOBALS = 512;
constexpr int VALSIZE = NSTRING; // texts kept in fixed fields: 127 characters

// --- user variable tables ---------------------------------------------------

VarTable* uv_alloc(int size, Buffer* owner)
{
    // The slots follow the header in the same block, so one rfree releases the table. uv_init then
    // marks them free, because the searches rely on an empty name and a null value in an unused
    // slot.
    auto* tp = (VarTable*)room(sizeof(VarTable) + (std::size_t)size * sizeof(UserVar));
    if (!tp)
        return nullptr;
    tp->next = nullptr;
    tp->size = size;
    tp->owner = owner;
    uv_init(tp);
    return tp;
}

static void uv_init(VarTable* tp)
{
    for (int i = 0; i < tp->size; ++i) {
        tp->slots[i].name[0] = 0;
        tp->slots[i].value = nullptr;
    }
}

// Frees the values but leaves the names, so the table is fit only for release afterwards; varclean
// does that next.
static void uv_clean(VarTable* tp)
{
    for (int i = 0; i < tp->size; ++i) {
        rfree(tp->slots[i].value);
        tp->slots[i].value = nullptr;
    }
}

void varinit()
{
    flickcode = hscrollbar = vscrollbar = TRUE;
    want_mouse = want_altscreen = TRUE; // the driver's wishes, asked for at the next open
    esctime = 500;
    mouse_move = 1;
    deskcolor = 0;
    envram = 0;
    saveflag = 0;
    palstr[0] = 0;
    // On a second call the old chain goes first, with the values it owns. The new global table is
    // also the innermost one until a run puts its own in front. If the allocation fails both
    // pointers are null, which the searches treat as an empty chain.
    if (uv_head)
        varclean(uv_head);
    uv_global = uv_head = uv_alloc(NGLOBALS, nullptr);
}

// Frees tp and the tables outwards from it, up to the null link. To drop just one table, the
// caller must unlink it from the rest first. uv_head and uv_global are cleared when their table
// goes, so neither is left pointing at freed memory.
void varclean(VarTable* tp)
{
    while (tp) {
        VarTable* next = tp->next;
        uv_clean(tp);
        if (tp == uv_global)
            uv_global = nullptr;
        if (tp == uv_head)
            uv_head = nullptr;
        rfree(tp);
        tp = next;
    }
}

const char* gtusr(const char* name)
{
    // The name is cut to NVSIZE characters just as findvar cuts it when storing, so an overlong
    // name still reads the variable it set. The innermost match wins: a local hides a global of
    // the same name, even while the local has no value and reads as errorm.
    char vname[NVSIZE + 1];
    bytecopy(vname, name, NVSIZE);
    for (VarTable* tp = uv_head; tp; tp = tp->next)
        for (int i = 0; i < tp->size && tp->slots[i].name[0]; ++i)
            if (std::strcmp(tp->slots[i].name, vname) == 0)
                return tp->slots[i].value ? tp->slots[i].value : errorm;
    return errorm;
}

// --- environment variables ----------------------------------------------------

namespace {

char scratch[VALSIZE]; // a getter's result when it is built

const char* truth(int v) { return ltos(v ? TRUE : FALSE); }
const char* number(long v) { return long_asc(v); }
int num(const char* v) { return asc_int(v); }
int flag(const char* v) { return stol(v) ? TRUE : FALSE; }

// A setting computed from a number wider than int, brought back into range.
int clamped(long long v) { return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : (int)v; }
int clamped_to(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Far beyond any terminal, and far from overflowing when offsets are added.
constexpr int MAXPOS = 1 << 20;

const char* keyname(int code)
{
    cmdstr(code, scratch);
    return scratch;
}

// Copies a text into a fixed field, leaving room for the terminator and stopping at VALSIZE - 1
// even when the field is larger. A field of 80 bytes takes at most 79 characters, one of 500 takes
// 127.
int setstr(char* field, int size, const char* v)
{
    bytecopy(field, v, (size < VALSIZE ? size : VALSIZE) - 1);
    return TRUE;
}

// The character at the point as a signed byte; a line end reads as 13.
const char* get_curchar()
{
    Line* lp = curwp->point_line;
    if (curwp->point_off >= lp->used)
        return number(13);
    return number(charcode(lp->text + curwp->point_off, lp->used - curwp->point_off));
}

int set_curchar(const char* v)
{
    // Replaces the character at the point: the old one is deleted, the new one inserted, and the
    // point moved back onto it. If the deletion fails nothing is inserted; if the insertion fails
    // the deletion stands.
    int c = num(v);
    int s = ldelete(charspan(curwp->point_line, curwp->point_off, 1), FALSE);
    if (s != TRUE)
        return s;
    char seq[5];
    // Surrogates and numbers past 0x10ffff have no UTF-8 form, so they fall to the byte branch, as
    // does everything when UTF-8 is off. There 321 is cut to 321 & 0xff = 65, while in UTF-8 mode
    // it is inserted as the two bytes C5 81. The longest sequence is four bytes, hence seq[5] with
    // the terminator.
    if (utf8 && c > 127 && c <= 0x10ffff && (c < 0xd800 || c > 0xdfff)) {
        seq[u8_encode(c, seq)] = 0;
        s = linstr(seq);
    } else {
        // 13 splits the line instead of inserting a byte, matching get_curchar, which reads a line
        // end as 13.
        s = (c == 13) ? lnewline() : linsert(1, c & 0xff);
    }
    if (s != TRUE)
        return s;
    return backchar(FALSE, 1);
}

const char* get_region()
{
    Region r;
    if (getregion(&r) != TRUE)
        return errorm;
    if (r.size <= VALSIZE - 1)
        return regtostr(scratch, &r);
    // Cut to fit, but never inside a character in UTF-8 mode.
    char wide[VALSIZE + 4];
    // Up to three bytes past the limit are fetched so that u8_cut can see the whole of a character
    // that straddles it. With a limit of 127, a three-byte character at offsets 126 to 128 does
    // not fit, so the cut moves back to 126. Only the local copy of the region is shortened.
    long whole = r.size;
    r.size = whole < VALSIZE + 3 ? whole : VALSIZE + 3;
    regtostr(wide, &r);
    int keep = VALSIZE - 1;
    if (utf8)
        keep = u8_cut(wide, (int)r.size, keep);
    wide[keep] = 0;
    return bytecopy(scratch, wide, VALSIZE - 1);
}

int set_deskcolor(const char* v)
{
    char up[VALSIZE];
    bytecopy(up, v, VALSIZE - 1);
    mkupper(up);
    // The name is looked up in capitals, so case does not matter. An unknown color changes nothing
    // and still counts as success.
    int c = lookup_color(up);
    if (c >= 0) {
        deskcolor = c;
        refresh_screen(first_screen);
    }
    return TRUE;
}

int set_wline(const char* v) { return resize(TRUE, num(v)); }

const char* get_time()
{
    std::time_t now = std::time(nullptr);
    bytecopy(scratch, std::ctime(&now), VALSIZE - 1);
    // ctime ends its text with a newline, which would otherwise become part of the value.
    if (char* nl = std::strchr(scratch, '\n'))
        *nl = 0;
    return scratch;
}

const char* get_wchars()
{
    // Has its own buffer because the list can hold 255 different bytes and a terminator, more than
    // scratch has room for.
    static char list[257];
    getwlist(list);
    return list;
}

int set_undoflag(const char* v)
{
    int t = flag(v);
    // undo_dump runs only on a real change and before the flag switches; setting the current value
    // again leaves the undo records alone. Both sides are reduced to TRUE or FALSE first, so
    // another nonzero value does not look like a change.
    if (t != (undoflag ? TRUE : FALSE))
        undo_dump();
    undoflag = t;
    return TRUE;
}

// Settings beyond these only make one redraw take seconds: a tab stop
// wider than any screen, a first column past the longest line there can
// be, a fence flash of thousands of redraws.
constexpr int MAXTAB = 1000;
constexpr int MAXFCOL = 1000000;
constexpr int MAXPAUSE = 100;

// One row per variable, ascending by name: what reading gives, what
// setting does (no setter: read-only).
#define TRUTHVAR(name, var) {name, [] { return truth(var); }, [](const char* v) { var = flag(v); return TRUE; }}
#define NUMVAR(name, var) {name, [] { return number(var); }, [](const char* v) { var = num(v); return TRUE; }}
// A number kept inside lo..hi, where arithmetic on it cannot overflow.
#define RANGEVAR(name, var, lo, hi) \
    {name, [] { return number(var); }, [](const char* v) { var = clamped_to(num(v), lo, hi); return TRUE; }}
#define HOOKVAR(name, hook) {name, [] { return upcall.hook_name(hook); }, [](const char* v) { return upcall.set_hook(hook, v); }}
// The field must be a true array, since its size is taken with sizeof: a pointer would give the
// pointer's own size and cut the text to a few characters.
#define STRVAR(name, field) {name, [] { return (const char*)field; }, [](const char* v) { return setstr(field, sizeof field, v); }}

} // namespace

// A VarDesc for an environment variable holds a row number of this table, and a setter's result
// becomes the result of svar. The earlier extern declaration in vars.h keeps the table visible to
// other files, which constexpr alone would not. Being constexpr also lets the order of the names
// be checked during the build.
constexpr EnvVar envars[] = {
    TRUTHVAR("abbell", ab_bell),
    TRUTHVAR("abcap", ab_cap),
    TRUTHVAR("abquick", ab_quick),
    RANGEVAR("acount", gacount, 0, INT_MAX), // counted down per key: no overflow below
    {"altscreen", [] { return truth(want_altscreen); },
     [](const char* v) {
         int on = flag(v);
         // Setting the current value again does nothing, which spares a switch and a full redraw.
         if (on != want_altscreen) {
             term.set_mode(TMODE_ALTSCREEN, on);
             sgarbf = TRUE; // the other screen shows what it held
         }
         return TRUE;
     }},
    RANGEVAR("asave", gasave, 0, INT_MAX),
    HOOKVAR("bufhook", HOOK_BUFFER_ENTER),
    {"cbflags", [] { return number(curbp->flags); },
     [](const char* v) {
         // Just these two bits are taken from the number and the others keep their state: writing
         // 0 clears both and disturbs nothing else.
         constexpr unsigned taken = BUF_INVISIBLE | BUF_CHANGED;
         unsigned n = (unsigned)num(v);
         curbp->flags = (unsigned char)((curbp->flags & ~taken) | (n & taken));
         if (n & BUF_CHANGED)
             lchange(WIN_MODE);
         return TRUE;
     }},
    {"cbufname", [] { return (const char*)curbp->name; },
     [](const char* v) {
         bytecopy(curbp->name, v, NBUFN - 1);
         curwp->flags |= WIN_MODE;
         return TRUE;
     }},
    {"cfname", [] { return (const char*)curbp->file_name; },
     [](const char* v) {
         if (restflag) // saving would then write wherever it names
             return resterr();
         bytecopy(curbp->file_name, v, NFILEN - 1);
         curwp->flags |= WIN_MODE;
         return TRUE;
     }},
    HOOKVAR("cmdhook", HOOK_COMMAND),
    {"cmode", [] { return number(curbp->modes); },
     [](const char* v) {
         curbp->modes = (unsigned)num(v);
         curwp->flags |= WIN_MODE;
         return TRUE;
     }},
    {"curchar", get_curchar, set_curchar},
    {"curcol", [] { return number(getccol(FALSE)); }, [](const char* v) { return setccol(num(v)); }},
    {"curline", [] { return number(getlinenum(curbp, curwp->point_line)); },
     [](const char* v) { return gotoline(TRUE, num(v)); }},
    {"curwidth", [] { return number(term.cols); }, [](const char* v) { return newwidth(TRUE, num(v)); }},
    {"curwind", [] { return number(getcwnum()); }, [](const char* v) { return nextwind(TRUE, num(v)); }},
    {"cwline", [] { return number(getwpos()); },
     [](const char* v) { return forwline(TRUE, clamped((long long)num(v) - getwpos())); }},
    TRUTHVAR("debug", macbug),
    {"deskcolor", [] { return cname[deskcolor & 15]; }, set_deskcolor},
    TRUTHVAR("diagflag", diagflag),
    TRUTHVAR("discmd", discmd),
    TRUTHVAR("disinp", disinp),
    {"disphigh", [] { return truth(disphigh); },
     [](const char* v) {
         int t = flag(v);
         if (t != (disphigh ? TRUE : FALSE))
             upwind();
         disphigh = t;
         return TRUE;
     }},
    TRUTHVAR("dispundo", dispundo),
    RANGEVAR("esctime", esctime, 1, 1000),
    HOOKVAR("exbhook", HOOK_BUFFER_LEAVE),
    HOOKVAR("exithook", HOOK_EXIT),
    {"fcol", [] { return number(curwp->first_col); },
     [](const char* v) {
         int n = num(v);
         curwp->first_col = n < 0 ? 0 : n > MAXFCOL ? MAXFCOL : n;
         curwp->flags |= WIN_HARD | WIN_MODE;
         return TRUE;
     }},
    NUMVAR("fillcol", fillcol),
    TRUTHVAR("flicker", flickcode),
    STRVAR("fmtlead", fmtlead),
    NUMVAR("gflags", gflags),
    {"gmode", [] { return number(gmode); },
     [](const char* v) {
         gmode = (unsigned)num(v);
         return TRUE;
     }},
    {"hardtab", [] { return number(tabsize); },
     [](const char* v) {
         // A negative width is ignored yet reported as success; 2000 is stored as 1000.
         int n = num(v);
         if (n >= 0) {
             tabsize = n > MAXTAB ? MAXTAB : n;
             upwind();
         }
         return TRUE;
     }},
    {"hilight", [] { return number(hilite); },
     [](const char* v) {
         int n = num(v);
         // 16 is kept as it is, while 17 and above read back as 255.
         hilite = n > 16 ? 255 : n;
         return TRUE;
     }},
    {"hjump", [] { return number(hjump); },
     [](const char* v) {
         int n = num(v);
         // The upper limit is applied before the lower one, so the jump is at least 1 even on a
         // terminal one column wide. With 80 columns, 200 becomes 79 and 0 becomes 1.
         if (n > term.cols - 1)
             n = term.cols - 1;
         hjump = n < 1 ? 1 : n;
         return TRUE;
     }},
    TRUTHVAR("hscrlbar", hscrollbar),
    {"hscroll", [] { return truth(hscroll); },
     [](const char* v) {
         hscroll = flag(v);
         lbound = 0;
         return TRUE;
     }},
    {"isterm", [] { return keyname(isterm); },
     [](const char* v) {
         isterm = stock(v);
         return TRUE;
     }},
    {"kill", getkill, nullptr},
    {"language", [] { return "english"; }, nullptr},
    NUMVAR("lastkey", lastkey),
    STRVAR("lastmesg", lastmesg),
    {"line", [] { return (const char*)getctext(scratch); }, [](const char* v) { return putctext(v); }},
    STRVAR("lterm", lterm),
    {"lwidth", [] { return number(curwp->point_line->used); }, nullptr},
    {"match", [] { return patmatch ? (const char*)patmatch : ""; }, nullptr},
    {"mmove", [] { return number(mouse_move); },
     [](const char* v) {
         int n = num(v);
         mouse_move = n < 0 ? 0 : n > 2 ? 2 : n;
         return TRUE;
     }},
    {"modeflag", [] { return truth(modeflag); },
     [](const char* v) {
         modeflag = flag(v);
         upwind();
         return TRUE;
     }},
    {"msflag", [] { return truth(want_mouse); },
     [](const char* v) {
         term.set_mode(TMODE_MOUSE, flag(v)); // at once: the terminal's own selection comes back
         return TRUE;
     }},
    TRUTHVAR("newscreen", newscreenflag),
    {"numwind", [] { return number(gettwnum()); }, nullptr},
    {"orgcol", [] { return number(term.col_origin); }, [](const char* v) { return new_col_org(TRUE, num(v)); }},
    {"orgrow", [] { return number(term.row_origin); }, [](const char* v) { return new_row_org(TRUE, num(v)); }},
    {"os", [] { return (const char*)os; }, nullptr},
    NUMVAR("overlap", overlap),
    {"pagelen", [] { return number(term.rows + 1); }, [](const char* v) { return newsize(TRUE, num(v)); }},
    {"palette", [] { return (const char*)palstr; },
     [](const char* v) {
         bytecopy(palstr, v, sizeof palstr - 1);
         // spal works on a copy, so palstr still reads back as it was set even if spal changes its
         // argument.
         char copy[sizeof palstr];
         std::memcpy(copy, palstr, sizeof copy);
         spal(copy);
         return TRUE;
     }},
    STRVAR("paralead", paralead),
    {"pending", [] { return truth(term.typahead && term.typahead()); }, nullptr},
    TRUTHVAR("popflag", popflag),
    TRUTHVAR("popwait", popwait),
    {"posflag", [] { return truth(posflag); },
     [](const char* v) {
         posflag = flag(v);
         upmode();
         return TRUE;
     }},
    {"progname", [] { return "Pellinorax"; }, nullptr},
    {"ram", [] { return number(envram / 1024); }, nullptr},
    HOOKVAR("readhook", HOOK_READ),
    TRUTHVAR("recover", recoverflag),
    {"region", get_region, nullptr},
    {"replace", [] { return (const char*)rpat; },
     [](const char* v) {
         setstr(rpat, sizeof rpat, v);
         rmcclear();
         return TRUE;
     }},
    STRVAR("rval", rval),
    {"scrname", [] { return (const char*)first_screen->name; },
     [](const char* v) {
         // Setting the name switches to the screen so called; it does not rename the current one.
         // An unknown name is ignored and still gives TRUE.
         if (Screen* sp = lookup_screen(v))
             select_screen(sp, FALSE);
         return TRUE;
     }},
    {"search", [] { return (const char*)pat; },
     [](const char* v) {
         // The pattern has to be stored first: setjtable takes no argument and works from the
         // pattern in place.
         setstr(pat, sizeof pat, v);
         setjtable();
         mcclear();
         return TRUE;
     }},
    {"searchpnt", [] { return number(searchtype); },
     [](const char* v) {
         int n = num(v);
         // A number out of range falls back to 0 rather than to the nearest limit, so 5 is stored
         // as 0, not 2.
         searchtype = (n >= 0 && n <= 2) ? n : 0;
         return TRUE;
     }},
    {"seed", [] { return number(seed); },
     [](const char* v) {
         seed = absv(num(v));
         return TRUE;
     }},
    {"softtab", [] { return number(stabsize); },
     [](const char* v) {
         stabsize = num(v);
         upwind();
         return TRUE;
     }},
    // A request to the terminal; no terminal reports one back, so the
    // text stays empty.
    {"sres", [] { return ""; },
     [](const char* v) { return term.set_resolution ? term.set_resolution(v) : FALSE; }},
    TRUTHVAR("ssave", ssave),
    TRUTHVAR("sscroll", sscroll),
    TRUTHVAR("status", cmdstatus),
    {"sterm", [] { return keyname(sterm); },
     [](const char* v) {
         sterm = stock(v);
         return TRUE;
     }},
    {"target", [] { saveflag = lastflag; return number(curgoal); },
     [](const char* v) {
         // Reading the variable saved lastflag, and setting it puts that into thisflag. A macro
         // that reads the goal column, moves and sets it again thus passes on the flags of the
         // command before it. Without an earlier read, saveflag is the 0 from varinit.
         curgoal = num(v);
         thisflag = saveflag;
         return TRUE;
     }},
    {"time", get_time, nullptr},
    {"timeflag", [] { return truth(timeflag); },
     [](const char* v) {
         timeflag = flag(v);
         upmode();
         return TRUE;
     }},
    {"tpause", [] { return number(term.pause_count); },
     [](const char* v) {
         int n = num(v);
         term.pause_count = n < 0 ? 0 : n > MAXPAUSE ? MAXPAUSE : n;
         return TRUE;
     }},
    {"undoflag", [] { return truth(undoflag); }, set_undoflag},
    {"utf8", [] { return truth(utf8); },
     [](const char* v) {
         int t = flag(v);
         if (t != utf8) {
             // The mode must change before the tables are rebuilt, since they are built for the
             // mode in force. When the value is unchanged all of this is skipped.
             utf8_set(t);
             // Compiled patterns and fast-search tables hold bytes or
             // characters: made again for the new mode.
             mcforget();
             setjtable();
             sgarbf = TRUE; // every cell is drawn anew in the other mode
             upwind();
         }
         return TRUE;
     }},
    {"version", [] { return "4.00"; }, nullptr},
    TRUTHVAR("vscrlbar", vscrollbar),
    {"wchars", get_wchars,
     [](const char* v) {
         setwlist(v);
         return TRUE;
     }},
    {"wline", [] { return number(curwp->rows); }, set_wline},
    HOOKVAR("wraphook", HOOK_WRAP),
    HOOKVAR("writehook", HOOK_WRITE),
    RANGEVAR("xpos", xpos, -MAXPOS, MAXPOS),
    TRUTHVAR("yankflag", yankflag),
    RANGEVAR("ypos", ypos, -MAXPOS, MAXPOS),
};
const int nevars = sizeof envars / sizeof envars[0];

#undef TRUTHVAR
#undef NUMVAR
#undef RANGEVAR
#undef HOOKVAR
#undef STRVAR

// The count must be changed together with the table, so a row dropped or added by accident stops
// the build.
static_assert(sizeof envars / sizeof envars[0] == 96);
static constexpr bool envars_sorted()
{
    // Neighbours that are equal fail as well, so a duplicate name is caught along with a misplaced
    // one.
    for (std::size_t i = 1; i < sizeof envars / sizeof envars[0]; ++i)
        if (std::string_view(envars[i - 1].name) >= std::string_view(envars[i].name))
            return false;
    return true;
}
static_assert(envars_sorted(), "envars must stay sorted for the binary search");

// Binary search over up to 16 characters: names must be written exactly.
static int envindex(const char* name)
{
    // Both ends of the range are inclusive, and it is empty once lo passes hi. Looking for
    // "scrname" tries row (0 + 95) / 2 = 47, "match", then row (48 + 95) / 2 = 71, which is the
    // one.
    int lo = 0, hi = nevars - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = std::strncmp(name, envars[mid].name, NVSIZE);
        if (c == 0)
            return mid;
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return -1;
}

const char* gtenv(const char* name)
{
    int i = envindex(name);
    return i < 0 ? errorm : envars[i].get();
}

static void setwlist(const char* text)
{
    // An empty text switches the list off rather than leaving no word characters at all; the old
    // table stays but is not read while wlflag is FALSE.
    if (text[0] == 0) {
        wlflag = FALSE;
        return;
    }
    std::memset(wordlist, 0, sizeof wordlist);
    for (const char* p = text; *p; ++p)
        wordlist[(unsigned char)*p] = 1;
    wlflag = TRUE;
}

// The word characters; out holds 257 bytes.
static void getwlist(char* out)
{
    // Starts at 1 because a zero byte would end the text. The result comes in byte order with
    // duplicates merged: a list set as "cbab" reads back as "abc".
    char* p = out;
    if (wlflag)
        for (int c = 1; c < 256; ++c)
            if (wordlist[c])
                *p++ = (char)c;
    *p = 0;
}

// Fills the text with spaces up to width, in place, so the buffer needs at least width + 1 bytes.
// A longer text is left as it is.
void pad(char* text, int width)
{
    int len = (int)std::strlen(text);
    while (len < width)
        text[len++] = ' ';
    text[len] = 0;
}

// --- finding and setting --------------------------------------------------------

void findvar(const char* name, VarDesc* vd, int size, int scope)
{
    // Not found is the starting answer, so an early return needs no further work. Callers must
    // check for -1 before using the descriptor, because varvalue takes whatever is not TK_VAR as a
    // row of envars.
    vd->kind = -1;
    vd->index = 0;
    vd->table = nullptr;
    char indname[NSTRING];
    // Only an indirection goes round again, using up one more token of the command line each time.
    // If %p holds "%count", then "&ind %p" reads the token %p, gets its value "%count" and goes on
    // as if that had been written. The value may itself start with $ or be another &ind.
    for (;;) {
        if (name[0] == '$') {
            int i = envindex(name + 1);
            if (i >= 0) {
                vd->kind = TK_ENV;
                vd->index = i;
            }
            return;
        }
        if (name[0] == '&' && std::strncmp(name + 1, "ind", 3) == 0) {
            // Indirection: the variable's name is the value of the next
            // argument; a name typed at a prompt has no line to take it from.
            if (!clexec || !execstr)
                return;
            int n = size < (int)sizeof indname ? size : (int)sizeof indname;
            execstr = token(execstr, indname, n);
            const char* v = getval(indname);
            if (!v)
                return;
            bytecopy(indname, v, sizeof indname - 1);
            name = indname;
            continue;
        }
        break;
    }
    if (name[0] != '%' || name[1] == 0)
        return;

    char vname[NVSIZE + 1];
    bytecopy(vname, name + 1, NVSIZE);
    for (VarTable* tp = uv_head; tp; tp = tp->next) {
        // Free slots need no test here: their name is empty and vname is not. With scope 2 the
        // search also starts at the innermost table, so a local of that name is found before a
        // global one.
        for (int i = 0; i < tp->size; ++i) {
            if (std::strcmp(tp->slots[i].name, vname) == 0) {
                vd->kind = TK_VAR;
                vd->index = i;
                vd->table = tp;
                return;
            }
        }
        // Scope 1 stops after the innermost table, so a local can be created although an outer
        // table has the same name.
        if (scope == 1)
            break;
    }
    if (scope == 0)
        return;
    VarTable* tp = scope == 1 ? uv_head : uv_global;
    if (!tp)
        return;
    // Takes the first free slot, which keeps the used ones together at the front as gtusr and
    // desvars expect. The name is claimed at once, before a value exists, and reads as errorm
    // until svar stores one. In a full table the kind stays -1.
    for (int i = 0; i < tp->size; ++i) {
        if (tp->slots[i].name[0] == 0) {
            std::strcpy(tp->slots[i].name, vname);
            tp->slots[i].value = nullptr;
            vd->kind = TK_VAR;
            vd->index = i;
            vd->table = tp;
            return;
        }
    }
}

int svar(VarDesc* vd, const char* value)
{
    if (vd->kind == TK_VAR) {
        UserVar& uv = vd->table->slots[vd->index];
        // The old text is freed before the new one is copied, so value must not point into the
        // variable's own text. If the copy fails the variable is left without a value.
        rfree(uv.value);
        uv.value = copystr(value);
        if (!uv.value)
            return FALSE;
        // The error text is stored like other values, but the result is FALSE so the command that
        // set it fails.
        return std::strcmp(value, errorm) == 0 ? FALSE : TRUE;
    }
    if (vd->kind == TK_ENV) {
        const EnvVar& ev = envars[vd->index];
        // Setting a read-only variable does nothing and counts as success.
        return ev.set ? ev.set(value) : TRUE;
    }
    return TRUE;
}

// The value a descriptor stands for, for display.
static const char* varvalue(const VarDesc& vd)
{
    if (vd.kind == TK_VAR) {
        const char* v = vd.table->slots[vd.index].value;
        return v ? v : errorm;
    }
    return envars[vd.index].get();
}

// --- commands --------------------------------------------------------------------

// The variable name of a variable command: from a command line the next
// token as written, else a reply to the prompt. The token is taken whole
// and the name cut by findvar, as reading a variable cuts it, so a long
// name sets the variable it reads.
static int varname(const char* prompt, char* var)
{
    // The token may fill NSTRING bytes, so var must be that large even though a name is later cut
    // much shorter.
    if (clexec) {
        execstr = token(execstr, var, NSTRING);
        return TRUE;
    }
    return mlreply(prompt, var, NVSIZE + 1);
}

static int novar(const char* var)
{
    mlwrite("%%No such variable as '%s'", var);
    return FALSE;
}

// Shows a trace of a setting while the debugger is on; FALSE when the user
// aborts there.
static int trace(const std::string& text)
{
    mlforce(text.c_str());
    // The screen is brought up to date before waiting, so the user sees the trace and the state it
    // describes. Any key but the abort key continues.
    update(TRUE);
    if (get_key() == abortc) {
        mlwrite("[Macro aborted]");
        return FALSE;
    }
    return TRUE;
}

int setvar(int f, int n)
{
    char var[NSTRING];
    int s = varname("Variable to set: ", var);
    if (s != TRUE)
        return s;
    VarDesc vd;
    // The name is resolved before the value is asked for, so an indirection takes its token from
    // the command line first. It also means that a new variable exists, without a value, even if
    // the value prompt is then aborted.
    findvar(var, &vd, NSTRING, 2);
    if (vd.kind == -1)
        return novar(var);

    char value[NSTRING];
    // A numeric argument is itself the value and no prompt appears. Otherwise an abort keeps the
    // old value, while another reply that is not TRUE, such as an empty one, sets an empty text.
    if (f == TRUE) {
        bytecopy(value, int_asc(n), NSTRING - 1);
    } else {
        s = mlreply("Value: ", value, NSTRING);
        if (s == ABORT)
            return s;
        if (s != TRUE)
            value[0] = 0;
    }
    s = svar(&vd, value);

    // The value is already stored here, so aborting at the trace does not undo it; it only makes
    // the command fail. %track is compared as written and is left out of the trace.
    if (macbug && std::strcmp(var, "%track") != 0)
        if (trace(std::string("(((") + var + " <- " + value + ")))") != TRUE)
            return FALSE;
    return s;
}

static int declare(int scope, const char* prompt, const char* tracehead)
{
    char var[NSTRING];
    int s = varname(prompt, var);
    if (s != TRUE)
        return s;
    VarDesc vd;
    findvar(var, &vd, NSTRING, scope);
    if (vd.kind == -1)
        return novar(var);
    // Declaring gives an empty text, also to a variable that already had a value. A local declared
    // while no run has its own table goes into the global one, as uv_head is then the same table.
    s = svar(&vd, "");
    if (macbug && trace(std::string(tracehead) + var + ")))") != TRUE)
        return FALSE;
    return s;
}

int global_var(int, int) { return declare(2, "Global variable to declare: ", "(((Globally declare "); }

int local_var(int, int) { return declare(1, "Local variable to declare: ", "(((Locally declare "); }

int dispvar(int, int)
{
    char var[NSTRING];
    int s = varname("Variable to display: ", var);
    if (s != TRUE)
        return s;
    VarDesc vd;
    // Scope 0 keeps a mistyped name from being created just by asking for it.
    findvar(var, &vd, NSTRING, 0);
    if (vd.kind == -1)
        return novar(var);
    std::string text = std::string(var) + " = " + varvalue(vd);
    mlforce(text.c_str());
    update(TRUE);
    return TRUE;
}

static int addvarline(Buffer* bp, char prefix, const char* name, const char* value)
{
    char head[NVSIZE + 16];
    head[0] = prefix;
    bytecopy(head + 1, name, NVSIZE);
    // Lines the values up at column 14: "$asave" gets eight spaces. A name that fills 14 or more
    // columns with its prefix is followed by its value directly.
    pad(head, 14);
    std::string line = std::string(head) + value;
    return addline(bp, line.c_str());
}

int desvars(int, int)
{
    Buffer* bp = bfind("Variable list", TRUE, BUF_INVISIBLE);
    if (!bp || bclear(bp) != TRUE) {
        mlwrite("Can not display variable list");
        return FALSE;
    }
    mlwrite("[Building variable list]");

    // Calls the getters one after another; this works with the shared scratch buffer because
    // addvarline copies each value into its line before the next getter runs. A failed line ends
    // the command with the list partly built and not shown.
    for (int i = 0; i < nevars; ++i)
        if (addvarline(bp, '$', envars[i].name, envars[i].get()) != TRUE)
            return FALSE;

    for (VarTable* tp = uv_head; tp; tp = tp->next) {
        if (addline(bp, "") != TRUE)
            return FALSE;
        std::string head = "----- ";
        if (tp == uv_global || !tp->owner) {
            head += "Global User Variables";
        } else {
            head += "Defined in ";
            head += tp->owner->name;
            if (tp->owner->params) {
                head += "(";
                for (ParamName* pp = tp->owner->params; pp; pp = pp->next) {
                    head += pp->name;
                    if (pp->next)
                        head += ", ";
                }
                head += ")";
            }
        }
        head += " -----";
        if (addline(bp, head.c_str()) != TRUE)
            return FALSE;
        // The first free slot ends the table, since slots are filled from the front. A name
        // without a value is listed with errorm, as gtusr would read it.
        for (int i = 0; i < tp->size && tp->slots[i].name[0]; ++i) {
            const char* v = tp->slots[i].value;
            if (addvarline(bp, '%', tp->slots[i].name, v ? v : errorm) != TRUE)
                return FALSE;
        }
    }

    wpopup(bp);
    mlerase();
    return TRUE;
}
