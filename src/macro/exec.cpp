#include "macro/exec.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "display/display.h"
#include "display/interrupt.h"
#include "display/input.h"
#include "display/keyseq.h"
#include "display/mlwrite.h"
#include "display/term.h"
#include "edit/motion.h"
#include "file/filecmd.h"
#include "macro/cmdline.h"
#include "macro/eval.h"
#include "macro/startup.h"
#include "macro/vars.h"
#include "text/alloc.h"
#include "text/buffer.h"
#include "text/flags.h"
#include "text/line.h"
#include "text/upcall.h"

char rval[128];
int mstore;
Buffer* bstore;
char golabel[128];
int macbug;
// The track expression of the debugger: a stored "set %track ..." line.
static char track[NSTRING + 12];

void exec_init()
{
    std::strcpy(rval, "0");
    mstore = FALSE;
    bstore = nullptr;
    golabel[0] = 0;
    macbug = FALSE;
    track[0] = 0;
}

namespace {

enum Directive { DIF, DELSE, DENDIF, DGOTO, DRETURN, DENDM, DWHILE, DENDWHILE, DBREAK, DFORCE };

// A directive matches when the word after "!" begins with its name, so the
// table order decides between names that share a start.
constexpr const char* dname[] = {"if",   "else",  "endif",    "goto",  "return",
                                 "endm", "while", "endwhile", "break", "force"};
constexpr int dname_len[] = {2, 4, 5, 4, 6, 4, 5, 8, 5, 5};
static_assert(sizeof dname / sizeof dname[0] == sizeof dname_len / sizeof dname_len[0]);

constexpr int LOOP_WHILE = 1;
constexpr int LOOP_BREAK = 2;

// The lines are pinned: the run may edit its own buffer.
struct LoopBlock {
    LinePin begin; // the !while or !break line
    LinePin end;   // its !endwhile
    int type;
    LoopBlock* next;
};

void freewhile(LoopBlock* wp)
{
    while (wp) {
        LoopBlock* next = wp->next;
        unpin_line(&wp->begin);
        if (wp->end.buffer)
            unpin_line(&wp->end);
        rfree(wp);
        wp = next;
    }
}

// The text of a line after its leading blanks and tabs, as a bounded view.
struct LineText {
    const char* p;
    int n;
};

LineText skipblanks(const Line* lp)
{
    int i = 0;
    while (i < lp->used && (lp->text[i] == ' ' || lp->text[i] == '\t'))
        ++i;
    return {lp->text + i, lp->used - i};
}

bool begins(LineText t, const char* word)
{
    int len = (int)std::strlen(word);
    return t.n >= len && std::memcmp(t.p, word, len) == 0;
}

// The loop blocks of a buffer, each !while and !break paired with its
// !endwhile; counts the "local" lines on the way. FALSE after a report.
int scanloops(Buffer* bp, LoopBlock** finished, int* nlocals)
{
    LoopBlock* stack = nullptr;
    LoopBlock* done = nullptr;
    bool skipping = false; // inside a procedure definition
    *nlocals = 0;
    const char* fault = nullptr;
    Line* lp;
    for (lp = bp->header->next; lp != bp->header; lp = lp->next) {
        LineText t = skipblanks(lp);
        if (t.n == 0)
            continue;
        if (skipping) {
            if (begins(t, "!endm"))
                skipping = false;
            continue;
        }
        if (begins(t, "store-procedure")) {
            skipping = true;
        } else if (begins(t, "local")) {
            ++*nlocals;
        } else if (begins(t, "!wh") || begins(t, "!br")) {
            bool isbreak = t.p[1] == 'b';
            if (isbreak && !stack) {
                fault = "%%!BREAK outside of any !WHILE loop";
                break;
            }
            auto* wp = (LoopBlock*)room(sizeof(LoopBlock));
            if (!wp) {
                fault = "%%Out of memory during while scan";
                break;
            }
            wp->type = isbreak ? LOOP_BREAK : LOOP_WHILE;
            wp->next = stack;
            wp->end.buffer = nullptr;
            pin_line(&wp->begin, bp, lp);
            stack = wp;
        } else if (begins(t, "!endw")) {
            if (!stack) {
                fault = "%%!ENDWHILE with no preceding !WHILE";
                break;
            }
            // Every break of the innermost loop, and then its while, ends here.
            LoopBlock* moved;
            do {
                moved = stack;
                stack = moved->next;
                pin_line(&moved->end, bp, lp);
                moved->next = done;
                done = moved;
            } while (moved->type == LOOP_BREAK && stack);
        }
    }
    if (!fault && stack)
        fault = "%%!WHILE with no matching !ENDWHILE"; // lp is the header here
    if (fault) {
        errormesg(fault, bp, lp);
        freewhile(stack);
        freewhile(done);
        return FALSE;
    }
    *finished = done;
    return TRUE;
}

LoopBlock* findblock(LoopBlock* list, Line* lp, int type, bool bybegin)
{
    for (; list; list = list->next)
        if (list->type == type && (bybegin ? list->begin : list->end).line == lp)
            return list;
    return nullptr;
}

void runtrack(const char* cline)
{
    int saved = cmdstatus;
    docmd(cline);
    cmdstatus = saved;
}

void stoptext(char* out, int size, Buffer* bp, const char* eline)
{
    std::string s = "<<<";
    if (track[0]) {
        runtrack(track);
        s += "[=";
        s += gtusr("track");
        s += "]";
    }
    s += bp->name;
    s += ":";
    s += eline;
    s += ">>>";
    int limit = term.cols - 1;
    if (limit >= size)
        limit = size - 1;
    if (limit < 0)
        limit = 0;
    bytecopy(out, s.c_str(), limit);
}

// Reads an expression with input echo forced on; FALSE when aborted.
int readexp(const char* prompt, char* buf)
{
    int olddisinp = disinp;
    disinp = TRUE;
    int oldclexec = clexec;
    clexec = FALSE;
    int s = mlreply(prompt, buf, NSTRING - 12);
    clexec = oldclexec;
    disinp = olddisinp;
    return s;
}

// The debugger's stop before a line: TRUE to execute it, FALSE to abort.
// Key "s" runs the line with the debugger off and sets *resume.
int debug(Buffer* bp, const char* eline, int* resume)
{
    char text[NSTRING * 3];
    stoptext(text, sizeof text, bp, eline);
    bool show = true;
    for (;;) {
        if (show) {
            mlforce(text);
            update(TRUE);
        }
        show = true;
        int c = get_key();
        if (c & KEY_MOUSE)
            continue;
        if (prefix_flag(upcall.bound_command(c)) == KEY_META) {
            macbug = FALSE;
            return TRUE;
        }
        if (c == abortc) {
            intr_reset(); // the debugger's own answer: this run alone stops
            return FALSE;
        }
        if (c == ' ')
            return TRUE;
        char exp[NSTRING];
        char cline[NSTRING + 12];
        switch (c) {
        case 's':
            macbug = FALSE;
            *resume = TRUE;
            return TRUE;
        case 'e':
            if (readexp("Exp:", exp) == TRUE) {
                std::snprintf(cline, sizeof cline, "set %%track %s", exp);
                runtrack(cline);
                std::string shown = " = [";
                shown += gtusr("track");
                shown += "]";
                mlforce(shown.c_str());
                update(TRUE);
                get_key();
            }
            break;
        case 't':
            if (readexp("Exp: ", exp) == TRUE)
                std::snprintf(track, sizeof track, "set %%track %s", exp);
            stoptext(text, sizeof text, bp, eline);
            break;
        case 'c':
        case 'x': {
            int olddiscmd = discmd, olddisinp = disinp, oldclexec = clexec;
            discmd = disinp = TRUE;
            clexec = FALSE;
            if (c == 'c') {
                execcmd(FALSE, 1);
            } else {
                int saved = cmdstatus;
                namedcmd(FALSE, 1);
                cmdstatus = saved;
            }
            clexec = oldclexec;
            discmd = olddiscmd;
            disinp = olddisinp;
            stoptext(text, sizeof text, bp, eline);
            break;
        }
        case '?':
            mlforce("(e)val exp, (c/x)ommand, (t)rack exp, (^G)abort, <SP>exec, <META> stop debug");
            update(TRUE);
            show = false; // read another key with the help still shown
            break;
        default:
            term.beep();
            stoptext(text, sizeof text, bp, eline);
            break;
        }
    }
}

// Where a failing line leaves every front-screen window on the buffer.
void markfailure(Buffer* bp, Line* lp)
{
    for (Window* wp = wheadp; wp; wp = wp->next) {
        if (wp->buffer == bp) {
            wp->point_line = lp;
            wp->point_off = 0;
            wp->flags |= WIN_HARD;
        }
    }
    bp->point_line = lp;
    bp->point_off = 0;
}

// Runs the body of a buffer once its loops are known and its locals are
// in place. The lines may edit the buffer they run from: the line being
// run is pinned, so the run goes on after it (or with the line that
// followed it, when it went away), and the loops are scanned again once
// the text changed.
int runlines(Buffer* bp, LoopBlock** blocks)
{
    int resume = FALSE;
    LinePin at;
    pin_line(&at, bp, bp->header->next);
    at.moved_on = true; // the first line is the one to run
    struct Unpin {
        LinePin* pin;
        ~Unpin() { unpin_line(pin); }
    } unpin{&at};
    Line* jump = nullptr; // where a directive sends the run
    unsigned long scanned = running_text_changes;
    // The loop blocks as the text now stands; FALSE after a report.
    auto rescan = [&]() {
        if (scanned == running_text_changes)
            return TRUE;
        freewhile(*blocks);
        *blocks = nullptr;
        int nlocals;
        if (scanloops(bp, blocks, &nlocals) != TRUE)
            return FALSE;
        scanned = running_text_changes;
        return TRUE;
    };

    for (;;) {
        Line* lp = jump ? jump : at.moved_on ? at.line : at.line->next;
        jump = nullptr;
        if (lp == bp->header || eexitflag)
            break;
        at.line = lp;
        at.moved_on = false;
        if (interrupted()) {
            errormesg("[Aborted]", bp, lp);
            return ABORT;
        }
        LineText t = skipblanks(lp);
        auto* eline = (char*)room(t.n + 1);
        if (!eline) {
            errormesg("%%Out of Memory during macro execution", bp, lp);
            return FALSE;
        }
        std::memcpy(eline, t.p, t.n);
        eline[t.n] = 0;
        // One exit for every path through the line, so the copy is freed.
        struct Freer {
            char* p;
            ~Freer() { rfree(p); }
        } freer{eline};

        if (eline[0] == 0 || eline[0] == ';')
            continue;
        if (macbug && !mstore && execlevel == 0 && debug(bp, eline, &resume) == FALSE) {
            errormesg("[Macro aborted]", bp, at.line);
            return FALSE;
        }

        int dirnum = -1;
        if (eline[0] == '!') {
            for (int i = 0; i < (int)(sizeof dname / sizeof dname[0]); ++i) {
                if (std::strncmp(eline + 1, dname[i], dname_len[i]) == 0) {
                    dirnum = i;
                    break;
                }
            }
            if (dirnum < 0) {
                errormesg("%%Unknown Directive", bp, at.line);
                return FALSE;
            }
            if (dirnum == DENDM) {
                mstore = FALSE;
                bstore = nullptr;
                continue;
            }
        }

        if (mstore && !bstore)
            mstore = FALSE; // nothing to store into: run the lines instead
        if (mstore) {
            if (addline(bstore, eline) != TRUE) {
                errormesg("Out of memory while storing macro", bp, at.line);
                return FALSE;
            }
            continue;
        }
        if (eline[0] == '*')
            continue;

        if (dirnum < 0) {
            int s = docmd(eline);
            if (s != TRUE) {
                markfailure(bp, at.line);
                errormesg("%%Macro Failed", bp, at.line);
                return s;
            }
        } else {
            char* rest = eline;
            while (*rest && *rest != ' ' && *rest != '\t')
                ++rest;
            execstr = rest;
            char tok[NSTRING];
            LoopBlock* wb;
            switch (dirnum) {
            case DIF:
                if (execlevel == 0) {
                    if (macarg(tok) != TRUE)
                        return TRUE;
                    if (stol(tok) == FALSE)
                        execlevel = 1;
                } else {
                    ++execlevel;
                }
                break;
            case DELSE:
                if (execlevel == 0)
                    execlevel = 1;
                else if (execlevel == 1)
                    execlevel = 0;
                break;
            case DENDIF:
                if (execlevel > 0)
                    --execlevel;
                break;
            case DGOTO:
                if (execlevel == 0) {
                    execstr = token(execstr, golabel, sizeof golabel);
                    int len = (int)std::strlen(golabel);
                    Line* glp = bp->header->next;
                    for (; glp != bp->header; glp = glp->next)
                        if (glp->used > len && glp->text[0] == '*' &&
                            std::memcmp(glp->text + 1, golabel, len) == 0)
                            break;
                    if (glp == bp->header) {
                        errormesg("%%No such label", bp, at.line);
                        return FALSE;
                    }
                    jump = glp->next;
                }
                break;
            case DRETURN:
                if (execlevel == 0) {
                    if (macarg(tok) == TRUE)
                        bytecopy(rval, tok, sizeof rval - 1);
                    return TRUE;
                }
                break;
            case DWHILE:
                if (execlevel == 0) {
                    if (macarg(tok) != TRUE)
                        return TRUE;
                    if (stol(tok) != FALSE)
                        break;
                }
                // A false condition, or a loop in a skipped part: past its end.
                if (rescan() != TRUE)
                    return FALSE;
                if (at.moved_on) // the !while line itself went away
                    break;
                if (!(wb = findblock(*blocks, at.line, LOOP_WHILE, true))) {
                    errormesg("%%Internal While loop error", bp, at.line);
                    return FALSE;
                }
                jump = wb->end.line->next;
                break;
            case DENDWHILE:
                if (execlevel == 0) {
                    if (rescan() != TRUE)
                        return FALSE;
                    if (at.moved_on)
                        break;
                    if (!(wb = findblock(*blocks, at.line, LOOP_WHILE, false))) {
                        errormesg("%%Internal While loop error", bp, at.line);
                        return FALSE;
                    }
                    jump = wb->begin.line; // evaluate the condition again
                    break;
                }
                --execlevel;
                break;
            case DBREAK:
                if (execlevel == 0) {
                    if (rescan() != TRUE)
                        return FALSE;
                    if (at.moved_on)
                        break;
                    if (!(wb = findblock(*blocks, at.line, LOOP_BREAK, true))) {
                        errormesg("%%Internal While loop error", bp, at.line);
                        return FALSE;
                    }
                    jump = wb->end.line->next;
                }
                break;
            case DFORCE:
                docmd(execstr);
                break;
            default:
                break;
            }
        }
        if (resume)
            macbug = TRUE;
    }
    return TRUE;
}

bool buffer_alive(const Buffer* bp)
{
    for (Buffer* b = bheadp; b; b = b->next)
        if (b == bp)
            return true;
    return false;
}

// The run of one procedure or buffer n times.
int runtimes(Buffer* bp, int n)
{
    int s = TRUE;
    while (n-- > 0 && (s = dobuf(bp)) == TRUE) {
    }
    return s;
}

} // namespace

