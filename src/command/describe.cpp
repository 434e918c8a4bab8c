/*
 * Edits the key binding table and reports on it. The binding commands ask for a command or macro
 * name, read a key through getckey and hand both to addbind; the describing and listing commands
 * look up the same table. Its used entries are packed from slot 0 and the first BIND_EMPTY entry
 * ends them, which the scans here rely on. Listings are built in a hidden buffer and then popped
 * up, while help shows its file in a split window.
 */
#include "command/describe.h"

#include <cstring>

#include "command/complete.h"
#include "display/input.h"
#include "command/loop.h"
#include "macro/startup.h"
#include "display/display.h"
#include "display/interrupt.h"
#include "display/keyseq.h"
#include "display/mlwrite.h"
#include "display/term.h"
#include "display/window.h"
#include "file/filecmd.h"
#include "macro/cmdline.h"
#include "text/alloc.h"
#include "text/buffer.h"
#include "text/line.h"

// Command display writes, suppressed while command echo is off.
static void ostr(const char* s)
{
    if (discmd)
        mlputs(s);
}

// Reads the key to act on. rawflag matters only at the keyboard, where it picks get_key over
// getcmd.
static int getckey(int rawflag)
{
    if (clexec) { // a running command line names the key in key notation
        char tok[NSTRING];
        if (macarg(tok) != TRUE)
            tok[0] = 0;
        return stock(tok);
    }
    return rawflag ? get_key() : getcmd();
}

// Tells whether part occurs in text, case counting. An empty part matches any text that is not
// empty itself.
static int strinc(const char* text, const char* part)
{
    if (part[0] == 0)
        return text[0] != 0;
    return std::strstr(text, part) != nullptr;
}

static int used_entries()
{
    int i = 0;
    while (i < NBINDS && keytab[i].kind != BIND_EMPTY)
        ++i;
    return i;
}

// An existing entry for the code is overwritten in place, so each code keeps one entry and
// rebinding works even when the table is full.
int addbind(int code, int kind, void* target)
{
    int n = used_entries();
    for (int i = 0; i < n; ++i)
        if (keytab[i].code == code) {
            keytab[i].kind = kind;
            keytab[i].target = target;
            return TRUE;
        }
    // The last slot is held back for the end marker written below: a table of ten slots would take
    // nine bindings.
    if (n >= NBINDS - 1) {
        mlwrite("Binding table FULL!");
        return FALSE;
    }
    keytab[n] = KeyBinding{code, kind, target};
    keytab[n + 1] = KeyBinding{0, BIND_EMPTY, nullptr};
    return TRUE;
}

static int unbindchar(int code)
{
    int n = used_entries();
    for (int i = 0; i < n; ++i)
        if (keytab[i].code == code) {
            // Order is not kept: the last entry fills the gap. With five entries, removing slot 1
            // moves slot 4 there and empties slot 4; removing the last one copies it onto itself
            // before it is emptied.
            keytab[i] = keytab[n - 1];
            keytab[n - 1] = KeyBinding{0, BIND_EMPTY, nullptr};
            return TRUE;
        }
    return FALSE;
}

// Removes every binding of a command function.
static void unbind_fn(CommandFn fn)
{
    int i = 0;
    // The index must stay put after a removal, because unbindchar has just moved the last entry
    // into this slot and it may belong to fn too.
    while (i < NBINDS && keytab[i].kind != BIND_EMPTY) {
        if (keytab[i].kind == BIND_COMMAND && bind_fn(&keytab[i]) == fn)
            unbindchar(keytab[i].code); // re-examine the same slot
        else
            ++i;
    }
}

