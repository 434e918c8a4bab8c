#include "file/filecmd.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <fcntl.h>
#include <unistd.h>

#include "display/display.h"
#include "display/input.h"
#include "display/interrupt.h"
#include "display/mlwrite.h"
#include "display/screen.h"
#include "display/term.h"
#include "display/window.h"
#include "file/crypt.h"
#include "file/fileio.h"
#include "file/recovery_copy.h"
#include "system/dirlist.h"
#include "text/alloc.h"
#include "text/buffer.h"
#include "text/flags.h"
#include "text/kill.h"
#include "text/line.h"
#include "text/linenum.h"
#include "text/undo.h"
#include "text/upcall.h"

int ssave;
int newscreenflag;

void filecmd_init()
{
    ssave = TRUE;
    newscreenflag = FALSE;
}

// Set while auto-save runs: nothing may ask a question then.
static bool noask;

// The one place that asks for a file name: with completion, offering the
// buffer's own file name (a running command line supplies its argument).
static int askfile(const char* prompt, char* fname)
{
    const char* name = upcall.file_reply(prompt);
    if (name == nullptr || name[0] == 0)
        return FALSE;
    bytecopy(fname, name, NFILEN - 1);
    return TRUE;
}

// Appends "Read 3 lines" and the like to a report. Built by appending
// only: g++ 12 in a Release build takes "[" + a string for an overlapping
// copy and stops the build.
static void lines_report(std::string& r, const char* verb, long n)
{
    r += verb;
    r += std::to_string(n);
    r += " line";
    if (n > 1)
        r += 's';
}

int makename(char* bname, const char* fname)
{
    const char* slash = std::strrchr(fname, '/');
    const char* base = slash ? slash + 1 : fname;
    int i = 0;
    while (base[i] && base[i] != ';' && i < NBUFN - 1) {
        bname[i] = base[i];
        ++i;
    }
    bname[i] = 0;
    // A buffer named "[...]" is a stored procedure: a file must not be
    // able to become one just by its name.
    if (i >= 2 && bname[0] == '[' && bname[i - 1] == ']') {
        if (i == NBUFN - 1)
            --i;
        bname[i] = '0';
        bname[i + 1] = 0;
    }
    return (int)(base - fname);
}

void unqname(char* name)
{
    // The cap only matters for names at full length, where the digits
    // cannot grow any more.
    for (int tries = 0; tries < 100000 && bfind(name, FALSE, 0); ++tries) {
        int len = (int)std::strlen(name);
        if (len == 0 || name[len - 1] < '0' || name[len - 1] > '8') {
            if (len >= NBUFN - 1)
                len = NBUFN - 2;
            name[len] = '0';
            name[len + 1] = 0;
        } else {
            ++name[len - 1];
        }
    }
}

// Whether we may write the file, judged as opening it would judge.
static bool writable(const char* name) { return faccessat(AT_FDCWD, name, W_OK, AT_EACCESS) == 0; }

// The file a stamp belongs to, as a number: a stamp taken for one file
// says nothing about another, however the buffer's name was changed. Every
// spelling of a name ("./f", "d//f", a link to it) gives the same number;
// a file not there yet is named by its directory.
static uint64_t name_hash(const char* name)
{
    char full[PATH_MAX];
    const char* key = name;
    if (realpath(name, full) != nullptr) {
        key = full;
    } else { // no memory needed: a save may be running short of it
        const char* slash = std::strrchr(name, '/');
        long len = !slash ? 1 : slash == name ? 1 : slash - name;
        char dir[PATH_MAX];
        std::snprintf(dir, sizeof dir, "%.*s", (int)len, slash ? name : ".");
        char where[PATH_MAX];
        int n = len < (long)sizeof dir && realpath(dir, where)
                    ? std::snprintf(full, sizeof full, "%s/%s", where, slash ? slash + 1 : name)
                    : -1;
        if (n > 0 && n < (int)sizeof full)
            key = full;
    }
    uint64_t h = 1469598103934665603ull;
    for (; *key; ++key)
        h = (h ^ (unsigned char)*key) * 1099511628211ull;
    return h ? h : 1;
}

static void stamp_now(Buffer* bp, const char* name)
{
    ffstamp(name, &bp->disk);
    bp->disk.name_hash = name_hash(name);
}

