#include "system/shell.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "display/input.h"
#include "display/display.h"
#include "display/mlwrite.h"
#include "display/tcap.h"
#include "display/term.h"
#include "display/window.h"
#include "file/filecmd.h"
#include "file/fileio.h"
#include "file/recover.h"
#include "text/alloc.h"
#include "text/buffer.h"
#include "text/flags.h"
#include "text/line.h"
#include "text/records.h"
#include "text/undo.h"

// Room for a typed command line.
constexpr int NCMDLINE = 257;

static const char reopen_failed[] = "** Error reopening terminal device **";

// Whether the terminal can take raw mode again; when it cannot, the
// changed buffers are rescued before the process ends.
static void need_terminal()
{
    struct termios t;
    if (tcgetattr(tt_infd, &t) != 0)
        emergency_exit(reopen_failed);
}

// How the last command handed over ended, as system() reported it.
static int last_status;

// Runs cmd with the terminal in its own modes; the editor's raw mode is
// back on return, its other modes (alternate screen, paste, mouse) not yet.
static int callout_raw(const char* cmd)
{
    term.move(term.rows, 0);
    term.flush();
    term.keyboard_close();
    term.set_mode(TMODE_ALL, FALSE); // the shell gets the terminal as it was
    ttclose();
    int rows = 0, cols = 0;
    int sized = ttsize(&rows, &cols);

    child_signals(true);
    int status = std::system(cmd);
    last_status = status;
    child_signals(false);
    files_may_have_changed();

    sgarbf = TRUE;
    term.keyboard_open();
    if (ttopen() != 0)
        emergency_exit(reopen_failed);
    // A job-control shell held the terminal's foreground, so the size
    // signals of a resize meanwhile went to it: compare. Only a change is
    // drawn at once; the same size leaves the command's output in view.
    int nrows, ncols;
    if (!sized || !ttsize(&nrows, &ncols) || nrows != rows || ncols != cols)
        winchsig = 1;
    return status == 0 ? TRUE : FALSE;
}

int callout(const char* cmd)
{
    int s = callout_raw(cmd);
    term.set_mode(TMODE_ALL, TRUE);
    return s;
}

// The screen is redrawn whole after a command; done now, the messages
// that follow are not wiped by it.
static void redraw() { update(TRUE); }

// Says how the last command failed. The shell's own codes for a command
// it could not find or start get their meaning named.
static void report_failure()
{
    int st = last_status;
    if (st == -1) {
        mlwrite("[Execution failed]");
    } else if (WIFSIGNALED(st)) {
        mlwrite("[Killed by signal %d]", WTERMSIG(st));
    } else {
        int code = WIFEXITED(st) ? WEXITSTATUS(st) : st;
        const char* why = code == 127 ? ": not found" : code == 126 ? ": cannot be run" : "";
        mlwrite("[Exit status %d%s]", code, why);
    }
}

const char* timeset()
{
    static char text[32];
    std::time_t now = std::time(nullptr);
    const char* s = std::ctime(&now);
    bytecopy(text, s ? s : "", sizeof text - 1);
    if (char* nl = std::strchr(text, '\n'))
        *nl = 0;
    return text;
}

int bktoshell(int, int)
{
    int maxr = term.max_rows, maxc = term.max_cols;
    vttidy();
    kill(getpid(), SIGTSTP);
    files_may_have_changed();

    // Continued. The driver's open ends the process on a terminal it
    // cannot set up; look first, so that unsaved work is not lost.
    need_terminal();
    term.open();
    // The images were made for the terminal we started on: a larger one
    // now is used only up to that size.
    if (term.max_rows > maxr)
        term.max_rows = maxr;
    if (term.rows > maxr)
        term.rows = maxr;
    if (term.max_cols > maxc)
        term.max_cols = maxc;
    if (term.cols > maxc)
        term.cols = maxc;
    curwp->flags = WIN_HARD;
    sgarbf = TRUE;
    return FALSE;
}

