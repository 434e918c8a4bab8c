#include "search/replace.h"

#include <cstring>
#include <type_traits>

#include "display/input.h"
#include "display/display.h"
#include "display/mlwrite.h"
#include "display/term.h"
#include "edit/motion.h"
#include "search/search.h"
#include "text/alloc.h"
#include "text/flags.h"
#include "text/line.h"
#include "text/records.h"
#include "text/undo.h"

PatternElement rmcpat[NPAT];
int rmagical;
static char* savedmatch; // the text the last query replacement removed,
static long savedlen;    // its length (it may hold NUL bytes), then
                         // which of its bytes were line ends
static long inserted;    // characters the last delins put in

static void free_replacement()
{
    for (PatternElement* mp = rmcpat; mp->type != PE_END; ++mp)
        if (mp->type == PE_STRING)
            rfree(mp->text);
    rmcpat[0].type = PE_END;
}

void rmcclear()
{
    free_replacement();
    rmagical = FALSE;
    rfree(savedmatch);
    savedmatch = nullptr;
    savedlen = 0;
}

int rmcstr()
{
    free_replacement();
    rmagical = FALSE;
    char run[NPAT];
    int len = 0;
    PatternElement* mp = rmcpat;
    auto flush = [&]() -> bool {
        if (len == 0)
            return true;
        char* text = (char*)room((std::size_t)len + 1);
        if (!text)
            return false;
        std::memcpy(text, run, (std::size_t)len);
        text[len] = 0;
        mp->type = PE_STRING;
        mp->text = text;
        (++mp)->type = PE_END;
        len = 0;
        return true;
    };
    mp->type = PE_END;
    bool ok = true;
    for (const char* p = rpat; *p && ok; ++p) {
        if (*p == '&') {
            rmagical = TRUE;
            ok = flush();
            if (ok) {
                mp->type = PE_MATCHTEXT;
                (++mp)->type = PE_END;
            }
        } else if (*p == '\\' && p[1] >= '1' && p[1] <= '9') {
            rmagical = TRUE;
            ok = flush();
            if (ok) {
                mp->type = PE_GROUPTEXT;
                mp->group = *++p - '0';
                (++mp)->type = PE_END;
            }
        } else if (*p == '\\') {
            rmagical = TRUE;
            run[len++] = p[1] ? *++p : '\\';
            ok = flush();
        } else {
            run[len++] = *p;
        }
    }
    if (ok && rmagical)
        ok = flush();
    if (!ok) {
        mlforce("%%Out of memory");
        free_replacement();
        rmagical = FALSE;
        return FALSE;
    }
    if (!rmagical)
        free_replacement();
    return TRUE;
}

// The group an element of the compiled replacement puts in; -1 for none.
static int element_group(const PatternElement* mp)
{
    switch (mp->type) {
    case PE_GROUPTEXT: return mp->group > 0 ? mp->group : -1;
    case PE_MATCHTEXT: return 0;
    default: return -1;
    }
}

// What an element of the compiled replacement puts in.
static std::string_view element_text(const PatternElement* mp)
{
    if (mp->type == PE_STRING)
        return mp->text;
    int g = element_group(mp);
    return g < 0 ? std::string_view() : group_text(g);
}

int delins(int dlength, std::string_view instr, int use_rmc, const char* breaks)
{
    inserted = 0;
    int status = ldelete(dlength, FALSE);
    if (status != TRUE) {
        mlwrite("%%ERROR while deleting");
        return status;
    }
    if (use_rmc && (curbp->modes & MDMAGIC)) {
        for (PatternElement* mp = rmcpat; mp->type != PE_END; ++mp) {
            std::string_view text = element_text(mp);
            int g = element_group(mp);
            // Matched text keeps its bytes 13; only its line ends break the line.
            if ((status = linstr(text, g < 0 ? nullptr : group_breaks(g))) != TRUE)
                return status;
            inserted += (long)text.size();
        }
        return TRUE;
    }
    if ((status = linstr(instr, breaks)) != TRUE)
        return status;
    inserted = (long)instr.size();
    return TRUE;
}