// Whether the file at `name` is no longer the version bp's text was read
// from or last written to. Without a stamp for that name nothing is known;
// a file that is gone holds nothing a write could lose.
static bool changed_on_disk(const Buffer* bp, const char* name)
{
    if (bp->disk.name_hash == 0 || bp->disk.name_hash != name_hash(name))
        return false;
    DiskStamp now;
    ffstamp(name, &now);
    return now.exists && !ffsame(&now, &bp->disk);
}

void windows_to_top(Buffer* bp)
{
    for (Window* wp = wheadp; wp; wp = wp->next) {
        if (wp->buffer != bp)
            continue;
        wp->top_line = wp->point_line = bp->header->next;
        wp->point_off = 0;
        for (int i = 0; i < NMARKS; ++i) {
            wp->mark_line[i] = nullptr;
            wp->mark_off[i] = 0;
        }
        wp->flags |= WIN_MODE | WIN_HARD;
    }
}

// Reads the open file's lines into the ring before `at`, stopping at the
// abort key. Returns the layer's final status (FILE_EOF when all went
// well); *count gets the number of lines and *bytes their size with one
// byte per line break.
static int read_lines(Line* at, long* count, long* bytes, bool stoppable = true)
{
    int s = ffgetlines(at, count, bytes, stoppable);
    lnum_forget();
    return s;
}

// From this size on, a file read into the buffer in front shows its first
// screen as soon as it has the lines for it; keys still wait for the end.
constexpr long EARLY_SCREEN = 8L << 20;
constexpr long SCREEN_LINES = 1000; // more than any window's rows

// read_lines for readin: the buffer's first screen may be drawn early.
static int read_buffer(Buffer* bp, long* count, long* bytes)
{
    if (ffsize() < EARLY_SCREEN || clexec || !curwp || curwp->buffer != bp)
        return read_lines(bp->header, count, bytes);
    int s = ffgetlines(bp->header, count, bytes, true, SCREEN_LINES);
    if (s != FILE_OK) {
        lnum_forget();
        return s;
    }
    windows_to_top(bp);
    update(FALSE);
    long more, morebytes;
    s = read_lines(bp->header, &more, &morebytes);
    *count += more;
    *bytes += morebytes;
    return s;
}

// Whether a read that ended with `s` left only part of the file.
static bool cut_short(int s) { return s == FILE_ERROR || s == FILE_NO_MEMORY || s == FILE_ABORTED; }

// After a read into bp that ended with `s`: marks a partial read and says
// how many lines came, the error first ("[I/O ERROR, Read 3 lines]"), or
// that the user stopped it. ABORT when stopped, else TRUE.
static int read_report(Buffer* bp, int s, const char* verb, long nline)
{
    if (cut_short(s))
        bp->flags |= BUF_TRUNCATED;
    if (s == FILE_ABORTED)
        return intr_stop();
    std::string r = "[";
    if (s == FILE_ERROR)
        r += "I/O ERROR, ";
    else if (s == FILE_NO_MEMORY)
        r += "OUT OF MEMORY, ";
    lines_report(r, verb, nline);
    r += "]";
    mlwrite("%s", r.c_str());
    return TRUE;
}

bool unreadable_kind(const char* fname)
{
    struct stat sb;
    if (ffstat(fname, &sb) != 0 || S_ISREG(sb.st_mode))
        return false;
    mlwrite("%%Not a regular file: %s", fname);
    return true;
}

