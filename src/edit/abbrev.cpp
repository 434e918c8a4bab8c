/*
 * Keeps a sorted linked list of abbreviations and swaps a typed word for its expansion. In ABBREV
 * mode ab_save gathers the word's bytes in ab_word, and ab_expand looks that word up, deletes it
 * from the buffer, inserts the expansion and starts a new word. The records belong to the list:
 * ab_insert allocates them, ab_delete and ab_clean free them, and the commands that change the
 * list go through these three.
 */
#include "edit/abbrev.h"

#include <cstdio>
#include <cstring>

#include "display/input.h"
#include "display/mlwrite.h"
#include "display/term.h"
#include "display/window.h"
#include "edit/modes.h"
#include "edit/word.h"
#include "text/alloc.h"
#include "text/buffer.h"
#include "text/flags.h"
#include "text/line.h"
#include "text/records.h"
#include "text/upcall.h"

Abbrev* ab_head = nullptr;
char ab_word[NABWORD];
char* ab_pos = ab_word;
char* ab_end = ab_word + NABWORD - 1;
int ab_bell = FALSE;
int ab_quick = FALSE;
int ab_cap = FALSE;

static void forget_word()
{
    ab_pos = ab_word;
    *ab_pos = 0;
}

void ab_init()
{
    ab_clean();
    forget_word();
    ab_bell = ab_quick = ab_cap = FALSE;
}

void ab_save(int c)
{
    if (!(curbp->modes & MDABBR))
        return;
    // The word is full at 127 bytes, because the last byte of ab_word is kept for the NUL. The
    // shift drops the oldest byte, so the new one lands at index 126 and the NUL at 127.
    if (ab_pos >= ab_end) {
        // Only the end of a long word can still be an abbreviation.
        std::memmove(ab_word, ab_word + 1, (std::size_t)(ab_end - ab_word - 1));
        --ab_pos;
    }
    *ab_pos++ = (char)c;
    *ab_pos = 0;
}

// True when the text just before the point is the word being typed; a
// count or a failed insertion can leave the two apart, and then nothing
// must be deleted.
static bool word_before_point()
{
    int len = (int)(ab_pos - ab_word);
    const Line* lp = curwp->point_line;
    int off = curwp->point_off;
    // An empty word never matches, and off >= len keeps the comparison from starting before the
    // line's text.
    return len > 0 && off >= len && lp != curbp->header &&
           std::memcmp(lp->text + off - len, ab_word, (std::size_t)len) == 0;
}

void ab_expand()
{
    if (!(curbp->modes & MDABBR) || (curbp->modes & MDVIEW))
        return;
    const char* value = ab_lookup(ab_word);
    if (value && word_before_point()) {
        // A negative count deletes backwards from the point: a three-byte word gives -3. The
        // expansion goes in only if this succeeded.
        if (ldelete(-(long)(ab_pos - ab_word), FALSE) == TRUE) {
            for (const char* p = value; *p; ++p) {
                // An expansion wraps exactly as if its blanks were typed.
                if (*p == ' ' && (curbp->modes & MDWRAP) && fillcol > 0 && getccol(FALSE) > fillcol)
                    upcall.run_hook(HOOK_WRAP);
                if (linsert(1, (unsigned char)*p) != TRUE)
                    break;
            }
            if (ab_bell)
                term.beep();
        }
    }
    // Also reached when nothing matched, so the next word starts empty. The early return above
    // leaves the word as it was.
    forget_word();
}

int ab_insert(const char* name, const char* value)
{
    // The name is copied too, since it may lie in the record that ab_delete frees below.
    char key[NABNAME + 1];
    bytecopy(key, name, NABNAME);

    // The value is copied before the old record goes: it may be that
    // record's own text. A failed allocation still loses the old one.
    std::size_t vlen = std::strlen(value);
    Abbrev* ap = (Abbrev*)room(sizeof(Abbrev) + vlen + 1);
    if (ap) {
        std::memcpy(ap->name, key, sizeof key);
        std::memcpy(ap->value, value, vlen + 1);
    }
    // Deleting before the walk keeps each name single and makes sure link can't point into a freed
    // record.
    ab_delete(key);
    if (!ap)
        return FALSE;

    Abbrev** link = &ab_head;
    // Stops at the first name not below key: bar goes in between abc and foo. With an empty list
    // or a largest key, link ends at the null pointer and the record becomes the last.
    while (*link && std::strcmp((*link)->name, key) < 0)
        link = &(*link)->next;
    ap->next = *link;
    *link = ap;
    return TRUE;
}

