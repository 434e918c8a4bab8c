#include "file/recover.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <fcntl.h>
#include <unistd.h>

#include "display/display.h"
#include "display/interrupt.h"
#include "display/mlwrite.h"
#include "display/tcap.h"
#include "file/crypt.h"
#include "file/fileio.h"
#include "text/alloc.h"
#include "text/records.h"

// Everything the rescue does works in fixed storage with system calls
// only: it also runs from the handler of a fatal signal, when the heap
// may be what failed.

static char report[8192]; // what the last rescue did, one line per buffer
static int reportlen;
static char wbuf[1 << 16]; // the write block of the rescue
static int wfill;
static bool werr;
static volatile sig_atomic_t rescuing; // a rescue is under way: never a second one
// The signal that asked the editor to end, when it is one the process must
// then die of; 0 for hang-up and termination, which end with status 1.
static volatile sig_atomic_t endsig;

constexpr int NPATH = 4096;

static void say(const char* s)
{
    while (*s && reportlen < (int)sizeof report - 1)
        report[reportlen++] = *s++;
    report[reportlen] = 0;
}

// Bounded concatenation of up to four texts; false when it would not fit.
static bool join(char* out, const char* a, const char* b, const char* c = "", const char* d = "")
{
    int n = 0;
    for (const char* s : {a, b, c, d})
        for (; *s; ++s) {
            if (n >= NPATH - 1)
                return false;
            out[n++] = *s;
        }
    out[n] = 0;
    return true;
}

static void flush_out(int fd)
{
    int off = 0;
    while (off < wfill && !werr) {
        ssize_t n = io_injected(IO_WRITE) ? (errno = ENOSPC, -1) : write(fd, wbuf + off, wfill - off);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            werr = true;
        else
            off += (int)n;
    }
    wfill = 0;
}

static void put(int fd, const char* s, int n, bool cipher)
{
    while (n > 0 && !werr) {
        if (wfill == (int)sizeof wbuf)
            flush_out(fd);
        int k = n < (int)sizeof wbuf - wfill ? n : (int)sizeof wbuf - wfill;
        std::memcpy(wbuf + wfill, s, k);
        if (cipher)
            ecrypt(wbuf + wfill, k);
        wfill += k;
        s += k;
        n -= k;
    }
}

// Lines end as a save would end them: the set terminator, else CR LF for
// a file read that way, else a line feed.
static void put_chain(int fd, Line* lp, Line* stop, bool cipher, bool crlf)
{
    const char* eol = lterm[0] ? lterm : crlf ? "\r\n" : "\n";
    int eollen = (int)strnlen(eol, sizeof lterm);
    for (; lp && lp != stop && !werr; lp = lp->next) {
        put(fd, lp->text, lp->used, cipher);
        put(fd, eol, eollen, false);
    }
}

// Writes the whole text, the parts hidden by narrowing included; true when
// all of it reached the disk.
static bool write_buffer(Buffer* bp, int fd)
{
    wfill = 0;
    werr = false;
    bool cipher = crypt_prime(bp) == TRUE;
    bool crlf = bp->crlf != 0;
    put_chain(fd, bp->narrow_top, nullptr, cipher, crlf);
    put_chain(fd, bp->header->next, bp->header, cipher, crlf);
    put_chain(fd, bp->narrow_bottom, nullptr, cipher, crlf);
    flush_out(fd);
    cryptflag = FALSE;
    bool ok = !werr && fsync(fd) == 0;
    return close(fd) == 0 && ok;
}