int readin(const char* fname, int)
{
    char name[NFILEN];
    bytecopy(name, fname, NFILEN - 1); // fname may be the buffer's own field
    if (unreadable_kind(name))
        return FALSE; // before the buffer is emptied: nothing could replace its text
    Buffer* bp = curbp;
    int s = bclear(bp);
    if (s != TRUE)
        return s;
    // The lines hidden by narrowing are part of the text being replaced;
    // kept, a later widen would mix them into the new file's text.
    for (Line** chain : {&bp->narrow_top, &bp->narrow_bottom})
        while (*chain) {
            Line* next = (*chain)->next;
            rfree(*chain);
            *chain = next;
        }
    bp->flags &= ~(BUF_CHANGED | BUF_INVISIBLE | BUF_TRUNCATED | BUF_NARROWED);
    bp->crlf = 0;
    bp->disk = DiskStamp{};
    std::memcpy(bp->file_name, name, sizeof name);
    upcall.run_hook(HOOK_READ);
    s = resetkey();
    if (s != TRUE)
        return s;
    term.keyboard_close();

    int result = TRUE;
    s = ffropen(name);
    if (s == FILE_NOT_FOUND && errno != ENOENT && errno != ENOTDIR) {
        // It is there but we may not read it: saving the empty buffer
        // would replace it, so the buffer is made read-only.
        bp->modes |= MDVIEW;
        stamp_now(bp, name);
        mlwrite("%%Cannot read file");
        result = FALSE;
    } else if (s == FILE_NOT_FOUND) {
        stamp_now(bp, name); // a file made there meanwhile is not to be overwritten unasked
        mlwrite("[New file]");
        result = FALSE;
    } else if (s != FILE_OK) {
        result = FALSE; // the layer said why
    } else {
        mlwrite("[Reading file]");
        ffreadstamp(&bp->disk);
        bp->disk.name_hash = name_hash(name);
        long nline, nbytes;
        s = read_buffer(bp, &nline, &nbytes);
        lnum_known(bp, (int)nline); // the buffer was empty: M-> need not count them again
        bp->crlf = s == FILE_EOF && ffcrlf();
        ffclose();
        if (s != FILE_ERROR && !writable(name))
            bp->modes |= MDVIEW;
        if (read_report(bp, s, "Read ", nline) != TRUE)
            result = ABORT; // what was read stays, marked as cut short
        if (s == FILE_ERROR)
            result = FALSE;
    }
    term.keyboard_open();
    windows_to_top(bp);
    recovery_notice(bp);
    return result;
}

int readstream(Buffer* bp, int fd)
{
    if (ffropenfd(fd) != FILE_OK)
        return FALSE;
    int oldcrypt = cryptflag; // the buffer has no key: the text is plain
    cryptflag = FALSE;
    long nline, nbytes;
    // The terminal is in its own modes here: ^C, not the abort key, ends it.
    int s = read_lines(bp->header, &nline, &nbytes, false);
    bp->crlf = s == FILE_EOF && ffcrlf(); // written to a file, it keeps its line ends
    ffclose();
    cryptflag = oldcrypt;
    if (cut_short(s))
        bp->flags |= BUF_TRUNCATED;
    bp->point_line = bp->header->next;
    bp->point_off = 0;
    bp->active = TRUE;
    return s == FILE_EOF ? TRUE : FALSE;
}

int getfile(const char* fname, int lockfl)
{
    char name[NFILEN];
    bytecopy(name, fname, NFILEN - 1);
    for (Buffer* bp = bheadp; bp; bp = bp->next) {
        if ((bp->flags & BUF_INVISIBLE) || std::strcmp(bp->file_name, name) != 0)
            continue;
        int s = swbuffer(bp);
        if (s != TRUE)
            return s;
        Line* lp = curwp->point_line;
        for (int i = curwp->rows / 2; i > 0 && lp->prev != curbp->header; --i)
            lp = lp->prev;
        curwp->top_line = lp;
        curwp->flags |= WIN_MODE | WIN_HARD;
        mlwrite("[Old buffer]");
        return TRUE;
    }

    if (unreadable_kind(name))
        return FALSE;
    char bname[NBUFN];
    makename(bname, name);
    while (bfind(bname, FALSE, 0)) {
        unqname(bname);
        if (clexec)
            break; // the unique name stands; no one to ask
        char prompt[NBUFN + 32];
        std::snprintf(prompt, sizeof prompt, "Buffer name[%s]: ", bname);
        char reply[NBUFN];
        int s = mlreply(prompt, reply, NBUFN);
        if (s == ABORT)
            return ABORT;
        if (s == FALSE || reply[0] == 0) {
            makename(bname, name);
            unqname(bname);
            break;
        }
        std::memcpy(bname, reply, sizeof reply);
    }
    Buffer* bp = bfind(bname, TRUE, 0);
    if (bp == nullptr) {
        mlwrite("Cannot create buffer");
        return FALSE;
    }
    if (newscreenflag) {
        Screen* sp = lookup_screen(bname);
        if (sp == nullptr)
            sp = init_screen(bname, bp);
        if (sp)
            select_screen(sp, FALSE);
    }
    int s = swbuffer(bp);
    if (s != TRUE)
        return s;
    return readin(name, lockfl);
}

