#include "command/loop.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "command/bind.h"
#include "command/model.h"
#include "display/input.h"
#include "display/keyseq.h"
#include "display/interrupt.h"
#include "macro/startup.h"
#include "display/display.h"
#include "display/mlwrite.h"
#include "command/mouse.h"
#include "display/screen.h"
#include "display/tcap.h"
#include "display/term.h"
#include "edit/abbrev.h"
#include "edit/entry.h"
#include "edit/modes.h"
#include "edit/motion.h"
#include "edit/word.h"
#include "file/crypt.h"
#include "file/filecmd.h"
#include "file/fileio.h"
#include "file/recover.h"
#include "file/recovery_copy.h"
#include "macro/cmdline.h"
#include "macro/eval.h"
#include "macro/exec.h"
#include "macro/vars.h"
#include "search/search.h"
#include "system/tags.h"
#include "text/utf8.h"
#include "text/alloc.h"
#include "text/buffer.h"
#include "text/chartab.h"
#include "text/kill.h"
#include "text/line.h"
#include "text/undo.h"

int thisflag, lastflag;
int prefix, prenum, predef;
int eexitflag, eexitval;
int gflags;
int restflag;
int exec_error;
int gacount, gasave;

static void loop_init()
{
    thisflag = lastflag = 0;
    prefix = prenum = predef = 0;
    eexitflag = FALSE;
    eexitval = 0;
    gflags = GFL_READFIRST;
    restflag = FALSE;
    exec_error = FALSE;
    gacount = gasave = 256;
}

// The settings every start begins from, each subsystem setting its own, in
// layer order; tests start the editor many times in one process.
static void start_values()
{
    records_init();
    undo_init();
    mlwrite_init();
    display_init();
    mouse_init();
    entry_init();
    motion_init();
    word_init();
    fileio_init();
    crypt_init();
    filecmd_init();
    eval_init();
    cmdline_init();
    exec_init();
    loop_init();
}

static int edinit(const char* bname)
{
    kill_init();
    bind_init();
    input_init();

    Buffer* bp = bfind(bname, TRUE, 0);
    blistp = bfind("[Buffers]", TRUE, BUF_INVISIBLE);
    slistp = bfind("[Screens]", TRUE, BUF_INVISIBLE);
    ulistp = bfind("[Undos]", TRUE, BUF_INVISIBLE);
    if (!bp || !blistp || !slistp || !ulistp)
        return FALSE;

    Screen* sp = init_screen("MAIN", bp);
    if (!sp)
        return FALSE;
    wheadp = sp->windows;
    curwp = sp->current;
    curbp = bp;
    return TRUE;
}

int quelt_init()
{
    bheadp = nullptr;
    curbp = nullptr;
    curwp = wheadp = nullptr;
    first_screen = nullptr;
    start_values();

    if (vtinit() != 0) {
        eexitval = 1;
        return FALSE;
    }
    // The case tables come first: the default bindings are read from key
    // notation, which upper-cases after a prefix.
    initchars();
    if (edinit(mainbuf) != TRUE) {
        eexitval = 1;
        return FALSE;
    }
    search_init();
    recovery_init();
    ab_init();
    mouse_init();
    varinit();
    if (!uv_global) { // no room for the global variable table
        eexitval = 1;
        return FALSE;
    }
    return TRUE;
}

// Runs a startup file (empty name: the default one); TRUE when it ran or
// when there was none to run.
static int run_startup(const char* name)
{
    return startup(name);
}

// A number in an option, clamped so that it and one less can be negated.
static int argnum(const char* text)
{
    constexpr long lim = INT_MAX - 1;
    long v = std::strtol(text, nullptr, 10);
    return (int)(v > lim ? lim : v < -lim ? -lim : v);
}

// A buffer for a file named on the command line, read when first shown.
static Buffer* make_file_buffer(const char* fname)
{
    char bname[NBUFN];
    makename(bname, fname);
    unqname(bname);
    Buffer* bp = bfind(bname, TRUE, 0);
    if (!bp)
        return nullptr;
    bytecopy(bp->file_name, fname, NFILEN - 1);
    bp->active = FALSE;
    return bp;
}