void mlrquery()
{
    mlwrite("Replace '");
    int col = 9;
    col = echostring(group_text(0), col, 64);
    mlputs("' with '");
    col += 8;
    if ((curbp->modes & MDMAGIC) && rmagical) {
        for (PatternElement* mp = rmcpat; mp->type != PE_END && col < 120; ++mp)
            col = echostring(element_text(mp), col, 120);
    } else {
        col = echostring(rpat, col, 120);
    }
    mlputs("'? ");
}

// Moves the point back over n bytes of text (a line break is one): the
// lengths remembered for "u" are bytes, whatever characters they make.
static void backbytes(long n)
{
    while (n > 0) {
        if (curwp->point_off >= n) {
            curwp->point_off -= (int)n;
            break;
        }
        n -= curwp->point_off + 1;
        Line* lp = curwp->point_line->prev;
        if (lp == curbp->header) {
            curwp->point_off = 0;
            break;
        }
        curwp->point_line = lp;
        curwp->point_off = lp->used;
    }
    curwp->flags |= WIN_MOVE;
}

// replace-string, line by line: the matches within one line are
// collected first (searching does not change the text), then the line is
// rebuilt once. Points, marks, undo records and the messages come out as
// from replacing the matches one at a time.
bool replace_by_lines = true;

namespace {
struct Batch {
    Line* line;      // the line the edits are for; null: none yet
    LineEdit* ed;    // the edits, in order
    int count, cap;
    char* text;      // what they put in, one after another
    long tlen, tcap;
    int* piece;      // the lengths of the insertions that make it
    int npieces, pcap;
};
Batch batch;
} // namespace

static void batch_free()
{
    rfree(batch.ed);
    rfree(batch.text);
    rfree(batch.piece);
    batch = Batch{};
}

// Room for `more` items beyond `used` in an array of `cap`.
template <class T> static bool fits(T*& a, long used, long more, auto& cap)
{
    if (used + more <= (long)cap)
        return true;
    long want = 2 * (used + more) + 16;
    T* p = (T*)reroom(a, (std::size_t)want * sizeof(T));
    if (!p)
        return false;
    a = p;
    cap = (std::remove_reference_t<decltype(cap)>)want;
    return true;
}

// Only where what matches at a place depends on the text from there on
// alone: taken one at a time, the text before a match has already been
// replaced (a line start may even come back after an empty replacement).
// A line end in the replacement splits the line.
static bool by_lines(bool magic)
{
    if (!replace_by_lines)
        return false;
    if (magic)
        for (PatternElement* mp = mcpat; mp->type != PE_END; ++mp) {
            int k = mp->type & PE_KIND;
            if (k == PE_LINESTART || k == PE_WORDSTART || k == PE_WORDEND)
                return false;
        }
    if ((curbp->modes & MDMAGIC) && rmagical) {
        for (PatternElement* mp = rmcpat; mp->type != PE_END; ++mp)
            if (mp->type == PE_STRING && std::strchr(mp->text, '\r'))
                return false;
        return true;
    }
    return std::strchr(rpat, '\r') == nullptr;
}