int filefind(int, int)
{
    if (restflag)
        return resterr();
    char fname[NFILEN];
    if (askfile("Find file", fname) != TRUE)
        return FALSE;
    return getfile(fname, TRUE);
}

int viewfile(int, int)
{
    if (restflag)
        return resterr();
    char fname[NFILEN];
    if (askfile("View file", fname) != TRUE)
        return FALSE;
    int s = getfile(fname, FALSE);
    // An aborted buffer-name question leaves the old buffer in front: it
    // must not become read-only.
    if (s == TRUE || (s == ABORT && std::strcmp(curbp->file_name, fname) == 0)) {
        curwp->buffer->modes |= MDVIEW;
        upmode();
    }
    return s;
}

int fileread(int, int)
{
    if (restflag)
        return resterr();
    char fname[NFILEN];
    if (askfile("Read file", fname) != TRUE)
        return FALSE;
    return readin(fname, TRUE);
}

static int ifile(const char* fname)
{
    if (unreadable_kind(fname))
        return FALSE; // nothing inserted: the buffer is not marked changed
    Buffer* bp = curbp;
    bp->flags |= BUF_CHANGED;
    bp->flags &= ~BUF_INVISIBLE;
    int s = ffropen(fname);
    if (s == FILE_NOT_FOUND) {
        mlwrite("[No such file]");
        return FALSE;
    }
    if (s != FILE_OK)
        return FALSE;
    mlwrite("[Inserting file]");
    s = resetkey();
    if (s != TRUE) {
        ffclose();
        return s;
    }

    // The lines go in as whole lines before the point's line, which is
    // not touched: points and marks on it, in every window, stay valid.
    Line* at = curwp->point_line;
    Line* before = at->prev;
    int lineno = undo_wanted() ? lnum_of(at) : 0;
    long nline, nbytes;
    s = read_lines(at, &nline, &nbytes);
    ffclose();
    if (nline > 0) {
        if (at == bp->header)
            added_at_end(bp, before->next);
        lchange(WIN_HARD);
        if (undo_wanted())
            undo_push(OP_ISTR, nbytes, nullptr, lineno, 0);
    }

    read_report(bp, s, "Inserted ", nline);

    curwp->point_line = at;
    curwp->point_off = 0;
    curwp->flags |= WIN_MODE | WIN_HARD;
    bp->point_line = curwp->point_line;
    bp->point_off = curwp->point_off;
    for (int i = 0; i < NMARKS; ++i) {
        bp->mark_line[i] = curwp->mark_line[i];
        bp->mark_off[i] = curwp->mark_off[i];
    }
    bp->first_col = curwp->first_col;
    return s == FILE_ERROR ? FALSE : s == FILE_ABORTED ? ABORT : TRUE;
}

int insfile(int, int)
{
    if (restflag)
        return resterr();
    if (curbp->modes & MDVIEW)
        return rdonly();
    char fname[NFILEN];
    if (askfile("Insert file", fname) != TRUE)
        return FALSE;
    Line* above = curwp->point_line->prev;
    int s = ifile(fname);
    if (yankflag) {
        curwp->point_line = above->next;
        curwp->point_off = 0;
        curwp->flags |= WIN_MOVE;
    }
    return s;
}

// The file of the current buffer is about to be replaced by a buffer that
// may not hold all of it: ask first.
// After a successful write. A narrowed buffer's file now lacks the hidden
// lines, so the buffer stays changed: widening and leaving must still warn
// that the whole text is not saved.
static void written()
{
    if (!(curbp->flags & BUF_NARROWED))
        curbp->flags &= ~BUF_CHANGED;
    recovery_drop(curbp);
    upmode();
}

// A file changed by another program since we read or wrote it would lose
// those changes to a write: ask first (auto-save never asks, it skips).
static int ask_changed(const char* name)
{
    if (!changed_on_disk(curbp, name))
        return TRUE;
    if (noask) {
        mlwrite("[Auto-save skipped: file changed on disk]");
        return FALSE;
    }
    if (mlyesno("File changed on disk since it was read; overwrite") != TRUE) {
        mlwrite("[Not written, %s unchanged]", name);
        return FALSE;
    }
    return TRUE;
}