int spawncli(int, int)
{
    if (restflag)
        return resterr();
    const char* sh = std::getenv("SHELL");
    if (callout(sh ? sh : "/bin/csh") == TRUE)
        return TRUE;
    // A session the user ended passes on its last command's status; only
    // a shell that could not be found, started or was killed gets a word.
    int st = last_status;
    bool ran = st != -1 && !WIFSIGNALED(st) && WIFEXITED(st) && WEXITSTATUS(st) != 126 && WEXITSTATUS(st) != 127;
    if (!ran) {
        redraw();
        report_failure();
    }
    return FALSE;
}

int spawn(int, int)
{
    if (restflag)
        return resterr();
    char line[NCMDLINE];
    int s = mlreply("!", line, NCMDLINE);
    if (s != TRUE)
        return s;
    // The command's output stays in view, off the alternate screen, until
    // the key that ends "[End]".
    s = callout_raw(line);
    if (!clexec) {
        mlwrite("[End]");
        term.flush();
        term.read_code(); // straight from the driver: not part of a keyboard macro
        // Off "[End]" onto a line of its own, where the cursor comes back
        // on leaving: the shell's prompt then starts a line.
        term.write_char('\r');
        term.write_char('\n');
        term.flush();
    }
    term.set_mode(TMODE_ALL, TRUE);
    // A resize during the wait redrew onto the user's screen: the
    // alternate one, shown again, needs all of it.
    sgarbf = TRUE;
    return s;
}

int execprg(int f, int n) { return spawn(f, n); }

// A file of our own for one command's input or output: made new in
// $TMPDIR (or /tmp) under a name nobody could have planted, readable by
// us only, and removed when the command is over.
struct TempFile {
    std::string path;
    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile()
    {
        if (!path.empty())
            unlink(path.c_str());
    }
    bool make()
    {
        const char* env = std::getenv("TMPDIR");
        std::string dirs[2] = {env && env[0] == '/' ? env : "", "/tmp"};
        for (const std::string& dir : dirs) {
            if (dir.empty())
                continue;
            std::string name = dir + (dir.back() == '/' ? "" : "/") + "queltXXXXXX";
            // Buffers keep file names of NFILEN bytes: a longer path
            // would be cut into another name.
            if ((int)name.size() >= NFILEN)
                continue;
            int fd = mkstemp(name.data());
            if (fd < 0)
                continue;
            fchmod(fd, 0600);
            close(fd);
            path = name;
            return true;
        }
        return false;
    }
};

// A path as one word for the shell, whatever characters it holds.
static std::string quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

static const char cmdbuf[] = "command";

int pipecmd(int, int)
{
    if (restflag)
        return resterr();
    char line[NCMDLINE];
    int s = mlreply("@", line, NCMDLINE);
    if (s != TRUE)
        return s;

    if (Buffer* bp = bfind(cmdbuf, FALSE, 0)) {
        for (Window* wp = wheadp; wp; wp = wp->next)
            if (wp->buffer == bp) {
                onlywind(FALSE, 1);
                break;
            }
        // The window that is left may show the old output itself; it
        // moves to another buffer so the old one can go.
        if (curwp->buffer == bp) {
            Buffer* other = getdefb();
            if (other == nullptr || other == bp)
                other = bfind(mainbuf, TRUE, 0);
            if (other == nullptr || swbuffer(other) != TRUE)
                return FALSE;
        }
        if (zotbuf(bp) != TRUE)
            return FALSE;
    }

    TempFile out;
    if (!out.make()) {
        mlwrite("[Execution failed]");
        return FALSE;
    }
    std::string cmd = std::string(line) + " >" + quoted(out.path);
    int ran = callout(cmd.c_str());
    redraw();
    // A failed command's output is shown all the same (it often tells
    // why); only a shell that never started has none.
    if (ran != TRUE && last_status == -1) {
        report_failure();
        return FALSE;
    }

    if (splitwind(TRUE, 1) != TRUE)
        return FALSE;
    Buffer* bp = bfind(cmdbuf, TRUE, 0);
    if (bp == nullptr) {
        mlwrite("Cannot create buffer");
        return FALSE;
    }
    if (swbuffer(bp) != TRUE)
        return FALSE;
    s = readin(out.path.c_str(), FALSE);
    // The output's file is gone once we return: the buffer names none.
    bp->file_name[0] = 0;
    if (s != TRUE)
        return FALSE;
    bp->modes |= MDVIEW;
    upmode();
    if (ran != TRUE) {
        report_failure();
        return FALSE;
    }
    return TRUE;
}

