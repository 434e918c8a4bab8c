#include "edit/word.h"

#include <cstring>

#include "display/interrupt.h"
#include "display/mlwrite.h"
#include "edit/entry.h"
#include "edit/motion.h"
#include "edit/region.h"
#include "text/alloc.h"
#include "text/chartab.h"
#include "text/column.h"
#include "text/flags.h"
#include "text/kill.h"
#include "text/line.h"
#include "text/records.h"
#include "text/undo.h"
#include "text/utf8.h"

int fillcol;
unsigned char wordlist[256];
int wlflag;

void word_init()
{
    fillcol = 72;
    wlflag = FALSE;
}

bool isinword(int c)
{
    c &= 0xff;
    if (wlflag)
        return wordlist[c] != 0;
    return is_letter(c) || (c >= '0' && c <= '9') || c == '_';
}

bool wordat(const Line* lp, int off)
{
    if (off >= lp->used)
        return false;
    int c = lgetc(lp, off);
    if (utf8 && c >= 0x80) {
        int len;
        return u8_isalnum(u8_decode(lp->text + off, lp->used - off, &len));
    }
    return isinword(c);
}

bool inword() { return wordat(curwp->point_line, curwp->point_off); }

static int fwd() { return forwchar(FALSE, 1); }
static int bck() { return backchar(FALSE, 1); }

int forwword(int f, int n)
{
    if (n < 0)
        return backword(f, negcount(n));
    while (n--) {
        while (inword())
            if (fwd() == FALSE)
                return FALSE;
        while (!inword())
            if (fwd() == FALSE)
                return FALSE;
    }
    return TRUE;
}

int backword(int f, int n)
{
    if (n < 0)
        return forwword(f, negcount(n));
    if (bck() == FALSE)
        return FALSE;
    while (n--) {
        while (!inword())
            if (bck() == FALSE)
                return FALSE;
        while (inword())
            if (bck() == FALSE)
                return FALSE;
    }
    return fwd();
}

int endword(int f, int n)
{
    if (n < 0)
        return backword(f, negcount(n));
    while (n--) {
        while (!inword())
            if (fwd() == FALSE)
                return FALSE;
        while (inword())
            if (fwd() == FALSE)
                return FALSE;
    }
    return TRUE;
}

// Replaces the character at the point in place, recording it for undo.
static void replace_here(int c)
{
    Line* lp = curwp->point_line;
    char old = lp->text[curwp->point_off];
    undo_insert(OP_REPC, 1, &old);
    lp->text[curwp->point_off] = (char)c;
    col_changed(lp, curwp->point_off);
    lchange(WIN_HARD);
}

void replace_bytes(Line* lp, int off, const char* with, int len)
{
    // Each changed byte is recorded at its own offset for undo.
    int saved = curwp->point_off;
    Line* sline = curwp->point_line;
    curwp->point_line = lp;
    for (int k = 0; k < len; ++k) {
        if (with[k] == lp->text[off + k])
            continue;
        char old = lp->text[off + k];
        lp->text[off + k] = with[k];
        col_changed(lp, off + k);
        curwp->point_off = off + k;
        undo_insert(OP_REPC, 1, &old);
    }
    curwp->point_line = sline;
    curwp->point_off = saved;
}

bool recase_char(Line* lp, int off, bool up)
{
    char buf[4];
    int len;
    if (u8_decode(lp->text + off, lp->used - off, &len) < 0)
        return false;
    std::memcpy(buf, lp->text + off, (std::size_t)len);
    if (!(up ? u8_upper_at(buf, len) : u8_lower_at(buf, len)))
        return false;
    replace_bytes(lp, off, buf, len);
    lchange(WIN_HARD);
    return true;
}

enum CaseMode { CASE_UPPER, CASE_LOWER, CASE_CAP };