// Adds the match just found to the batch; false (the batch as it was)
// when memory is short.
static bool add_match()
{
    Batch& b = batch;
    bool elements = (curbp->modes & MDMAGIC) && rmagical;
    long more = 0;
    int pieces = 0;
    if (elements) {
        for (PatternElement* mp = rmcpat; mp->type != PE_END; ++mp) {
            std::size_t n = element_text(mp).size();
            more += (long)n;
            pieces += n > 0;
        }
    } else {
        more = (long)std::strlen(rpat);
        pieces = more > 0;
    }
    if (!fits(b.ed, b.count, 1, b.cap) || !fits(b.text, b.tlen, more, b.tcap) ||
        !fits(b.piece, b.npieces, pieces, b.pcap))
        return false;
    auto put = [&](std::string_view t) {
        if (t.empty())
            return;
        std::memcpy(b.text + b.tlen, t.data(), t.size());
        b.tlen += (long)t.size();
        b.piece[b.npieces++] = (int)t.size();
    };
    if (elements)
        for (PatternElement* mp = rmcpat; mp->type != PE_END; ++mp)
            put(element_text(mp));
    else
        put(rpat);
    b.ed[b.count++] = {matchoff, matchlen, (int)more, pieces};
    b.line = matchline;
    return true;
}

// The batch one edit at a time through the ordinary primitives, for when
// the line cannot be rebuilt at once; the point and the scanner's marks
// follow each match as the search would have left them.
static int replace_each(Line** nlp)
{
    Batch& b = batch;
    int longest = 0;
    for (int k = 0; k < b.npieces; ++k)
        longest = b.piece[k] > longest ? b.piece[k] : longest;
    // The matched text's bytes 13 are bytes of the line, not line ends.
    char* plain = (char*)room((std::size_t)longest + 1);
    if (!plain) {
        mlforce("%%Out of memory");
        return ABORT;
    }
    std::memset(plain, 0, (std::size_t)longest + 1);
    Window* wp = curwp;
    Line* lp = b.line;
    long shift = 0;
    const char* t = b.text;
    const int* pl = b.piece;
    int status = TRUE;
    for (int i = 0; i < b.count && status == TRUE; ++i) {
        const LineEdit& e = b.ed[i];
        int at = (int)(e.off + shift);
        wp->point_line = wp->mark_line[10] = wp->mark_line[11] = lp;
        wp->point_off = wp->mark_off[10] = at;
        wp->mark_off[11] = at + e.del;
        if ((status = ldelete(e.del, FALSE)) != TRUE) {
            mlwrite("%%ERROR while deleting");
            break;
        }
        for (int k = 0; k < e.pieces && status == TRUE; ++k, t += *pl++)
            status = linstr(std::string_view(t, (std::size_t)*pl), plain);
        lp = wp->point_line;
        shift += e.ins - e.del;
    }
    rfree(plain);
    *nlp = lp;
    return status;
}

// Puts the batch in. With `pending`, the scanner has already found the
// next match (the point, marks 10 and 11 and matchline are at it): it
// moves with the text.
static int put_batch(bool pending)
{
    Batch& b = batch;
    if (b.count == 0)
        return TRUE;
    Window* wp = curwp;
    Line* lp = b.line;
    Line* where[3] = {wp->point_line, wp->mark_line[10], wp->mark_line[11]};
    int at[3] = {wp->point_off, wp->mark_off[10], wp->mark_off[11]};
    long delta = 0;
    for (int i = 0; i < b.count; ++i)
        delta += b.ed[i].ins - b.ed[i].del;
    const LineEdit last = b.ed[b.count - 1];
    int last_at = (int)(last.off + delta - (last.ins - last.del));

    Line* nlp;
    int status = lreplace(lp, b.ed, b.count, b.text, b.piece, &nlp);
    if (status != TRUE)
        status = replace_each(&nlp);
    b.count = 0;
    b.tlen = 0;
    b.npieces = 0;
    b.line = nullptr;
    if (status != TRUE)
        return status;

    if (pending) {
        Line** lines[3] = {&wp->point_line, &wp->mark_line[10], &wp->mark_line[11]};
        int* offs[3] = {&wp->point_off, &wp->mark_off[10], &wp->mark_off[11]};
        for (int k = 0; k < 3; ++k) {
            *lines[k] = where[k] == lp ? nlp : where[k];
            *offs[k] = where[k] == lp ? (int)(at[k] + delta) : at[k];
        }
    } else {
        // The search left the point and its marks at the last match, just
        // as the text before it had changed.
        wp->point_line = wp->mark_line[10] = wp->mark_line[11] = nlp;
        wp->point_off = last_at + last.ins;
        wp->mark_off[10] = wp->mark_off[11] = last_at;
    }
    wp->flags |= WIN_MOVE;
    // The scanner's last place: at the last match, or beyond it.
    if (matchline == lp) {
        matchline = nlp;
        matchoff = matchoff >= last.off + last.del ? (int)(matchoff + delta) : last_at;
    }
    return TRUE;
}