// Puts the output in place of the visible text (the lines narrowing hides
// stay where they are) through the line primitives, so that one undo
// takes the whole filter back and the history before it stays good.
static int replace_text(const char* path)
{
    Line* ring = lalloc(0);
    if (ring == nullptr)
        return FALSE;
    ring->next = ring->prev = ring;
    long nline = 0, bytes = 0;
    int got = FILE_ERROR;
    if (ffropen(path) == FILE_OK) {
        got = ffgetlines(ring, &nline, &bytes);
        ffclose();
    }
    if (got != FILE_EOF || bytes > INT_MAX) {
        lfree_ring(ring);
        return FALSE;
    }
    Buffer* bp = curbp;
    Line* hp = bp->header;
    long old = 0;
    for (Line* lp = hp->next; lp != hp; lp = lp->next)
        old += lp->used + 1;
    curwp->point_line = hp->next;
    curwp->point_off = 0;
    int s = ldelete(old, FALSE);
    if (s == TRUE)
        s = linsert_lines(ring, bytes);
    lfree_ring(ring);
    if (s != TRUE) {
        // Half a replacement is worse than none: take back what was done.
        while (undo_wanted() && bp->undo_head && bp->undo_head->kind != OP_CMND && undo_op() == TRUE)
            ;
        return FALSE;
    }
    bp->flags |= BUF_CHANGED;
    curwp->point_line = curwp->top_line = hp->next;
    curwp->point_off = 0;
    curwp->flags |= WIN_HARD | WIN_MODE;
    std::string r = "[Read " + std::to_string(nline) + " line";
    if (nline > 1)
        r += 's';
    mlwrite("%s]", r.c_str());
    return TRUE;
}

int filter(int, int)
{
    if (restflag)
        return resterr();
    if (curbp->modes & MDVIEW)
        return rdonly();
    // The filter would be fed the enciphered text, and its output could
    // not be told from plain text.
    if (curbp->modes & MDCRYPT) {
        mlwrite("%%Cannot filter a buffer in CRYPT mode");
        return FALSE;
    }
    char line[NCMDLINE];
    int s = mlreply("#", line, NCMDLINE);
    if (s != TRUE)
        return s;

    Buffer* bp = curbp;
    TempFile in, out;
    char fname[NFILEN];
    std::memcpy(fname, bp->file_name, NFILEN);
    // The filter's files are not the buffer's file: what is known of that
    // file and its line ends stays; the filter gets plain lines.
    DiskStamp disk = bp->disk;
    unsigned char crlf = bp->crlf;
    if (!in.make() || !out.make()) {
        mlwrite("[Cannot write filter file]");
        return FALSE;
    }
    bytecopy(bp->file_name, in.path.c_str(), NFILEN - 1);
    bp->crlf = 0;
    if (writeout(in.path.c_str(), "w") != TRUE) {
        mlwrite("[Cannot write filter file]");
        std::memcpy(bp->file_name, fname, NFILEN);
        bp->crlf = crlf;
        return FALSE;
    }
    std::memcpy(bp->file_name, fname, NFILEN);
    bp->disk = disk;
    bp->crlf = crlf;

    std::string cmd = std::string(line) + " <" + quoted(in.path) + " >" + quoted(out.path);
    s = callout(cmd.c_str());
    redraw();
    if (s == TRUE)
        s = replace_text(out.path.c_str());
    upmode();
    if (s != TRUE)
        mlwrite("[Execution failed]");
    return s;
}