static int ask_partial()
{
    if (curbp->flags & BUF_TRUNCATED) {
        if (mlyesno("Truncated file..write it out") != TRUE) {
            mlwrite("[Aborted]");
            return FALSE;
        }
    }
    if (curbp->flags & BUF_NARROWED) {
        if (mlyesno("Narrowed Buffer..write it out") != TRUE) {
            mlwrite("[Aborted]");
            return FALSE;
        }
    }
    return TRUE;
}

// Where a safe save writes: through a symbolic link to the file it names,
// so the link itself survives.
static void save_target(const char* fname, char* target)
{
    if (realpath(fname, target) == nullptr)
        bytecopy(target, fname, PATH_MAX - 1);
}

// Writes every line of the current buffer to the open stream, in the
// buffer's line-end format.
static int put_all(long* nline)
{
    fcrlf = curbp->crlf;
    *nline = 0;
    Line* hp = curbp->header;
    for (Line* lp = hp->next; lp != hp; lp = lp->next) {
        if (ffputline(lp->text, lp->used) != FILE_OK)
            return FILE_ERROR;
        ++*nline;
    }
    return FILE_OK;
}

// Pushes the data to the disk and closes; *cause names the first failure.
static int finish(int s, bool sync, const char** cause)
{
    if (s == FILE_OK && sync)
        s = ffsync();
    if (ffclose() != FILE_OK && s == FILE_OK) {
        s = FILE_ERROR;
        *cause = "Error closing file";
    }
    return s;
}

static void wrote(long nline, const char* tail)
{
    char n[24];
    std::snprintf(n, sizeof n, "%ld", nline);
    mlwrite("[Wrote %s line%s%s]", n, nline > 1 ? "s" : "", tail);
}

// No room for a file next to the target, so no rename: writing in place
// is not safe, and the user decides (auto-save never asks).
static bool agree_in_place(const char* target)
{
    if (noask) {
        mlwrite("Cannot open file for writing");
        return false;
    }
    term.keyboard_open();
    int s = mlyesno("Cannot make a temporary file..write the file in place");
    term.keyboard_close();
    if (s != TRUE) {
        mlwrite("[Not written, %s unchanged]", target);
        return false;
    }
    return true;
}

// A private copy of the new text in TMPDIR (or /tmp), for a save that
// must write in place and cannot put the copy next to the file.
static int copy_elsewhere(const char* target, char* tname, int size)
{
    const char* env = std::getenv("TMPDIR");
    const char* slash = std::strrchr(target, '/');
    char where[PATH_MAX];
    int n = std::snprintf(where, sizeof where, "%s/%s", env && env[0] == '/' ? env : "/tmp",
                          slash ? slash + 1 : target);
    if (n < 0 || n >= (int)sizeof where)
        return FILE_ERROR;
    return fftemp(where, tname, size);
}