// A fresh file for the rescue copy; never an existing one, never through
// a link, readable by its owner only.
static int create_new(const char* base, char* path)
{
    for (int i = 0; i < 1000; ++i) {
        char num[8] = "";
        if (i > 0) {
            int k = 7;
            for (int v = i; v > 0; v /= 10)
                num[--k] = (char)('0' + v % 10);
            std::memmove(num, num + k, 8 - k);
        }
        if (!join(path, base, num))
            return -1;
        int fd;
        do
            fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        while (fd < 0 && errno == EINTR);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// The places to try, in order: beside the file, in HOME, in TMPDIR.
static bool place(Buffer* bp, int which, char* base)
{
    if (which == 0)
        return bp->file_name[0] && join(base, bp->file_name, ".save");
    const char* dir = std::getenv(which == 1 ? "HOME" : "TMPDIR");
    if (which == 1 && !(dir && dir[0]))
        dir = ".";
    if (which == 2 && !(dir && dir[0]))
        dir = "/tmp";
    // The buffer's name, its slashes made harmless: they would name
    // other directories.
    char name[NBUFN + 8];
    int n = 0;
    for (const char* s = bp->name[0] ? bp->name : "buffer"; *s && n < NBUFN; ++s)
        name[n++] = *s == '/' ? '_' : *s;
    name[n] = 0;
    return join(base, dir, "/", name, ".save");
}

// A buffer whose loss the user would notice: every changed visible one,
// and changed hidden ones unless they are the editor's own ("[...]":
// procedures, lists).
static bool holds_user_text(const Buffer* bp)
{
    if (!(bp->flags & BUF_CHANGED))
        return false;
    return !(bp->flags & BUF_INVISIBLE) || bp->name[0] != '[';
}

static void ignore_write_signals();

static int rescue_all()
{
    // Also when called from a handler during a shell command, while the
    // signals a write can raise are at their defaults.
    ignore_write_signals();
    reportlen = 0;
    report[0] = 0;
    int saved = 0;
    for (Buffer* bp = bheadp; bp; bp = bp->next) {
        if (!holds_user_text(bp))
            continue;
        bool ok = false;
        char base[NPATH], path[NPATH];
        for (int which = 0; which < 3 && !ok; ++which) {
            if (!place(bp, which, base))
                continue;
            int fd = create_new(base, path);
            if (fd < 0)
                continue;
            ok = write_buffer(bp, fd);
            if (!ok) // a copy cut short (a full disk) must not pass for the text
                unlink(path);
        }
        say(ok ? "Saved buffer " : "Could not save buffer ");
        say(bp->name);
        if (ok) {
            ++saved;
            say(" in ");
            say(path);
        }
        say("\n");
    }
    return saved;
}

int emergency_save(std::string* out)
{
    int saved = rescue_all();
    *out += report;
    return saved;
}

[[noreturn]] static void die_of(int sig)
{
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig);
}

void emergency_exit(const char* why)
{
    rescuing = 1;
    alarm(0);
    // Without a reason of its own the terminal failed us (no signal came):
    // say so as a failed terminal read always has.
    if (why == nullptr && !hupsig)
        why = "** Horrible read error occured **";
    discmd = FALSE;
    rescue_all();
    vttidy();
    if (why)
        std::printf("%s\n", why);
    std::fputs(report, stdout);
    std::fflush(stdout);
    for (Buffer* bp = bheadp; bp; bp = bp->next)
        wipe_buffer_key(bp);
    if (endsig)
        die_of(endsig);
    std::exit(1);
}

static void writeout(const char* s)
{
    for (size_t n = std::strlen(s); n > 0;) {
        ssize_t w = write(1, s, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return;
        s += w;
        n -= (size_t)w;
    }
}

// A hang-up or termination that the running work has not answered in this
// time is answered from the signal handler instead; a rescue from a fatal
// signal that has not ended in this time (a list the fault left circular)
// gives up.
constexpr unsigned HANGUP_GRACE = 3;
constexpr unsigned DEATH_GRACE = 20;

static volatile sig_atomic_t dying; // the fatal signal being handled

// The last thing a dying process does: work rescued as far as the damaged
// state allows (a second fault on the way ends the process at once, by its
// own signal), terminal back, then the death the signal asked for.
static void ondeath(int sig)
{
    if (!rescuing) {
        rescuing = 1;
        dying = sig;
        alarm(DEATH_GRACE);
        rescue_all();
        ttrestore_now();
        char line[40] = "** Fatal signal ";
        int n = (int)std::strlen(line);
        char digits[12];
        int k = 0;
        for (int v = sig; v > 0 && k < 11; v /= 10)
            digits[k++] = (char)('0' + v % 10);
        while (k > 0)
            line[n++] = digits[--k];
        std::memcpy(line + n, " **\n", 5);
        writeout(line);
        writeout(report);
    }
    die_of(sig);
}

static void onalarm(int)
{
    if (dying)
        die_of(dying);
    if (rescuing)
        return;
    rescuing = 1;
    rescue_all();
    ttrestore_now();
    writeout(report);
    if (endsig)
        die_of(endsig);
    _exit(1);
}

static void onsignal(int sig)
{
    if (!hupsig && sig != SIGHUP && sig != SIGTERM)
        endsig = sig;
    hupsig = 1;
    if (!rescuing)
        alarm(HANGUP_GRACE);
}

static void hangup_now() { emergency_exit(nullptr); }

// The faults, and the signals sent to end a process with a core (kill
// -QUIT, a CPU-time limit reached, a trap): each would lose the work
// unsaved.
constexpr int deadly[] = {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL, SIGQUIT, SIGXCPU, SIGSYS, SIGTRAP};

// The other signals whose default ends the process: someone asks the
// editor to end (kill -INT, a user signal, power failing, a timer nobody
// here set). They are answered as a termination is, from a safe point,
// and the process then ends by the signal that came. The real-time
// signals are added to these at run time.
constexpr int ending[] = {
    SIGINT, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGPWR, SIGIO,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// Ignored, so that the write fails with an error the editor reports and
// the text stays: a write to a pipe or FIFO whose reader has gone, and a
// write past the file size limit. Children get back what the editor was
// started with.
constexpr int writesigs[] = {SIGPIPE, SIGXFSZ};
static struct sigaction startwrite[std::size(writesigs)];

static void ignore_write_signals()
{
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    for (int sig : writesigs)
        sigaction(sig, &sa, nullptr);
}

void child_signals(bool child)
{
    if (!child) {
        ignore_write_signals();
        return;
    }
    for (std::size_t i = 0; i < std::size(writesigs); ++i)
        sigaction(writesigs[i], &startwrite[i], nullptr);
}

// Only a signal at its default is taken: one ignored when the editor
// started stays ignored (whoever started it so, a shell running it in the
// background, meant it), and one already handled belongs to what set it up
// before the editor ran (a profiler's timer).
static void take(int sig, const struct sigaction& sa)
{
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_DFL)
        sigaction(sig, &sa, nullptr);
}

void recover_init()
{
    rescuing = 0;
    dying = 0;
    endsig = 0;
    static bool kept; // the first look sees them as the editor was started
    for (std::size_t i = 0; i < std::size(writesigs) && !kept; ++i)
        sigaction(writesigs[i], nullptr, &startwrite[i]);
    kept = true;
    ignore_write_signals();
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = onsignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no restart: a blocked terminal read must return
    sigaction(SIGHUP, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    for (int sig : ending)
        take(sig, sa);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        take(sig, sa);
    sa.sa_handler = onalarm;
    sigaction(SIGALRM, &sa, nullptr);
    intr_hangup = hangup_now;

    // A fault from a stack that has run out needs a stack of its own.
    static char altstack[1 << 16];
    stack_t ss{};
    ss.ss_sp = altstack;
    ss.ss_size = sizeof altstack;
    sigaltstack(&ss, nullptr);
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = ondeath;
    sigemptyset(&sa.sa_mask);
    for (int sig : deadly)
        sigaddset(&sa.sa_mask, sig);
    sigaddset(&sa.sa_mask, SIGHUP);
    sigaddset(&sa.sa_mask, SIGTERM); // the alarm stays open: it ends a rescue that hangs
    sa.sa_flags = SA_ONSTACK | SA_RESETHAND;
    for (int sig : deadly)
        sigaction(sig, &sa, nullptr);
}