// Fills a binding outside the key table, such as a hook. An empty name clears it, a command name
// wins over a macro of the same name, and an unknown name leaves the hook as it was.
int set_key(KeyBinding* hook, const char* name)
{
    if (name[0] == 0) {
        hook->kind = BIND_EMPTY;
        return TRUE;
    }
    if (const CommandName* cn = fncmatch(name)) {
        hook->kind = BIND_COMMAND;
        hook->target = (void*)cn->function;
        return TRUE;
    }
    char bname[NBUFN];
    bname[0] = '[';
    // NBUFN - 3 leaves room for the two brackets and the NUL.
    bytecopy(bname + 1, name, NBUFN - 3);
    std::strcat(bname, "]");
    if (Buffer* bp = bfind(bname, FALSE, 0)) {
        hook->kind = BIND_PROCEDURE;
        hook->target = bp;
        return TRUE;
    }
    mlwrite("[No such function]");
    return FALSE;
}

// Every swallowed control sequence comes as the one code KEY_UNKNOWN:
// bound, it would run for all of them, so it is refused by its bytes.
static bool bindable(int c)
{
    if (c != KEY_UNKNOWN)
        return true;
    mlwrite("[Unknown key sequence %s cannot be bound]", key_notation(c).c_str());
    return false;
}

int bindtokey(int, int)
{
    // Not getname: an aborted prompt must stay an abort, not become an
    // unknown command.
    const char* name = complete(": bind-to-key ", nullptr, CMP_COMMAND, NSTRING);
    if (name == nullptr)
        return clexec ? FALSE : ABORT; // from a command line: no argument to take
    const CommandName* cn = fncmatch(name);
    if (cn == nullptr) {
        mlwrite("[No such function]");
        return FALSE;
    }
    CommandFn fn = cn->function;
    // Echo is for the user at the keyboard; a command line stays quiet.
    if (!clexec) {
        ostr(" ");
        term.flush();
    }
    // For these commands the key is read with get_key, as a single key.
    bool raw = prefix_flag(fn) || fn == unarg || fn == ctrlg;
    int c = getckey(raw);
    if (!bindable(c))
        return FALSE;
    char keyname[NSTRING];
    cmdstr(c, keyname);
    if (!clexec)
        ostr(keyname);

    const CommandName* quote = fncmatch("quote-character");
    CommandFn quotefn = quote ? quote->function : nullptr;
    // The keys of these three commands are also held in variables, and editloop compares typed
    // keys with reptc directly. One variable holds one key, so the older bindings go first.
    if (fn == unarg || fn == ctrlg || (quotefn && fn == quotefn)) {
        unbind_fn(fn);
        if (fn == unarg)
            reptc = c;
        else if (fn == ctrlg)
            intr_setkey(abortc = c);
        else
            quotec = c;
    }
    if (addbind(c, BIND_COMMAND, (void*)fn) != TRUE)
        return FALSE;
    // Reached only once the binding is stored; both variables follow the meta key.
    if (fn == meta) {
        sterm = c;
        isterm = c;
    }
    return TRUE;
}

int macrotokey(int, int)
{
    char name[NBUFN - 2];
    int s = mlreply(": macro-to-key ", name, NBUFN - 2);
    if (s != TRUE)
        return s;
    char bname[NBUFN];
    bname[0] = '[';
    bytecopy(bname + 1, name, NBUFN - 3);
    std::strcat(bname, "]");
    // Macros live in buffers with bracketed names, and the binding's target is the buffer itself.
    Buffer* bp = bfind(bname, FALSE, 0);
    if (bp == nullptr) {
        mlwrite("Macro not defined");
        return FALSE;
    }
    mlwrite(": macro-to-key %s ", name);
    term.flush();
    int c = getckey(FALSE);
    if (!bindable(c))
        return FALSE;
    char keyname[NSTRING];
    cmdstr(c, keyname);
    ostr(keyname);
    return addbind(c, BIND_PROCEDURE, bp);
}

int unbindkey(int, int)
{
    mlwrite(": unbind-key ");
    int c = getckey(FALSE);
    char keyname[NSTRING];
    cmdstr(c, keyname);
    ostr(keyname);
    if (unbindchar(c) != TRUE) {
        mlwrite("[Key not bound]");
        return FALSE;
    }
    return TRUE;
}