const char* ab_lookup(const char* name)
{
    for (Abbrev* ap = ab_head; ap; ap = ap->next) {
        int d = std::strcmp(ap->name, name);
        if (d == 0)
            return ap->value;
        // Names ascend, so once a larger one turns up the wanted one can't follow.
        if (d > 0)
            break;
    }
    return nullptr;
}

int ab_delete(const char* name)
{
    // link is the address of the pointer that leads to the record, so the head is unlinked like
    // any other record.
    for (Abbrev** link = &ab_head; *link; link = &(*link)->next)
        if (std::strcmp((*link)->name, name) == 0) {
            Abbrev* ap = *link;
            *link = ap->next;
            rfree(ap);
            return TRUE;
        }
    return FALSE;
}

int ab_clean()
{
    while (ab_head) {
        Abbrev* ap = ab_head;
        ab_head = ap->next;
        rfree(ap);
    }
    return TRUE;
}

int add_abbrev(int f, int n)
{
    char name[NABNAME + 1];
    int s = mlreply("Abbreviation to set: ", name, sizeof name);
    if (s != TRUE)
        return s;

    char value[NSTRING];
    // A numeric argument is itself the value: 12 gives the expansion "12" with no second prompt.
    if (f) {
        std::snprintf(value, sizeof value, "%d", n);
    } else {
        s = mlreply("Value: ", value, sizeof value);
        if (s == ABORT)
            return ABORT;
        // A reply that is neither TRUE nor ABORT means an empty value; expanding such an
        // abbreviation just deletes the word.
        if (s != TRUE)
            value[0] = 0;
    }
    return ab_insert(name, value);
}

int del_abbrev(int, int)
{
    char name[NABNAME + 1];
    int s = mlreply("Abbreviation to delete: ", name, sizeof name);
    if (s != TRUE)
        return s;
    return ab_delete(name);
}

int kill_abbrevs(int, int) { return ab_clean(); }

int desc_abbrevs(int, int)
{
    Buffer* lp = bfind("Abbreviation list", TRUE, BUF_INVISIBLE);
    if (!lp || bclear(lp) != TRUE) {
        mlwrite("Can not display abbreviation list");
        return FALSE;
    }
    mlwrite("[Building Abbreviation list]");

    constexpr int NAMEW = 20, VALUEW = 108, LINEW = NSTRING - 1;
    for (Abbrev* ap = ab_head; ap; ap = ap->next) {
        char line[LINEW + 1];
        int len = (int)std::strlen(ap->name);
        std::memcpy(line, ap->name, (std::size_t)len);
        // Values line up at column 20: btw gets 17 blanks, while a name of 20 bytes or more gets
        // none.
        while (len < NAMEW)
            line[len++] = ' ';
        for (int i = 0; i < VALUEW && ap->value[i] && len < LINEW; ++i)
            line[len++] = ap->value[i];
        line[len] = 0;
        if (addline(lp, line) != TRUE)
            return FALSE;
    }
    lp->flags &= ~BUF_CHANGED;
    wpopup(lp);
    mlerase();
    return TRUE;
}

int ins_abbrevs(int, int)
{
    if (curbp->modes & MDVIEW)
        return rdonly();
    int status = TRUE;
    bool added = false;
    for (Abbrev* ap = ab_head; ap && status == TRUE; ap = ap->next) {
        // Each abbreviation makes two lines, name then value, which is the pairing def_abbrevs
        // reads. If only the name went in, added still brings about the redraw.
        status = addline(curbp, ap->name);
        if (status == TRUE) {
            added = true;
            status = addline(curbp, ap->value);
        }
    }
    // The lines go in behind the windows' backs: they must be redrawn.
    if (added)
        lchange(WIN_HARD);
    return status;
}

// A line's text cut to the longest name, as a terminated string.
static void line_text(char* out, const Line* lp)
{
    int n = lp->used < NABNAME ? lp->used : NABNAME;
    std::memcpy(out, lp->text, (std::size_t)n);
    out[n] = 0;
}

int def_abbrevs(int, int)
{
    Buffer* dflt = getdefb();
    Buffer* bp = upcall.buffer_reply("Define Abbreviations in buffer", dflt ? dflt->name : mainbuf, TRUE);
    if (!bp)
        return ABORT;

    Line* hp = bp->header;
    // Lines are taken in pairs, and a last line without a partner is ignored: five lines define
    // two abbreviations. Names already in the list are replaced, the others stay.
    for (Line* lp = hp->next; lp != hp && lp->next != hp; lp = lp->next->next) {
        char name[NABNAME + 1], value[NABNAME + 1];
        line_text(name, lp);
        line_text(value, lp->next);
        if (ab_insert(name, value) != TRUE)
            return FALSE;
    }
    return TRUE;
}