// The buffer "stdin" for the argument "-": standard input read to its end,
// with no file name, so that saving asks for one. The keys and the screen
// are on the terminal device then. Null when the buffer cannot be made or
// the terminal not set up again.
static Buffer* make_stdin_buffer()
{
    char bname[NBUFN] = "stdin";
    if (bfind(bname, FALSE, 0))
        unqname(bname);
    Buffer* bp = bfind(bname, TRUE, 0);
    // A terminal has no end to read to: its buffer stays empty.
    if (!bp || isatty(tt_stdin))
        return bp;
    // The terminal keeps its own modes meanwhile, so that ^C still ends a
    // pipe that never does.
    term.keyboard_close();
    ttclose();
    int s = readstream(bp, dup(tt_stdin));
    if (ttopen() != 0)
        return nullptr;
    term.keyboard_open();
    sgarbf = TRUE;
    if (s != TRUE)
        mlwrite("[I/O ERROR reading standard input]");
    return bp;
}

int dcline(int argc, char** argv)
{
    exec_error = FALSE;
    disphigh = FALSE;
    lterm[0] = 0;
    char nokey[] = "";
    cmdline_key(nokey); // no "-k" seen yet on this command line

    bool viewflag = false, errflag = false, startf = false;
    bool gotoflag = false, searchflag = false, stdin_read = false;
    int gline = 1, gpos = 1;
    char spat[NSTRING] = "";
    // Startup files may delete or replace buffers made here: the first
    // file is remembered by name and looked up again afterwards.
    char firstname[NBUFN] = "";
    // Why a name on the command line became no buffer: said last, so that
    // the first file's read report does not hide it.
    char refused[sizeof lastmesg] = "";

    for (int i = 1; i < argc; ++i) {
        char* arg = argv[i];
        if (arg[0] == '-' && arg[1] == 0) {
            if (stdin_read)
                continue; // it is at its end: a second "-" adds nothing
            stdin_read = true;
            Buffer* bp = make_stdin_buffer();
            if (!bp)
                return FALSE;
            if (viewflag)
                bp->modes |= MDVIEW;
            if (!firstname[0])
                bytecopy(firstname, bp->name, NBUFN - 1);
        } else if (arg[0] == '-') {
            switch (arg[1] | 0x20) {
            case 'c':
                viewflag = false;
                break;
            case 'e':
                errflag = true;
                break;
            case 'g':
                gotoflag = true;
                gline = argnum(arg + 2);
                break;
            case 'i': {
                char vname[NSTRING];
                bytecopy(vname, arg + 2, NSTRING - 1);
                VarDesc vd;
                findvar(vname, &vd, NSTRING, 2);
                if (vd.kind == -1) {
                    mlwrite("%%No such variable as '%s'", vname);
                    break; // the value is then an ordinary argument
                }
                if (i + 1 < argc)
                    svar(&vd, argv[++i]);
                break;
            }
            case 'k':
                cmdline_key(arg + 2);
                break;
            case 'p':
                gotoflag = true;
                gpos = argnum(arg + 2);
                break;
            case 'r':
                restflag = TRUE;
                break;
            case 's':
                searchflag = true;
                bytecopy(spat, arg + 2, NSTRING - 1);
                break;
            case 'v':
                viewflag = true;
                break;
            default:
                break;
            }
        } else if (arg[0] == '+') {
            gotoflag = true;
            gline = argnum(arg + 1);
        } else if (arg[0] == '@') {
            if (run_startup(arg + 1) == TRUE)
                startf = true;
        } else if (unreadable_kind(arg)) {
            if (!refused[0])
                bytecopy(refused, lastmesg, sizeof refused - 1);
        } else {
            Buffer* bp = make_file_buffer(arg);
            if (!bp)
                return FALSE;
            if (viewflag)
                bp->modes |= MDVIEW;
            apply_cmdline_key(bp);
            if (!firstname[0])
                bytecopy(firstname, bp->name, NBUFN - 1);
        }
    }

    if (errflag && run_startup("error.cmd") == TRUE)
        startf = true;
    if (!startf)
        run_startup("");
    // The abort key that stopped a startup file must not stop the reading
    // and searching below too.
    intr_reset();

    Buffer* mainbp = bfind(mainbuf, FALSE, 0);
    Buffer* firstbp = firstname[0] ? bfind(firstname, FALSE, 0) : nullptr;
    if (firstbp && (gflags & GFL_READFIRST)) {
        // A failed startup file said where; reading the file must not hide it.
        char failed[sizeof lastmesg] = "";
        if (exec_error)
            bytecopy(failed, lastmesg, sizeof failed - 1);
        swbuffer(firstbp);
        curbp->modes |= gmode;
        update(TRUE);
        char report[sizeof lastmesg];
        bytecopy(report, lastmesg, sizeof report - 1); // mlforce starts a new lastmesg
        mlforce(report);
        if (failed[0])
            mlforce(failed);
        if (mainbp && mainbp != curbp)
            zotbuf(mainbp);
    } else if (mainbp) {
        mainbp->modes |= gmode;
    }
    if (refused[0]) {
        update(TRUE); // the first redraw would wipe it
        mlforce(refused);
    }

    if (gotoflag && searchflag) {
        update(FALSE);
        mlwrite("[Can not search and goto at the same time!]");
    } else if (gotoflag) {
        if (gotoline(TRUE, gline) != TRUE || (gpos != 1 && forwchar(TRUE, gpos - 1) != TRUE)) {
            update(FALSE);
            mlwrite("[Bogus goto argument]");
        }
    } else if (searchflag) {
        bytecopy(pat, spat, NPAT - 1);
        setjtable();
        mcclear();
        if (forwhunt(FALSE, 1) != TRUE)
            update(FALSE);
    }
    return TRUE;
}