int deskey(int, int)
{
    static const char prompt[] = ": describe-key ";
    mlwrite(prompt);
    int c;
    {
        // The block ends the redraw guard as soon as the key is read, so the prompt cannot come
        // back over the answer.
        PromptRedraw again(prompt);
        c = getckey(FALSE);
    }
    ostr(key_notation(c).c_str());
    ostr(" ");
    const char* name = getfname(getbind(c));
    ostr(name ? name : "Not Bound");
    return TRUE;
}

// Adds one name with its keys: the first key on the name's line at
// column 25, each further key alone on a line in the same column.
static int list_one(Buffer* lp, const char* name, int kind, void* target)
{
    char line[NSTRING + 32];
    bytecopy(line, name, NSTRING - 1);
    bool any = false;
    for (int i = 0; i < NBINDS && keytab[i].kind != BIND_EMPTY; ++i) {
        if (keytab[i].kind != kind || keytab[i].target != target)
            continue;
        // A 10-character name gets 15 blanks before its key. A name of 25 or more gets none, and
        // its key follows directly.
        std::size_t len = std::strlen(line);
        while (len < 25)
            line[len++] = ' ';
        line[len] = 0;
        cmdstr(keytab[i].code, line + len);
        if (addline(lp, line) != TRUE)
            return FALSE;
        // Emptying the line drops the name, so the next key is padded from column 0.
        line[0] = 0;
        any = true;
    }
    // A name without keys still gets its line.
    if (!any && addline(lp, line) != TRUE)
        return FALSE;
    return TRUE;
}

// Lists commands first, then bracketed buffers, with their keys. A null filter lists everything.
static int buildlist(const char* filter)
{
    Buffer* lp = bfind("Binding list", TRUE, BUF_INVISIBLE);
    if (lp == nullptr || bclear(lp) != TRUE) {
        mlwrite("Can not display binding list");
        return FALSE;
    }
    mlwrite("[Building binding list]");
    for (int i = 0; i < numfunc; ++i) {
        if (filter && !strinc(names[i].name, filter))
            continue;
        if (list_one(lp, names[i].name, BIND_COMMAND, (void*)names[i].function) != TRUE)
            return FALSE;
    }
    bool first = true;
    for (Buffer* bp = bheadp; bp; bp = bp->next) {
        if (bp->name[0] != '[' || (filter && !strinc(bp->name, filter)))
            continue;
        // The blank separator waits for the first buffer that passes the filter, so a list of
        // commands alone does not end with one.
        if (first && addline(lp, "") != TRUE)
            return FALSE;
        first = false;
        if (list_one(lp, bp->name, BIND_PROCEDURE, bp) != TRUE)
            return FALSE;
    }
    lp->flags &= ~BUF_CHANGED;
    wpopup(lp);
    mlerase();
    return TRUE;
}

int desbind(int, int) { return buildlist(nullptr); }

int apro(int, int)
{
    char text[NSTRING];
    int s = mlreply("Apropos string: ", text, NSTRING - 1);
    if (s != TRUE)
        return s;
    return buildlist(text);
}

int help(int, int)
{
    // A buffer already holding the help file is reused; the search for the file is made only
    // without one.
    Buffer* bp = bfind(pathname[1], FALSE, 0);
    const char* fname = nullptr;
    if (bp == nullptr) {
        fname = flook(pathname[1], FALSE);
        if (fname == nullptr) {
            mlwrite("[Help file is not online]");
            return FALSE;
        }
    }
    char path[NFILEN];
    if (fname)
        bytecopy(path, fname, NFILEN - 1);
    // Splitting comes after the lookup, so a missing help file leaves the windows alone.
    if (splitwind(FALSE, 1) == FALSE)
        return FALSE;
    if (bp) {
        if (swbuffer(bp) != TRUE)
            return FALSE;
    } else if (getfile(path, FALSE) != TRUE) {
        return FALSE;
    }
    // By now the current window shows the help text, so these settings land on its buffer. Being
    // invisible, it is passed over by quickexit.
    curwp->buffer->modes |= MDVIEW;
    curwp->buffer->flags |= BUF_INVISIBLE;
    upmode();
    return TRUE;
}