bool is_directive(const char* word)
{
    for (const char* d : dname)
        if (std::strcmp(word, d) == 0)
            return true;
    return false;
}

void errormesg(const char* mesg, Buffer* bp, Line* lp)
{
    exec_error = TRUE;
    char text[NSTRING + NBUFN + 48];
    std::snprintf(text, sizeof text, "\n%s in < %s> at line %d", mesg, bp->name, getlinenum(bp, lp));
    mlforce(text);
}

// Runs nest through command lines, keys, functions and hooks; a procedure
// that runs itself would otherwise recurse until the stack is gone.
constexpr int MAXNEST = 100;
static int nesting;

int dobuf(Buffer* bp)
{
    // Runs repeated by a count stop here, even those of empty procedures.
    if (interrupted())
        return intr_stop();
    if (nesting >= MAXNEST) {
        exec_error = TRUE;
        mlforce("%Macros nested too deeply");
        return FALSE;
    }
    // The lines of this run point execstr into their own copies, freed as
    // the run goes; the command line that started it (through &call, a
    // hook or a procedure) goes on from where it stopped.
    struct Level {
        const char* caller_line = execstr;
        Level() { ++nesting, ++intr_hold; }
        ~Level()
        {
            --nesting, --intr_hold;
            execstr = caller_line;
        }
    } level;
    // A definition left open by an earlier run goes on storing only while
    // its procedure buffer still exists.
    if (mstore && !buffer_alive(bstore)) {
        mstore = FALSE;
        bstore = nullptr;
    }
    execlevel = 0;
    ++bp->exec_count;

    LoopBlock* blocks = nullptr;
    int nlocals = 0;
    if (scanloops(bp, &blocks, &nlocals) != TRUE) {
        --bp->exec_count;
        return FALSE;
    }

    thisflag = lastflag;

    if (bp->param_count < 0)
        bp->param_count = 0;
    VarTable* locals = uv_alloc(nlocals + bp->param_count, bp);
    if (!locals) {
        errormesg("%%Out of memory allocating locals", bp, bp->header->next);
        execlevel = 0;
        freewhile(blocks);
        --bp->exec_count;
        return FALSE;
    }
    locals->next = uv_head;
    uv_head = locals;

    int s = TRUE;
    for (ParamName* pp = bp->params; pp && s == TRUE; pp = pp->next) {
        char value[NSTRING];
        s = mlreply("Argument: ", value, NSTRING);
        if (s == TRUE) {
            VarDesc vd;
            findvar(pp->name, &vd, NVSIZE + 1, 1);
            svar(&vd, value);
        }
    }
    if (s == TRUE)
        s = runlines(bp, &blocks);

    execlevel = 0;
    freewhile(blocks);
    --bp->exec_count;
    uv_head = locals->next;
    locals->next = nullptr;
    varclean(locals);
    return s;
}