// One more digit of a typed count; a count too large for an int stays at
// the largest one of its sign (one more for negative counts).
static long long moredigits(long long n, int digit)
{
    n = 10 * n + digit;
    return n > (long long)INT_MAX + 1 ? (long long)INT_MAX + 1 : n;
}

static int signedcount(long long n, int sign)
{
    if (sign < 0)
        return (int)-n;
    return n > INT_MAX ? INT_MAX : (int)n;
}

// Reads a numeric argument typed after the meta key: M-5 ..., M-- ...
// Returns the key that ended the digits.
static int metaargs(int c, int* np)
{
    long long n = 0;
    int sign = 1;
    c &= ~KEY_META;
    while ((c >= '0' && c <= '9') || c == '-') {
        if (c == '-') {
            if (sign == -1 || n != 0)
                break;
            sign = -1;
        } else {
            n = moredigits(n, c - '0');
        }
        if (n == 0 && sign == -1)
            mlwrite("Arg:");
        else
            mlwrite("Arg: %d", signedcount(n, sign));
        c = get_key();
    }
    *np = signedcount(n, sign);
    return c;
}

// Reads the keys after the universal-argument key: more of it multiply by
// four, digits replace the four, one leading "-" negates. A "-" typed
// before the digits keeps its sign (so ^U - 5 is -5).
static int univargs(int* np)
{
    long long n = 4;
    int sign = 1;
    bool digits = false, minus = false;
    auto value = [&] { return sign == -1 && n == 0 ? -1 : signedcount(n, sign); };
    mlwrite("Arg: 4");
    for (;;) {
        int c = get_key();
        if (c == reptc) {
            if (n > 0 && n > INT_MAX / 4)
                n = 1;
            else
                n *= 4;
        } else if (c == '-' && !digits && !minus) {
            minus = true;
            n = 0;
            sign = -1;
        } else if (c >= '0' && c <= '9') {
            if (!digits)
                n = 0;
            digits = true;
            n = moredigits(n, c - '0');
        } else {
            *np = value();
            return c;
        }
        mlwrite("Arg: %d", value());
    }
}

static bool keyswaiting() { return term.typahead && term.typahead(); }

// Recovery copies are written at a pause in typing, or at once after a
// long run of changes. The pause is waited for only while a copy is due,
// and only for keys from the keyboard.
static void keep_copies()
{
    if (!recovery_due())
        return;
    if (recovery_many_changes() ||
        (!cpending && kbdmode != KBD_PLAY && term.wait_input && term.wait_input(RECOVERY_IDLE_MS) == 0))
        recovery_write();
}

static int editloop()
{
    lastflag = 0;
    for (;;) {
        if (exec_error) {
            mlforce("\n--- Press any key to Continue ---");
            {
                // A size change meanwhile redraws the screen: say again
                // that a key is awaited.
                PromptRedraw again("--- Press any key to Continue ---");
                tgetc();
            }
            sgarbf = TRUE;
            update(FALSE);
            mlerase();
            exec_error = FALSE;
        }
        if (eexitflag)
            return eexitval;

        int saveflag = lastflag;
        execkey(&cmdhook, FALSE, 1);
        lastflag = saveflag;

        if (timeflag && !keyswaiting()) {
            char now[6];
            getdtime(now);
            if (std::strcmp(now, lasttime) != 0)
                upmode();
        }
        if (posflag && !keyswaiting())
            upmode();

        recheck_shown();
        update(FALSE);
        discmd = disinp = TRUE;
        keep_copies();

        int c = get_key();
        if (inputgone)
            return eexitval;
        if (mpresf) {
            mlerase();
            update(FALSE);
        }

        int f = FALSE, n = 1;
        if (kbdabort) { // the abort key that stopped a replay stands alone
            prefix = 0;
            kbdabort = FALSE;
        }
        if (prefix) {
            if (is_lower(c & 0xff))
                c = (c & ~0xff) | upperc(c & 0xff);
            c |= prefix;
            f = predef;
            n = prenum;
            prefix = 0;
        }

        if ((c & KEY_META) && !getbind(c)) {
            int ch = c & ~KEY_META;
            if ((ch >= '0' && ch <= '9') || ch == '-') {
                f = TRUE;
                c = metaargs(c, &n);
            }
        }

        if (c == reptc) {
            f = TRUE;
            c = univargs(&n);
        }

        if (inputgone)
            return eexitval;
        execute(c, f, n);
        model_assert();
    }
}