static int replace_lines(int f, int n, PatternElement* list, bool nlpat)
{
    int found = 0, done = 0, status;
    bool lastline = false;
    while (!(f && found >= n) && !(nlpat && lastline)) {
        status = mcscanner(list, FORWARD, FALSE, 1);
        if (status == ABORT) {
            int s = put_batch(false);
            return s != TRUE ? s : ABORT;
        }
        if (status != TRUE)
            break;
        ++found;
        lastline = matchline->next == curbp->header;
        bool within = matchlen > 0 && (long)matchoff + matchlen <= matchline->used;
        if (batch.count > 0 && matchline != batch.line && (status = put_batch(true)) != TRUE)
            return status;
        if (within && add_match()) {
            ++done;
            curwp->point_off = matchoff + matchlen; // go on in the text as it was
            continue;
        }
        if ((status = put_batch(true)) != TRUE)
            return status;
        // Across a line end, empty, or no memory to collect it: at once.
        long mlen = matchlen;
        if ((status = delins((int)mlen, rpat, rmagical)) != TRUE)
            return status;
        ++done;
        if (mlen == 0) {
            mlwrite("Empty string replaced, stopping.");
            return FALSE;
        }
    }
    if ((status = put_batch(false)) != TRUE)
        return status;
    mlwrite("%D substitutions", (long)done);
    return TRUE;
}