int dofile(const char* fname)
{
    char bname[NBUFN];
    makename(bname, fname);
    unqname(bname);
    Buffer* bp = bfind(bname, TRUE, 0);
    if (!bp)
        return FALSE;
    bp->modes = MDVIEW;
    // readin may reuse the static buffer fname points into.
    char path[NFILEN];
    bytecopy(path, fname, NFILEN - 1);
    Buffer* oldbp = curbp;
    curbp = bp;
    int s = readin(path, FALSE);
    curbp = oldbp;
    if (s != TRUE)
        return s;
    s = dobuf(bp);
    if (s != TRUE)
        return s;
    if (bp->window_count == 0)
        zotbuf(bp);
    return TRUE;
}

int storeproc(int, int)
{
    if (!clexec)
        return FALSE;
    char bufn[NBUFN];
    bufn[0] = '[';
    execstr = token(execstr, bufn + 1, NBUFN - 2);
    std::strcat(bufn, "]");
    Buffer* bp = bfind(bufn, TRUE, BUF_INVISIBLE);
    // A procedure being run cannot be cleared under its own feet.
    if (!bp || bp->exec_count > 0 || bclear(bp) != TRUE) {
        mlwrite("Can not create macro");
        return FALSE;
    }

    ParamName* pp = bp->params;
    while (pp) {
        ParamName* next = pp->next;
        rfree(pp);
        pp = next;
    }
    bp->params = nullptr;
    bp->param_count = 0;
    ParamName** tail = &bp->params;
    for (;;) {
        char pname[NVSIZE];
        execstr = token(execstr, pname, sizeof pname);
        if (pname[0] == 0 || pname[0] == ';')
            break;
        auto* np = (ParamName*)room(sizeof(ParamName));
        if (!np) {
            mlwrite("Can not create macro");
            return FALSE;
        }
        np->next = nullptr;
        bytecopy(np->name, pname, sizeof np->name - 1);
        *tail = np;
        tail = &np->next;
        ++bp->param_count;
    }

    mstore = TRUE;
    bstore = bp;
    return TRUE;
}