// The save itself, with the keyboard closed. It allocates nothing, so
// memory running short cannot stop it half-way. A safe save writes the
// whole text to a private file first; that file replaces the target by a
// rename, unless the target has other links or the rename could not keep
// its owner and group: then the target is written in place and the copy
// is removed once that write is on the disk. *touched tells whether the
// target itself was written.
static int save_to(const char* fname, const char* target, const char* mode, bool safe, const struct stat* sb,
                   bool* touched)
{
    *touched = false;
    long nline = 0;
    const char* cause = "Write I/O error";
    if (!safe) {
        // Written straight into the file: should that fail half-way, as on
        // a full disk, an append is cut back to the old end and a file that
        // was new goes again, so no half text is left behind.
        struct stat before;
        bool existed = ffstat(fname, &before) == 0;
        if (ffwopen(fname, mode) != FILE_OK)
            return FALSE;
        *touched = true;
        mlwrite("[Writing...]");
        if (finish(put_all(&nline), false, &cause) != FILE_OK) {
            if (!existed && unlink(fname) == 0)
                mlwrite("%%%s, %s not written", cause, fname);
            else if (existed && mode[0] == 'a' && S_ISREG(before.st_mode) && truncate(fname, before.st_size) == 0)
                mlwrite("%%%s, %s unchanged", cause, fname);
            return FALSE; // else the layer said why
        }
        wrote(nline, "");
        return TRUE;
    }

    // Renaming over a file we may not write would get round its
    // permissions: refuse as writing it in place would.
    if (!writable(target)) {
        mlwrite("Cannot open file for writing");
        return FALSE;
    }
    char tname[PATH_MAX + 16];
    bool links = sb->st_nlink > 1;
    bool in_place = links;
    bool beside = true;
    if (fftemp(target, tname, (int)sizeof tname) != FILE_OK) {
        in_place = true;
        beside = false;
        bool asked = !links && agree_in_place(target);
        if (!links && !asked)
            return FALSE;
        if (copy_elsewhere(target, tname, (int)sizeof tname) != FILE_OK) {
            tname[0] = 0;
            if (!asked && !agree_in_place(target))
                return FALSE;
        }
    }

    mlwrite("[Writing...]");
    if (tname[0]) {
        int s = put_all(&nline);
        if (s == FILE_OK)
            s = ffsync();
        if (s == FILE_OK && !in_place && ffkeep(sb) != TRUE)
            in_place = true; // a rename would hand the file to us
        if (finish(s, false, &cause) != FILE_OK) {
            unlink(tname); // the original is intact; a partial copy only takes space
            if (beside)
                mlwrite("%%%s, %s unchanged", cause, target);
            else // on another disk: say which, or the user looks at the wrong one
                mlwrite("%%%s in the copy %s, %s unchanged", cause, tname, target);
            return FALSE;
        }
        if (!in_place) {
            if (io_injected(IO_RENAME) || std::rename(tname, target) != 0) {
                chmod(tname, 0600);
                char tail[PATH_MAX + 32];
                std::snprintf(tail, sizeof tail, ", saved as %s", tname);
                wrote(nline, tail);
                return FALSE;
            }
            *touched = true;
            wrote(nline, "");
            return TRUE;
        }
        if (resetkey() != TRUE) { // the cipher starts again for the second pass
            mlwrite("[Not written, %s unchanged, new text in %s]", target, tname);
            return FALSE;
        }
    }

    if (ffwopen(target, "w") != FILE_OK) {
        if (tname[0])
            unlink(tname);
        return FALSE; // the layer said why; nothing was written
    }
    *touched = true;
    if (finish(put_all(&nline), true, &cause) != FILE_OK) {
        if (tname[0])
            mlwrite("%%%s, %s incomplete, whole text in %s", cause, target, tname);
        return FALSE;
    }
    if (tname[0])
        unlink(tname);
    wrote(nline, "");
    return TRUE;
}

int writeout(const char* fn, const char* mode)
{
    char fname[NFILEN];
    bytecopy(fname, fn, NFILEN - 1);
    upcall.run_hook(HOOK_WRITE);
    bool append = mode[0] == 'a';
    char target[PATH_MAX];
    save_target(fname, target);
    struct stat sb;
    bool safe = ssave && !append && ffstat(target, &sb) == 0 && S_ISREG(sb.st_mode);

    int s = resetkey();
    if (s != TRUE)
        return s;
    term.keyboard_close();
    bool touched;
    int result = save_to(fname, target, mode, safe, &sb, &touched);
    // Our own write is no change behind our back, even a failed one.
    if (touched && curbp->disk.name_hash == name_hash(fname))
        stamp_now(curbp, fname);
    term.keyboard_open();
    return result;
}

// Writes or appends the buffer to a file asked for; a written file
// becomes the buffer's file.
static int write_asked(const char* prompt, const char* mode)
{
    if (restflag)
        return resterr();
    char fname[NFILEN];
    if (askfile(prompt, fname) != TRUE)
        return FALSE;
    if (ask_partial() != TRUE)
        return FALSE;
    if (mode[0] == 'w' && ask_changed(fname) != TRUE)
        return FALSE;
    int s = writeout(fname, mode);
    if (s == TRUE) {
        if (mode[0] == 'w') {
            std::memcpy(curbp->file_name, fname, sizeof fname);
            stamp_now(curbp, fname);
        }
        written();
    }
    return s;
}