static int caseword(int n, CaseMode mode)
{
    if (curbp->modes & MDVIEW)
        return rdonly();
    if (n < 0)
        return FALSE;
    while (n--) {
        while (!inword())
            if (fwd() == FALSE)
                return FALSE;
        bool first = true;
        while (inword()) {
            int c = lgetc(curwp->point_line, curwp->point_off);
            bool up = mode == CASE_UPPER || (mode == CASE_CAP && first);
            if (utf8 && c >= 0x80)
                recase_char(curwp->point_line, curwp->point_off, up);
            else if (up && is_lower(c))
                replace_here(upperc(c));
            else if (!up && is_upper(c))
                replace_here(lowerc(c));
            first = false;
            if (fwd() == FALSE)
                return FALSE;
        }
    }
    return TRUE;
}

int upperword(int, int n) { return caseword(n, CASE_UPPER); }
int lowerword(int, int n) { return caseword(n, CASE_LOWER); }
int capword(int, int n) { return caseword(n, CASE_CAP); }

// Bytes from (lp, off) forward to (to, toff), a line end counting one: what
// the word deletions pass over, however many bytes its characters take.
static long span(Line* lp, int off, Line* to, int toff)
{
    long n = 0;
    for (; lp != to; lp = lp->next, off = 0)
        n += lp->used - off + 1;
    return n + toff - off;
}

static void start_kill()
{
    if ((lastflag & CF_KILL) == 0)
        next_kill();
    thisflag |= CF_KILL;
}

// The character at the point, a line end reading as 13.
static int here()
{
    if (curwp->point_off == curwp->point_line->used)
        return '\r';
    return lgetc(curwp->point_line, curwp->point_off);
}

int delfword(int, int n)
{
    if (curbp->modes & MDVIEW)
        return rdonly();
    if (n < 0)
        return FALSE;
    start_kill();
    Line* dotp = curwp->point_line;
    int doto = curwp->point_off;
    while (!inword()) {
        if (fwd() == FALSE)
            return FALSE;
    }
    if (n == 0) {
        while (inword()) {
            if (fwd() == FALSE)
                return FALSE;
        }
    } else {
        while (n--) {
            while (curwp->point_off == curwp->point_line->used) {
                if (fwd() == FALSE)
                    return FALSE;
            }
            while (inword()) {
                if (fwd() == FALSE)
                    return FALSE;
            }
            if (n != 0)
                while (!inword()) {
                    if (fwd() == FALSE)
                        return FALSE;
                }
        }
        while (curwp->point_line != curbp->header) {
            int c = here();
            if (c != ' ' && c != '\t' && c != '\r')
                break;
            if (fwd() == FALSE)
                break;
        }
    }
    long size = span(dotp, doto, curwp->point_line, curwp->point_off);
    curwp->point_line = dotp;
    curwp->point_off = doto;
    curwp->flags |= WIN_MOVE;
    return ldelete(size, TRUE);
}

int delbword(int, int n)
{
    if (curbp->modes & MDVIEW)
        return rdonly();
    if (n <= 0)
        return FALSE;
    start_kill();
    undo_insert(OP_CPOS, 0, nullptr);
    Line* dotp = curwp->point_line;
    int doto = curwp->point_off;
    if (bck() == FALSE)
        return FALSE;
    while (n--) {
        while (!inword()) {
            if (bck() == FALSE)
                return FALSE;
        }
        while (inword()) {
            if (bck() == FALSE) // start of buffer inside a word
                return ldelete(span(curwp->point_line, curwp->point_off, dotp, doto), TRUE);
        }
    }
    if (fwd() == FALSE)
        return FALSE;
    long size = span(curwp->point_line, curwp->point_off, dotp, doto);
    curwp->point_line = dotp;
    curwp->point_off = doto;
    curwp->flags |= WIN_MOVE;
    return ldelete(-size, TRUE);
}

static void unscroll()
{
    if (curwp->first_col != 0) {
        curwp->first_col = 0;
        curwp->flags |= WIN_MOVE | WIN_HARD | WIN_MODE;
    }
}