static int replaces(int kind, int f, int n)
{
    if (curbp->modes & MDVIEW)
        return rdonly();
    if (f && n < 0)
        return FALSE;

    int status = readpattern(kind ? "Query replace " : "Replace ", pat, TRUE);
    if (status != TRUE)
        return status;
    status = readpattern("with ", rpat, FALSE);
    if (status == ABORT)
        return status;
    // An empty answer gives FALSE only when there is nothing to put in;
    // otherwise FALSE is a failed compile, already reported, and the
    // replacement must not go in as plain text.
    if (status == FALSE && rpat[0] != 0)
        return FALSE;

    Line* origline = curwp->point_line;
    int origoff = curwp->point_off;
    int plen = (int)std::strlen(pat);
    bool nlpat = plen > 0 && pat[plen - 1] == '\r';
    int found = 0, done = 0;
    bool lastline = false;
    // The remembered last replacement for "u": where the point was after
    // it, how much it put in; savedmatch holds what it took out.
    Line* undoline = nullptr;
    int undooff = 0;
    long undolen = 0;
    bool ask = kind;
    mmove_flag = FALSE;
    auto leave = [](int s) {
        mmove_flag = TRUE;
        return s;
    };
    if (!kind && by_lines((curbp->modes & MDMAGIC) && magical)) {
        status = replace_lines(f, n, (curbp->modes & MDMAGIC) && magical ? mcpat : mcdeltapat, nlpat);
        batch_free();
        return leave(status);
    }

    while (!(f && found >= n) && !(nlpat && lastline)) {
        if (kind)
            undo_insert(OP_CMND, 0, nullptr);
        bool magic = (curbp->modes & MDMAGIC) && magical;
        status = mcscanner(magic ? mcpat : mcdeltapat, FORWARD, FALSE, 1);
        if (status == ABORT)
            return leave(ABORT);
        if (status != TRUE)
            break;
        ++found;
        lastline = matchline->next == curbp->header;

        bool stop_after = false;
        bool skip = false;
        int c = -1; // a key typed at the help line is answered as here
        while (ask) {
            if (c < 0) {
                mlrquery();
                if (posflag)
                    upmode();
                update(TRUE);
                c = tgetc();
                mlerase();
            }
            if (c == ' ' || c == 'y' || c == 'Y')
                break;
            if (c == 'l' || c == 'L') {
                stop_after = true;
                break;
            }
            if (c == '!') {
                ask = false;
                break;
            }
            if (c == 'n' || c == 'N') {
                forwchar(FALSE, 1);
                skip = true;
                break;
            }
            if (c == 'u' || c == 'U') {
                if (!undoline) {
                    term.beep();
                    c = -1;
                    continue;
                }
                curwp->point_line = undoline;
                curwp->point_off = undooff;
                curwp->flags |= WIN_MOVE;
                undoline = nullptr;
                backbytes(undolen);
                std::string_view back(savedmatch ? savedmatch : "", (std::size_t)savedlen);
                long backlen = savedlen;
                // Taking back a line break may join the origin's line
                // into a new one, as the replacement may have split it.
                bool onorig = curwp->point_line == origline;
                Line* above = origline->prev;
                if ((status = delins((int)undolen, back, FALSE, savedmatch ? savedmatch + savedlen + 1 : nullptr)) !=
                    TRUE)
                    return leave(status);
                if (onorig)
                    origline = above->next;
                --done;
                backbytes(backlen);
                matchlen = (int)backlen;
                matchline = curwp->point_line;
                matchoff = curwp->point_off;
                // The stop after a line-end match on the last line must look
                // at the restored match, not at the one just declined.
                lastline = matchline->next == curbp->header;
                --found; // the restored text is found and asked about again
                skip = true;
                break;
            }
            if (c == 7) {
                mlwrite("Aborted!");
                return leave(FALSE);
            }
            if (c == '.') {
                curwp->point_line = origline;
                curwp->point_off = origoff;
                curwp->flags |= WIN_MOVE;
                mlwrite("Aborted!");
                return leave(FALSE);
            }
            if (c != '?')
                term.beep();
            mlwrite("(Y)es, (N)o, (!)Do rest, (U)ndo last, (^G)Abort, (.)Abort back, (?)Help: ");
            update(TRUE);
            c = tgetc();
            mlerase();
        }
        if (skip)
            continue;

        // The origin's line may be reallocated by the change; the text
        // before the match stays, so the origin's offset does too.
        bool onorig = matchline == origline;
        Line* above = matchline->prev;
        long mlen = matchlen;
        if ((status = delins((int)mlen, rpat, rmagical)) != TRUE)
            return leave(status);
        if (onorig)
            origline = above->next;
        ++done;

        if (ask || stop_after) {
            if (stop_after)
                break;
            undoline = curwp->point_line;
            undooff = curwp->point_off;
            undolen = inserted;
            rfree(savedmatch);
            std::string_view match = group_text(0);
            savedlen = 0;
            savedmatch = (char*)room(2 * match.size() + 1);
            if (!savedmatch) {
                mlforce("%%Out of memory");
                return leave(ABORT);
            }
            if (!match.empty()) {
                std::memcpy(savedmatch, match.data(), match.size());
                std::memcpy(savedmatch + match.size() + 1, group_breaks(0), match.size());
            }
            savedmatch[match.size()] = 0;
            savedlen = (long)match.size();
            // An empty match replaced by nothing would be found again
            // right here.
            if (mlen == 0 && inserted == 0)
                forwchar(FALSE, 1);
        } else if (mlen == 0) {
            mlwrite("Empty string replaced, stopping.");
            return leave(FALSE);
        }
    }
    mlwrite("%D substitutions", (long)done);
    return leave(TRUE);
}

int sreplace(int f, int n) { return replaces(FALSE, f, n); }
int qreplace(int f, int n) { return replaces(TRUE, f, n); }