// Inserts n copies of c, with the CMODE treatment of "}" and "#".
static int selfinsert(int c, int n)
{
    if (curbp->modes & MDCMOD) {
        if (c == '}')
            return insbrace(n, c);
        if (c == '#') {
            int s = TRUE;
            while (n-- > 0 && s == TRUE)
                s = inspound();
            return s;
        }
    }
    char seq[5];
    if (keybytes(c, seq) > 1) {
        // One multi-byte character: each copy goes in whole.
        int s = TRUE;
        while (n-- > 0 && s == TRUE)
            s = linstr(seq);
        return s;
    }
    return linsert(n, c);
}

int execute(int c, int f, int n)
{
    // A paste bypasses the bindings: no indentation, wrap or abbreviation.
    if (c == KEY_PASTE) {
        undo_insert(OP_CMND, 0, nullptr);
        thisflag = 0;
        int status = insert_paste(paste_text);
        lastflag = thisflag;
        return status;
    }
    if (KeyBinding* kp = getbind(c)) {
        ab_expand();
        if (bound_prefix(kp))
            return execkey(kp, f, n);
        thisflag = 0;
        int status = execkey(kp, f, n);
        lastflag = thisflag;
        return status;
    }

    char seq[5];
    int nseq = c <= 0xff ? keybytes(c, seq) : 1;
    int ulen;
    if (nseq > 1) {
        // A letter or digit outside ASCII continues the word whole.
        if (u8_isalnum(u8_decode(seq, nseq, &ulen)))
            for (int k = 0; k < nseq; ++k)
                ab_save((unsigned char)seq[k]);
        else
            ab_expand();
    } else if (c <= 0xff && isinword(c)) {
        ab_save(c);
    } else {
        ab_expand();
    }

    if (c == ' ' && (curbp->modes & MDWRAP) && fillcol > 0 && n >= 0 && getccol(FALSE) > fillcol &&
        !(curbp->modes & MDVIEW))
        execkey(&wraphook, FALSE, 1);

    if (c < 32 || c > 255) {
        term.beep();
        mlwrite("[Key not bound]");
        lastflag = 0;
        return FALSE;
    }
    if (n <= 0) {
        lastflag = 0;
        return n == 0 ? TRUE : FALSE;
    }

    thisflag = 0;
    int status = TRUE;
    if ((curbp->modes & (MDOVER | MDREP)) && curwp->point_off < curwp->point_line->used) {
        do {
            int here = lgetc(curwp->point_line, curwp->point_off);
            bool replace = (curbp->modes & MDREP) || here != '\t' || tabsize == 0 ||
                           getccol(FALSE) % tabsize == tabsize - 1;
            if (replace) {
                undo_insert(OP_CPOS, 0, nullptr);
                ldelete(charspan(curwp->point_line, curwp->point_off, 1), FALSE);
            }
            status = selfinsert(c, 1);
            --n;
        } while (n > 0 && status == TRUE && curwp->point_off < curwp->point_line->used);
    }
    if (n > 0 && status == TRUE)
        status = selfinsert(c, n);

    if ((curbp->modes & MDABBR) && ab_quick && ab_lookup(ab_word))
        ab_expand();

    if ((curbp->modes & MDCMOD) && (c == ')' || c == ']' || c == '}'))
        fmatch(c);

    if (curbp->modes & MDASAVE) {
        if (--gacount <= 0) {
            upscreen(FALSE, 0);
            autosave();
            gacount = gasave;
        }
    }

    lastflag = thisflag;
    return status;
}

// Keyboard macros.