int wrapword(int, int)
{
    if (bck() == FALSE)
        return FALSE;
    int cnt = 0;
    for (;;) {
        int c = here();
        if (curwp->point_off < curwp->point_line->used && (c == ' ' || c == '\t'))
            break;
        if (bck() == FALSE)
            return FALSE;
        ++cnt;
        if (curwp->point_off == 0) {
            gotoeol(FALSE, 1);
            return lnewline();
        }
    }
    if (forwdel(FALSE, 1) == FALSE || lnewline() == FALSE)
        return FALSE;
    for (int i = 0; i < cnt; ++i)
        if (fwd() == FALSE)
            return FALSE;
    unscroll();
    return TRUE;
}

// Breaks n bytes of text at the fill column: breaks[i] is set where a
// line break goes, a blank it takes the place of or one set before. Any
// other byte, NUL and 13 too, is text.
static void reform_breaks(const char* text, long n, char* breaks)
{
    int col = 0;
    long wordstart = 0; // just after the last blank seen; 0 for none
    for (long i = 0; i < n; ++i) {
        char c = text[i];
        if (breaks[i]) {
            col = 0;
            wordstart = i + 1;
        } else if (c == ' ' || c == '\t') {
            col = c == ' ' ? col + 1 : (col / 8 + 1) * 8;
            if (col > fillcol) {
                breaks[i] = 1;
                col = 0;
            }
            wordstart = i + 1;
        } else {
            if (utf8 && (unsigned char)c >= 0x80) {
                // A whole character by its width; a bad byte by its escape.
                int len;
                int cp = u8_decode(text + i, (int)(n - i < 4 ? n - i : 4), &len);
                int w = cp < 0 ? U8_ESCAPE_COLS : u8_width(cp);
                col += w < 0 ? U8_ESCAPE_COLS * len : w;
                i += len - 1;
            } else {
                ++col;
            }
            if (col > fillcol && wordstart > 0 && !breaks[wordstart - 1]) {
                breaks[wordstart - 1] = 1;
                col = 0;
                i = wordstart - 1; // continue from the start of this word
            }
        }
    }
}

char* reform(char* text)
{
    long n = (long)std::strlen(text);
    char* breaks = (char*)room((std::size_t)n + 1);
    if (!breaks) {
        mlforce("%Out of memory");
        return text;
    }
    for (long i = 0; i < n; ++i)
        breaks[i] = text[i] == '\r';
    reform_breaks(text, n, breaks);
    for (long i = 0; i < n; ++i)
        if (breaks[i])
            text[i] = '\r';
    rfree(breaks);
    return text;
}

