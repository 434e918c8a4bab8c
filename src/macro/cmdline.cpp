#include "macro/cmdline.h"

#include <cstring>

#include "display/input.h"
#include "display/mlwrite.h"
#include "macro/eval.h"
#include "macro/exec.h"
#include "text/alloc.h"
#include "text/buffer.h"
#include "text/flags.h"
#include "text/records.h"
#include "text/upcall.h"

int clexec;
const char* execstr;
int execlevel;
int cmdstatus;

void cmdline_init()
{
    clexec = FALSE;
    execstr = nullptr;
    execlevel = 0;
    cmdstatus = TRUE;
}

static char escaped(char c)
{
    switch (c) {
    case 'b': return 8;
    case 'e': return 27;
    case 'f': return 12;
    case 'l': return 10;
    case 'n': return 13;
    case 'r': return 13;
    case 't': return 9;
    default: return c;
    }
}

const char* token(const char* src, char* tok, int size)
{
    int n = 0;
    bool quoted = false;
    auto put = [&](char c) {
        // A token longer than its buffer is consumed whole; the excess is dropped.
        if (n < size - 1)
            tok[n++] = c;
    };

    while (*src == ' ' || *src == '\t')
        ++src;
    while (*src) {
        char c = *src;
        if (c == '~') {
            if (src[1] == 0) { // a lone "~" at the end of the line
                ++src;
                break;
            }
            put(escaped(src[1]));
            src += 2;
            continue;
        }
        if (!quoted && (c == ' ' || c == '\t'))
            break;
        if (c == '"') {
            if (quoted)
                break; // the closing quote is not kept
            // The opening quote is kept so the evaluator sees a string literal.
            quoted = true;
        }
        put(c);
        ++src;
    }
    if (*src) // the blank, tab or closing quote that ended the token
        ++src;
    if (size > 0)
        tok[n] = 0;
    return src;
}

int nextarg(const char* prompt, char* buf, int size, int terminator)
{
    if (!clexec)
        return kbdreply(prompt, buf, size, terminator);

    // getval may hand back a pointer into buf itself, or a value longer
    // than buf: take a bounded copy before writing buf.
    char tok[NSTRING];
    execstr = token(execstr ? execstr : "", tok, size < NSTRING ? size : NSTRING);
    const char* value = getval(tok);
    if (value == nullptr)
        return FALSE;
    char copy[NSTRING];
    bytecopy(copy, value, NSTRING - 1);
    bytecopy(buf, copy, size - 1);
    return TRUE;
}

int macarg(char* tok)
{
    int saved = clexec;
    clexec = TRUE;
    int s = nextarg("", tok, NSTRING, ctoec('\r'));
    clexec = saved;
    return s;
}

int docmd(const char* cline)
{
    if (execlevel > 0)
        return TRUE;

    const char* oldestr = execstr;
    execstr = cline;
    lastflag = thisflag;
    thisflag = 0;

    char tkn[NSTRING];
    int s = macarg(tkn);
    if (s != TRUE) {
        execstr = oldestr;
        return s;
    }

    int f = FALSE;
    int n = 1;
    if (gettyp(tkn) != TK_CMD) {
        // A leading count; its value is evaluated once more so that a
        // variable may hold the name of another variable holding the count.
        n = asc_int(fixnull(getval(tkn)));
        f = TRUE;
        s = macarg(tkn);
        if (s != TRUE) {
            execstr = oldestr;
            return s;
        }
    }

    int oldcle = clexec;
    if (CommandFn fn = upcall.find_command(tkn)) {
        clexec = TRUE;
        s = fn(f, n);
    } else {
        char bname[NBUFN];
        bname[0] = '[';
        bytecopy(bname + 1, tkn, NBUFN - 3);
        std::strcat(bname, "]");
        Buffer* bp = bfind(bname, FALSE, 0);
        if (bp == nullptr) {
            mlwrite("[No such function]");
            execstr = oldestr;
            return FALSE;
        }
        clexec = TRUE;
        s = TRUE;
        while (n-- > 0) {
            s = dobuf(bp);
            if (s != TRUE)
                break;
        }
    }
    cmdstatus = s;
    clexec = oldcle;
    execstr = oldestr;
    return s;
}

int execcmd(int, int)
{
    char cline[NSTRING];
    int s = mlreply(": ", cline, NSTRING);
    if (s != TRUE)
        return s;
    execlevel = 0;
    return docmd(cline);
}

int namedcmd(int f, int n)
{
    if (clexec) {
        char tkn[NSTRING];
        execstr = token(execstr ? execstr : "", tkn, NSTRING);
        const char* name = getval(tkn);
        if (name == nullptr || std::strcmp(name, errorm) == 0)
            return FALSE;
        CommandFn named = upcall.find_command(name);
        if (named == nullptr) {
            mlwrite("[No such function]");
            return FALSE;
        }
        // The named command asks its own questions on the keyboard.
        clexec = FALSE;
        int s = named(f, n);
        clexec = TRUE;
        return s;
    }

    CommandFn fn = upcall.command_reply(": ");
    if (fn == nullptr) {
        mlwrite("[No such function]");
        return FALSE;
    }
    return fn(f, n);
}