int execproc(int, int n)
{
    char name[NSTRING];
    int s = mlreply("Execute procedure: ", name, NSTRING);
    if (s != TRUE)
        return s;
    char bufn[NBUFN];
    bufn[0] = '[';
    bytecopy(bufn + 1, name, NBUFN - 3);
    std::strcat(bufn, "]");
    Buffer* bp = bfind(bufn, FALSE, 0);
    if (!bp) {
        mlwrite("No such procedure");
        return FALSE;
    }
    return runtimes(bp, n);
}

int execbuf(int, int n)
{
    Buffer* bp = upcall.buffer_reply("Execute buffer: ", curbp->name, FALSE);
    if (!bp)
        return ABORT;
    return runtimes(bp, n);
}

int execfile(int, int n)
{
    if (restflag)
        return resterr();
    // Room for the ".cmd" tried after the reply as typed.
    char fname[NSTRING + 4];
    int s = mlreply("File to execute: ", fname, NSTRING - 1);
    if (s != TRUE)
        return s;
    const char* path = flook(fname, TRUE);
    if (!path && !std::strchr(fname, '.')) {
        std::strcat(fname, ".cmd");
        path = flook(fname, TRUE);
    }
    if (!path) {
        if (!clexec)
            mlwrite("%%No such file as %s", fname);
        return FALSE;
    }
    char found[NFILEN];
    bytecopy(found, path, NFILEN - 1);
    while (n-- > 0)
        if ((s = dofile(found)) != TRUE)
            return s;
    return TRUE;
}