int fillpara(int, int)
{
    if (curbp->modes & MDVIEW)
        return rdonly();
    if (fillcol == 0) {
        mlwrite("No fill column set");
        return FALSE;
    }
    Line* dotp = curwp->point_line;
    int doto = curwp->point_off;
    gotoeop(FALSE, 1);
    Line* eopline = curwp->point_line->next;
    if (curwp->point_line == curbp->header)
        eopline = curbp->header;
    gotobop(FALSE, 1);
    Line* first = curwp->point_line;
    if (first == curbp->header)
        return TRUE;

    long size = 0;
    for (Line* lp = first; lp != eopline && lp != curbp->header; lp = lp->next)
        size += lp->used + 1;
    if (size == 0)
        return TRUE;
    // The text, then a mark for each byte that becomes a line break: a
    // NUL or a 13 of the lines stays text.
    char* para = (char*)room(2 * (std::size_t)size);
    if (para == nullptr) {
        curwp->point_line = dotp; // nothing was done: nor is the point moved
        curwp->point_off = doto;
        mlforce("%Out of memory");
        return FALSE;
    }

    long pos = 0;
    long back = 0;
    bool seen = false;
    for (Line* lp = first; lp != eopline && lp != curbp->header; lp = lp->next) {
        std::memcpy(para + pos, lp->text, lp->used);
        pos += lp->used;
        para[pos++] = ' ';
        // back counts characters, as backchar steps over them.
        if (lp == dotp) {
            seen = true;
            back += (utf8 ? u8_count(lp->text + doto, lp->used - doto) : lp->used - doto) + 1;
        } else if (seen) {
            back += (utf8 ? u8_count(lp->text, lp->used) : lp->used) + 1;
        }
    }
    long len = pos - 1; // without the blank after the last line
    char* breaks = para + size;
    std::memset(breaks, 0, (std::size_t)size);
    reform_breaks(para, len, breaks);

    // The old lines go through the line primitive, not by freeing them, so
    // that undo gets them back; the point is then at the start of the line
    // that followed the paragraph. The last paragraph of the buffer keeps
    // its now empty last line to take the text: a new line at the end, or
    // one more break, would leave an empty line behind in the file (or
    // after an undo). The point then stands one character short of where
    // the next line would start.
    bool at_end = eopline == curbp->header;
    curwp->point_line = first;
    curwp->point_off = 0;
    int status = ldelete(at_end ? size - 1 : size, FALSE);
    if (status == TRUE)
        status = linstr(std::string_view(para, (std::size_t)len), breaks);
    if (status == TRUE && !at_end)
        status = lnewline();
    rfree(para);
    if (at_end)
        --back;
    if (status == TRUE && back > 0)
        status = backchar(FALSE, (int)back);
    unscroll();
    return status;
}

int killpara(int, int n)
{
    // Refused before the paragraph motions move the point.
    if (curbp->modes & MDVIEW)
        return rdonly();
    if (n < 0)
        return FALSE;
    while (n--) {
        if (curbp->header->next == curbp->header)
            break; // nothing left to kill
        if (interrupted())
            return intr_stop();
        gotoeop(FALSE, 1);
        curwp->mark_line[0] = curwp->point_line;
        curwp->mark_off[0] = curwp->point_off;
        gotobop(FALSE, 1);
        curwp->point_off = 0;
        int status = killregion(FALSE, 1);
        if (status != TRUE)
            return status;
        ldelete(2, TRUE);
        // The next paragraph goes into the same kill, as it would when
        // killed by a key of its own.
        lastflag |= CF_KILL;
    }
    return TRUE;
}

int wordcount(int, int)
{
    Region r;
    int status = getregion(&r);
    if (status != TRUE)
        return status;
    Line* lp = r.line;
    int off = r.offset;
    long words = 0, chars = 0;
    int lines = 0;
    bool wasword = false;
    // UTF-8 mode: a character and its marks count once; letters and digits
    // outside ASCII make words too.
    for (long size = r.size; utf8 && size > 0;) {
        bool w;
        if (off == lp->used) {
            lp = lp->next;
            off = 0;
            ++lines;
            --size;
            w = false;
        } else {
            int c = lgetc(lp, off);
            int len;
            w = c < 0x80 ? is_letter(c) || (c >= '0' && c <= '9')
                         : u8_isalnum(u8_decode(lp->text + off, lp->used - off, &len));
            int next = u8_next(lp->text, lp->used, off);
            size -= next - off;
            off = next;
        }
        if (w && !wasword)
            ++words;
        wasword = w;
        ++chars;
    }
    for (long size = utf8 ? 0 : r.size; size > 0; --size) {
        int c;
        if (off == lp->used) {
            lp = lp->next;
            off = 0;
            c = '\r';
            ++lines;
        } else {
            c = lgetc(lp, off++);
        }
        bool w = is_letter(c) || (c >= '0' && c <= '9');
        if (w && !wasword)
            ++words;
        wasword = w;
        ++chars;
    }
    int avg = words > 0 ? (int)(chars * 100 / words) : 0;
    mlwrite("Words %D Chars %D Lines %d Avg chars/word %f", words, chars, lines + 1, avg);
    return TRUE;
}