int filewrite(int, int) { return write_asked("Write file", "w"); }

int fileapp(int, int) { return write_asked("Append file", "a"); }

int filesave(int, int)
{
    if (curbp->modes & MDVIEW)
        return rdonly();
    if (!(curbp->flags & BUF_CHANGED))
        return TRUE;
    if (curbp->file_name[0] == 0) {
        mlwrite("No file name");
        return FALSE;
    }
    if (ask_partial() != TRUE)
        return FALSE;
    if (ask_changed(curbp->file_name) != TRUE)
        return FALSE;
    int s = writeout(curbp->file_name, "w");
    if (s == TRUE) {
        stamp_now(curbp, curbp->file_name);
        written();
    }
    return s;
}

int autosave()
{
    const char* why = nullptr;
    if (curbp->flags & BUF_NARROWED)
        why = "narrowed";
    else if (curbp->flags & BUF_TRUNCATED)
        why = "truncated";
    else if ((curbp->modes & MDCRYPT) && curbp->key[0] == 0)
        why = "without an encryption key";
    if (why && (curbp->flags & BUF_CHANGED) && !(curbp->modes & MDVIEW)) {
        mlwrite("[Auto-save skipped: buffer %s]", why);
        return FALSE;
    }
    noask = true;
    int s = filesave(FALSE, 1);
    noask = false;
    return s;
}

void files_may_have_changed()
{
    for (Buffer* bp = bheadp; bp; bp = bp->next)
        if (bp->active && bp->file_name[0] && bp->disk.name_hash)
            bp->recheck = 1;
}

void recheck_shown()
{
    for (Window* wp = wheadp; wp; wp = wp->next) {
        Buffer* bp = wp->buffer;
        if (!bp->recheck)
            continue;
        bp->recheck = 0;
        if ((bp->flags & BUF_CHANGED) || !changed_on_disk(bp, bp->file_name))
            continue;
        // Asked and read as if the user stood in that window.
        Window* oldwp = curwp;
        curwp = wp;
        curbp = bp;
        update(FALSE);
        int line = lnum_of(wp->point_line); // the point stays on its line, as far as the new text reaches
        if (mlyesno("File changed on disk; read it again") != TRUE)
            mlerase();
        else if (readin(bp->file_name, TRUE) == TRUE && curwp->buffer == bp) {
            Line* lp = lnum_find(line);
            if (!lp || lp == bp->header)
                lp = bp->header->prev; // past the new end: its last line
            curwp->point_line = lp;
            curwp->point_off = 0;
            curwp->flags |= WIN_MOVE;
        }
        // A read hook may have rearranged the windows: go back only to
        // one that still exists, and look at the others afresh.
        curwp = wheadp;
        for (Window* w = wheadp; w; w = w->next)
            if (w == oldwp)
                curwp = oldwp;
        curbp = curwp->buffer;
        recheck_shown();
        return;
    }
}

int filename(int, int)
{
    if (restflag)
        return resterr();
    char fname[NFILEN];
    int s = mlreply("Name: ", fname, NFILEN);
    if (s == ABORT)
        return ABORT;
    if (s == FALSE)
        curbp->file_name[0] = 0;
    else
        std::memcpy(curbp->file_name, fname, sizeof fname);
    upmode();
    curbp->modes &= ~MDVIEW;
    return TRUE;
}

int showfiles(int, int)
{
    if (restflag)
        return resterr();
    char dir[NSTRING - 1];
    int s = mlreply("Directory to show: ", dir, (int)sizeof dir);
    if (s == ABORT)
        return ABORT;
    if (s != TRUE)
        dir[0] = 0;
    Buffer* bp = bfind("File List", TRUE, BUF_INVISIBLE);
    if (bp == nullptr || bclear(bp) != TRUE) {
        mlwrite("Can not display file list");
        return FALSE;
    }
    mlwrite("[Building File List]");
    for (const char* entry = getffile(dir); entry; entry = getnfile()) {
        if (addline(bp, entry) != TRUE) {
            closeffile();
            return FALSE;
        }
    }
    closeffile();
    s = wpopup(bp);
    mlerase();
    return s == FALSE ? FALSE : TRUE;
}