int ctlxlp(int, int)
{
    if (kbdmode != KBD_STOP) {
        mlwrite("%%Macro already active");
        return FALSE;
    }
    mlwrite("[Start macro]");
    kbdrecord();
    return TRUE;
}

int ctlxrp(int, int)
{
    if (kbdmode == KBD_STOP) {
        mlwrite("%%Macro not active");
        return FALSE;
    }
    if (kbdmode == KBD_RECORD) {
        mlwrite("[End macro]");
        kbdmode = KBD_STOP;
    }
    return TRUE;
}

int ctlxe(int, int n)
{
    if (kbdmode != KBD_STOP) {
        mlwrite("%%Macro already active");
        return FALSE;
    }
    if (n <= 0)
        return TRUE;
    kbdrep = n;
    kbdmode = KBD_PLAY;
    kbdptr = kbdm;
    return TRUE;
}

// Leaving.

static int meexit(int, int n)
{
    eexitflag = TRUE;
    gflags |= GFL_EXIT;
    eexitval = n;
    return TRUE;
}

// Changed buffers whose loss at exit the user would not expect: every
// visible one, and hidden ones that belong to a file.
static bool anychanged()
{
    if (anycb())
        return true;
    for (Buffer* bp = bheadp; bp; bp = bp->next)
        if ((bp->flags & BUF_CHANGED) && (bp->flags & BUF_INVISIBLE) && bp->file_name[0])
            return true;
    return false;
}

int quit(int f, int n)
{
    if (f == FALSE && anychanged()) {
        int s = mlyesno("Modified buffers exist. Leave anyway");
        if (s != TRUE) {
            mlerase();
            return s;
        }
    }
    meexit(TRUE, f == TRUE ? n : 0);
    mlerase();
    return TRUE;
}

int quickexit(int f, int n)
{
    Buffer* oldcb = curbp;
    for (Buffer* bp = bheadp; bp; bp = bp->next) {
        if (!(bp->flags & BUF_CHANGED) || (bp->flags & BUF_INVISIBLE))
            continue;
        curbp = bp;
        mlwrite("[Saving %s]", bp->file_name);
        int status = filesave(f, n);
        if (status != TRUE) {
            curbp = oldcb;
            return status;
        }
    }
    curbp = oldcb;
    return quit(f, n);
}

int rdonly()
{
    term.beep();
    mlwrite("[Key illegal in VIEW mode]");
    return FALSE;
}

int resterr()
{
    term.beep();
    mlwrite("[That command is RESTRICTED]");
    return FALSE;
}

int nullproc(int, int) { return TRUE; }

int meta(int f, int n)
{
    prefix |= KEY_META;
    predef = f;
    prenum = n;
    return TRUE;
}

int cex(int f, int n)
{
    prefix |= KEY_CTLX;
    predef = f;
    prenum = n;
    return TRUE;
}

int unarg(int, int) { return TRUE; }

void clean()
{
    while (first_screen) {
        Screen* sp = first_screen;
        Screen* next = sp->next;
        free_screen(sp);
        first_screen = next;
        wheadp = next ? next->windows : nullptr;
    }
    curwp = wheadp = nullptr;

    while (bheadp) {
        Buffer* bp = bheadp;
        bp->window_count = 0;
        bp->exec_count = 0;
        bp->flags = 0;
        if (zotbuf(bp) != TRUE)
            break;
    }
    curbp = blistp = slistp = ulistp = nullptr;

    for (int i = 0; i < NRING; ++i)
        next_kill();
    search_free();
    tags_free();
    ab_clean();
    varclean(uv_head);
    vtfree();
}

int run_editor()
{
    for (;;) {
        int status = editloop();
        if (inputgone)
            return status;
        eexitflag = FALSE;
        execkey(&exithook, FALSE, 1);
        if (gflags & GFL_EXIT) {
            eexitflag = TRUE;
            return status;
        }
        eexitflag = FALSE;
    }
}

int quelt_main(int argc, char** argv)
{
    int status = 1;
    recover_init();
    utf8_init(); // text mode from the locale, before anything is drawn
    if (quelt_init() == TRUE && dcline(argc, argv) == TRUE) {
        status = run_editor();
        // The terminal has gone, or a hang-up or termination signal came:
        // rescue changed buffers. A signal is not a read error.
        if (inputgone)
            emergency_exit(hupsig ? nullptr : "** Horrible read error occured **");
    } else {
        status = eexitval ? eexitval : 1;
    }
    eexitflag = TRUE;
    vttidy();
    clean();
    return status;
}
