#include "display/tcap.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termcap.h>
#include <termios.h>
#include <unistd.h>

#include "display/keyseq.h"
#include "display/term.h"
#include "text/alloc.h"
#include "text/records.h"
#include "text/upcall.h"

static int scopen();
static int scclose();
static void sckopen();
static void sckclose();
static int scmove(int row, int col);
static int sceeol();
static int sceeop();
static int scbeep();
static int screv(int on);
static int scnothing(const char* res);
static int scfcol(int color);
static int scbcol(int color);
static void scmode(int which, int on);
static int scnewsize(int* rows, int* cols);
static void watchsize();
static bool ansiexist();
static int scshift(int n, int dry);

Terminal term = {
    120, 0, 132, 0, 0, 0, 8, 64, 10,
    scopen, scclose, sckopen, sckclose, ttgetc, ttputc, ttflush, scmove,
    sceeol, sceeop, sceeop, scbeep, screv, scnothing, scfcol, scbcol, typahead, ttabort, waitinput,
    scmode, scnewsize, scshift,
};

int inputgone;
volatile sig_atomic_t hupsig;
int tt_infd = 0, tt_outfd = 1;
int want_altscreen = TRUE, want_mouse = TRUE;
int esctime = 500;
int tt_silent;
volatile sig_atomic_t winchsig;
int tt_stdin = 0;

char* reset;
int revexist = 0;
int eolexist = 1;
char os[16];

// The capability strings, in fetch order.
enum {
    CAP_CL, CAP_CM, CAP_CE, CAP_SE, CAP_SO, CAP_IS, CAP_KS, CAP_KE,
    CAP_C0, CAP_D0 = CAP_C0 + 8, CAP_AF = CAP_D0 + 8, CAP_AB, CAP_OP, CAP_TI, CAP_TE, CAP_COUNT
};
static constexpr const char* capname[CAP_COUNT] = {
    "cl", "cm", "ce", "se", "so", "is", "ks", "ke",
    "c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7",
    "d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7",
    "AF", "AB", "op", "ti", "te",
};
static char* capstr[CAP_COUNT];
static bool capowned[CAP_COUNT]; // replaced by a palette text: ours to free

// Moving characters sideways within a row: delete one or n, insert one
// or n blanks, or insert mode.
enum { SH_DC, SH_DCN, SH_IC, SH_ICN, SH_IM, SH_EI, SHIFT_COUNT };
static constexpr const char* shiftname[SHIFT_COUNT] = {"dc", "DC", "ic", "IC", "im", "ei"};
static char* shiftstr[SHIFT_COUNT];

static char tcbuf[1024]; // the entry, for description libraries that use it
static char tcarea[4096]; // fetched strings: a full entry fits several times over
static char* tcnext;

// Fallback cursor motion for entries without "cm".
static char* homestr;
static char* downstr;
static char* rightstr;

static int cfcolor = -1, cbcolor = -1;
static int ncolors; // "Co": 16 or more gives colours 8-15 their bright forms

// Terminals that understand the xterm private modes: bracketed paste and
// mouse reports are asked for only there.
static bool xtermlike;
static bool modes_on; // between open and close, and not handed to a shell
static bool alt_on, paste_on, mouse_on;
// The initialisation string soft-resets the terminal, and some terminals
// clear the screen on its column-mode part: it goes out once per open, on
// the alternate screen when there is one, never over the user's screen.
static bool init_due;  // the open's initialisation string is still to send
static bool alt_left;  // the modes went off on the alternate screen: the user's screen is back

// A size change wakes a blocked read through this pipe; the handler does
// nothing else, the reader applies the new size.
static int winchpipe[2] = {-1, -1};
static bool opened_before;

static struct termios savedmodes, rawmodes;
static bool opened; // savedmodes hold the modes to go back to

static char obuf[256];
static int ofill;

constexpr int NQUEUE = 64;
static int inq[NQUEUE];
static int qhead, qtail;

// The key-capability table: termcap string and the code it delivers.
struct KeyCap {
    const char* cap;
    int code;
};
static constexpr KeyCap keycaps[] = {
    {"bt", KEY_SHIFT | KEY_CTRL | 'i'},
    {"k1", KEY_SPEC | '1'}, {"k2", KEY_SPEC | '2'}, {"k3", KEY_SPEC | '3'},
    {"k4", KEY_SPEC | '4'}, {"k5", KEY_SPEC | '5'}, {"k6", KEY_SPEC | '6'},
    {"k7", KEY_SPEC | '7'}, {"k8", KEY_SPEC | '8'}, {"k9", KEY_SPEC | '9'},
    {"k0", KEY_SPEC | '0'}, {"k;", KEY_SPEC | '0'},
    {"F1", KEY_SHIFT | KEY_SPEC | '1'}, {"F2", KEY_SHIFT | KEY_SPEC | '2'},
    {"F3", KEY_SHIFT | KEY_SPEC | '3'}, {"F4", KEY_SHIFT | KEY_SPEC | '4'},
    {"F5", KEY_SHIFT | KEY_SPEC | '5'}, {"F6", KEY_SHIFT | KEY_SPEC | '6'},
    {"F7", KEY_SHIFT | KEY_SPEC | '7'}, {"F8", KEY_SHIFT | KEY_SPEC | '8'},
    {"F9", KEY_SHIFT | KEY_SPEC | '9'}, {"FA", KEY_SHIFT | KEY_SPEC | '0'},
    {"kA", KEY_CTRL | 'O'}, {"kb", KEY_CTRL | 'H'}, {"kC", KEY_CTRL | 'L'},
    {"kD", KEY_SPEC | 'D'}, {"kd", KEY_SPEC | 'N'}, {"kE", KEY_CTRL | 'K'},
    {"kF", KEY_CTRL | 'V'}, {"kH", KEY_SPEC | '>'}, {"@7", KEY_SPEC | '>'},
    {"kh", KEY_SPEC | '<'}, {"kI", KEY_SPEC | 'C'}, {"kL", KEY_CTRL | 'K'},
    {"kl", KEY_SPEC | 'B'}, {"kN", KEY_SPEC | 'V'}, {"kP", KEY_SPEC | 'Z'},
    {"kR", KEY_CTRL | 'Z'}, {"kr", KEY_SPEC | 'F'}, {"ku", KEY_SPEC | 'P'},
    {"K1", KEY_SPEC | '<'}, {"K2", KEY_SPEC | 'V'}, {"K3", ' '},
    {"K4", KEY_SPEC | '>'}, {"K5", KEY_CTRL | 'V'}, {"kw", KEY_CTRL | 'E'},
};

// What xterm-like terminals send outside keypad-transmit mode (and what
// many entries leave out). Registered after the entry's own strings, so
// an entry that gives one of these bytes another meaning wins.
static constexpr KeyCap normalkeys[] = {
    {"\033[A", KEY_SPEC | 'P'}, {"\033[B", KEY_SPEC | 'N'},
    {"\033[C", KEY_SPEC | 'F'}, {"\033[D", KEY_SPEC | 'B'},
    {"\033OA", KEY_SPEC | 'P'}, {"\033OB", KEY_SPEC | 'N'},
    {"\033OC", KEY_SPEC | 'F'}, {"\033OD", KEY_SPEC | 'B'},
    {"\033[H", KEY_SPEC | '<'}, {"\033[F", KEY_SPEC | '>'},
    {"\033OH", KEY_SPEC | '<'}, {"\033OF", KEY_SPEC | '>'},
    {"\033[1~", KEY_SPEC | '<'}, {"\033[4~", KEY_SPEC | '>'},
    {"\033[7~", KEY_SPEC | '<'}, {"\033[8~", KEY_SPEC | '>'},
    {"\033[2~", KEY_SPEC | 'C'}, {"\033[3~", KEY_SPEC | 'D'},
    {"\033[5~", KEY_SPEC | 'Z'}, {"\033[6~", KEY_SPEC | 'V'},
    // With Control held, xterm-like terminals add ";5": word and paragraph
    // motion under the default bindings, never bytes typed into the text.
    {"\033[1;5A", KEY_SPEC | KEY_CTRL | 'P'}, {"\033[1;5B", KEY_SPEC | KEY_CTRL | 'N'},
    {"\033[1;5C", KEY_SPEC | KEY_CTRL | 'F'}, {"\033[1;5D", KEY_SPEC | KEY_CTRL | 'B'},
    {"\033[5;5~", KEY_SPEC | KEY_CTRL | 'Z'}, {"\033[6;5~", KEY_SPEC | KEY_CTRL | 'V'},
};

// Changing the line modes can be interrupted by a signal; try again then.
static int setmodes(int when, const struct termios* t)
{
    int r;
    while ((r = tcsetattr(tt_infd, when, t)) != 0 && errno == EINTR) {
    }
    return r;
}

static void fatal(const char* text)
{
    std::puts(text);
    std::exit(1);
}

// Fetches one capability string into our own area; a string that would
// not fit is treated as absent rather than overrunning the area.
static char* fetch(const char* name)
{
    char id[3] = {name[0], name[1], '\0'}; // tgetstr wants a writable name
    const char* s = tgetstr(id, nullptr);
    if (s == nullptr)
        return nullptr;
    size_t len = std::strlen(s) + 1;
    if (len > (size_t)(tcarea + sizeof tcarea - tcnext))
        return nullptr;
    char* copy = tcnext;
    std::memcpy(copy, s, len);
    tcnext += len;
    return copy;
}

const char* tcap_string(const char* name)
{
    for (int i = 0; i < CAP_COUNT; ++i)
        if (std::strcmp(capname[i], name) == 0)
            return capstr[i];
    return nullptr;
}

// Keys and screen need a terminal: when standard input or output is
// redirected (text piped in, output to a log) the controlling terminal
// takes its place, for the editor and for the commands it runs; the
// original standard input is kept for "-". Descriptors chosen by tests stay.
static void use_tty()
{
    if (tt_infd != 0 || tt_outfd != 1 || (isatty(0) && isatty(1)))
        return;
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY);
    if (fd < 0)
        return;
    if (!isatty(0)) {
        tt_stdin = fcntl(0, F_DUPFD_CLOEXEC, 3);
        dup2(fd, 0);
    }
    if (!isatty(1))
        dup2(fd, 1);
    if (fd > 2) // else it filled a closed standard descriptor: keep it
        close(fd);
}

static int scopen()
{
    use_tty();
    const char* tv = std::getenv("TERM");
    if (tv == nullptr)
        fatal("Environment variable TERM not defined!");
    int st = tgetent(tcbuf, tv);
    if (st == -1)
        fatal("Cannot open termcap file");
    if (st == 0) {
        std::printf("Unknown terminal type %s!\n", tv);
        std::exit(1);
    }

    int r = tgetnum((char*)"li") - 1;
    int c = tgetnum((char*)"co");
    if (r <= 2 || c <= 2)
        fatal("Screen size is too small!");
    term.rows = term.max_rows = r;
    term.cols = term.max_cols = c;

    // Strings from an earlier open are in the area we are about to reuse.
    for (int i = 0; i < CAP_COUNT; ++i) {
        if (capowned[i])
            rfree(capstr[i]);
        capstr[i] = nullptr;
        capowned[i] = false;
    }
    tcnext = tcarea;
    reset = fetch("is");
    char* pc = fetch("pc");
    PC = pc != nullptr ? pc[0] : 0;
    UP = fetch("up");
    for (int i = 0; i < CAP_COUNT; ++i)
        capstr[i] = fetch(capname[i]);
    for (int i = 0; i < SHIFT_COUNT; ++i)
        shiftstr[i] = fetch(shiftname[i]);
    homestr = fetch("ho");
    downstr = fetch("do");
    rightstr = fetch("nd");

    if (capstr[CAP_CL] == nullptr && (capstr[CAP_CM] == nullptr || UP == nullptr))
        fatal("This terminal doesn't have enough power to run Pellinorax!");

    revexist = capstr[CAP_SO] != nullptr && capstr[CAP_SE] != nullptr;
    eolexist = capstr[CAP_CE] != nullptr;

    ncolors = tgetnum((char*)"Co");
    static constexpr const char* xtermnames[] = {"xterm", "rxvt", "screen", "tmux"};
    xtermlike = tgetstr((char*)"Km", nullptr) != nullptr;
    for (const char* name : xtermnames)
        if (std::strncmp(tv, name, std::strlen(name)) == 0)
            xtermlike = true;

    keyseq_clear();
    for (const KeyCap& k : keycaps)
        addkey(fetch(k.cap), k.code);
    for (const KeyCap& k : normalkeys)
        addkey(k.cap, k.code);
    csikeys = TRUE;

    if (ttopen() != 0)
        fatal("Cannot open terminal");
    ospeed = (short)cfgetospeed(&rawmodes);
    watchsize();
    // Coming back from a suspension: the terminal may have changed size.
    if (opened_before)
        winchsig = 1;
    opened_before = true;

    cfcolor = cbcolor = -1;
    modes_on = false;
    init_due = true;
    scmode(TMODE_ALL, TRUE);
    putpad(capstr[CAP_KS]);
    sckopen();
    return 0;
}

static int scclose()
{
    putpad(capstr[CAP_KE]);
    sckclose();
    // Leave in the terminal's own colours, not the last ones drawn.
    if (ansiexist() && (cfcolor >= 0 || cbcolor >= 0))
        putpad(capstr[CAP_OP]);
    scmode(TMODE_ALL, FALSE);
    ttflush();
    ttclose();
    return 0;
}

static void onwinch(int)
{
    int saved = errno;
    winchsig = 1;
    if (winchpipe[1] >= 0 && write(winchpipe[1], "w", 1) < 0) {
        // A full pipe already holds a wake-up.
    }
    errno = saved;
}

// Installs the size-change handler once, without SA_RESTART so that a
// blocked wait comes back.
static void watchsize()
{
    if (winchpipe[0] >= 0)
        return;
    if (pipe2(winchpipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        winchpipe[0] = winchpipe[1] = -1;
        return;
    }
    struct sigaction sa = {};
    sa.sa_handler = onwinch;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGWINCH, &sa, nullptr);
}

static void drainpipe()
{
    char junk[64];
    while (winchpipe[0] >= 0 && read(winchpipe[0], junk, sizeof junk) > 0) {
    }
}

// A terminal being dragged to a new size sends a burst of signals: wait
// until they pause, so the burst costs one redraw.
static void settle()
{
    for (;;) {
        drainpipe();
        struct pollfd p = {winchpipe[0], POLLIN, 0};
        if (winchpipe[0] < 0 || poll(&p, 1, 20) <= 0)
            return;
    }
}

int ttsize(int* rows, int* cols)
{
    struct winsize ws = {};
    if (ioctl(tt_outfd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0)
        return FALSE;
    *rows = ws.ws_row;
    *cols = ws.ws_col;
    return TRUE;
}

static int scnewsize(int* rows, int* cols)
{
    if (!winchsig)
        return FALSE;
    winchsig = 0;
    return ttsize(rows, cols);
}

// The private modes; each is sent only when its state changes.
static void setalt(bool on)
{
    if (on == alt_on || capstr[CAP_TI] == nullptr || capstr[CAP_TE] == nullptr)
        return;
    putpad(capstr[on ? CAP_TI : CAP_TE]);
    alt_on = on;
}

static void setpaste(bool on)
{
    if (on == paste_on || !xtermlike)
        return;
    putpad(on ? "\033[?2004h" : "\033[?2004l");
    paste_on = on;
}

static void setmouse(bool on)
{
    if (on == mouse_on || !xtermlike)
        return;
    // Button-event tracking (drags report motion), in the SGR form whose
    // coordinates have no upper limit.
    putpad(on ? "\033[?1002h\033[?1006h" : "\033[?1006l\033[?1002l");
    mouse_on = on;
}

static void scmode(int which, int on)
{
    int silent = tt_silent;
    tt_silent = 0; // a terminal too small to draw on still gets its modes back
    switch (which) {
    case TMODE_ALL:
        modes_on = on;
        if (on)
            setalt(want_altscreen);
        // Its soft reset would undo the modes that follow.
        if (on && init_due)
            putpad(capstr[CAP_IS]);
        init_due = false;
        alt_left = !on && alt_on;
        setpaste(on);
        setmouse(on && want_mouse);
        if (!on)
            setalt(false);
        break;
    case TMODE_ALTSCREEN:
        want_altscreen = on;
        if (modes_on)
            setalt(on);
        break;
    case TMODE_MOUSE:
        want_mouse = on;
        if (modes_on)
            setmouse(on);
        break;
    }
    ttflush();
    tt_silent = silent;
}

static void sckopen()
{
    putpad(capstr[CAP_KS]);
    ttflush();
}

static void sckclose()
{
    putpad(capstr[CAP_KE]);
    ttflush();
}

int ttopen()
{
    std::strcpy(os, "UNIX");
    if (tcgetattr(tt_infd, &savedmodes) != 0) {
        std::perror("Cannot TCGETA");
        return -1;
    }
    rawmodes = savedmodes;
    rawmodes.c_iflag &= ~(INLCR | IGNCR | ICRNL);
    // Flow control would swallow ^S and ^Q, which are editing keys.
    rawmodes.c_iflag &= ~(IXON | IXOFF);
    rawmodes.c_lflag &= ~(ISIG | ICANON | ECHO | IEXTEN);
    // Reads block for one byte; timed waits are made with poll.
    rawmodes.c_cc[VMIN] = 1;
    rawmodes.c_cc[VTIME] = 0;
    if (setmodes(TCSADRAIN, &rawmodes) != 0) {
        std::perror("Cannot TCSETA");
        return -1;
    }
    opened = true;
    return 0;
}

static int writeall(const char* p, int n)
{
    while (n > 0) {
        ssize_t w = write(tt_outfd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            // Output into a pipe whose reader has gone (there was no
            // terminal to put in its place) will never be seen again: as
            // good as a hang-up, and answered the same way.
            if (errno == EPIPE)
                hupsig = 1;
            return 1;
        }
        if (w == 0)
            return 1;
        p += w;
        n -= (int)w;
    }
    return 0;
}

// The initialisation string again on the way out, only where the editor
// drew on the user's screen itself. Behind the alternate screen the user's
// screen needs no reset: every mode the editor set is switched off by name.
static bool reset_due()
{
    return reset != nullptr && !alt_on && !alt_left;
}

int ttclose()
{
    if (reset_due())
        writeall(reset, (int)std::strlen(reset));
    opened = false;
    return setmodes(TCSADRAIN, &savedmodes) != 0 ? -1 : 0;
}

int ttputc(int c)
{
    if (tt_silent)
        return 0;
    if (ofill >= (int)sizeof obuf)
        ttflush();
    obuf[ofill++] = (char)c;
    return 0;
}

int ttflush()
{
    int n = ofill;
    ofill = 0;
    if (n == 0)
        return 0;
    return writeall(obuf, n);
}

void putpad(const char* s)
{
    if (s != nullptr)
        tputs(s, 1, ttputc);
}

// Bytes read from the terminal but not yet taken: a paste or a burst of
// keys arrives in one read instead of one call per byte.
static unsigned char ibuf[4096];
static int ipos, ilen;

// One byte within ms milliseconds (ms < 0: as long as it takes): 1 with
// the byte, 0 when nothing came (time-out, end of file, or, for an
// unbounded wait or when sizestop is set, a size change to apply first),
// -1 when the input has gone for good.
static int readbyte(unsigned char* b, int ms, bool sizestop = false)
{
    sizestop = sizestop || ms < 0;
    for (;;) {
        if (ipos < ilen) {
            *b = ibuf[ipos++];
            return 1;
        }
        if (hupsig)
            return -1;
        if (sizestop && winchsig)
            return 0;
        struct pollfd fds[2] = {{tt_infd, POLLIN, 0}, {winchpipe[0], POLLIN, 0}};
        int n = poll(fds, winchpipe[0] >= 0 ? 2 : 1, ms);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue; // the loop checks hupsig and winchsig
            return -1;
        }
        if (n == 0)
            return 0;
        if (winchpipe[0] >= 0 && (fds[1].revents & POLLIN)) {
            drainpipe();
            if (fds[0].revents == 0)
                continue; // the loop checks winchsig
        }
        ssize_t r = read(tt_infd, ibuf, sizeof ibuf);
        if (r > 0) {
            ipos = 0;
            ilen = (int)r;
            continue;
        }
        if (r == 0)
            return ms < 0 ? -1 : 0;
        if (errno == EINTR || errno == EAGAIN)
            continue;
        return -1;
    }
}

int grabwait()
{
    if (inputgone)
        return -1;
    unsigned char b;
    int r = readbyte(&b, -1);
    if (r == 1)
        return b;
    if (r == 0 && winchsig && !hupsig)
        return -2;
    // A blocking read that returns nothing means the terminal hung up.
    inputgone = 1;
    return -1;
}

int grabnowait()
{
    if (inputgone)
        return -1;
    unsigned char b;
    int r = readbyte(&b, esctime);
    if (r < 0) {
        inputgone = 1;
        return -1;
    }
    // A hang-up also reads as nothing here; the next blocking read sees it.
    return r == 1 ? b : -1;
}

int grabpaste(std::string* out)
{
    static constexpr char endmark[] = "\033[201~";
    constexpr size_t marklen = sizeof endmark - 1;
    out->clear();
    for (;;) {
        // Whole buffers at a time: a paste of megabytes is no key loop.
        if (ipos < ilen) {
            size_t before = out->size();
            out->append((const char*)ibuf + ipos, (size_t)(ilen - ipos));
            ipos = ilen;
            size_t from = before >= marklen ? before - marklen + 1 : 0;
            size_t at = out->find(endmark, from);
            if (at != std::string::npos) {
                // Bytes after the marker are keys typed after the paste.
                size_t rest = out->size() - (at + marklen);
                ipos = ilen - (int)rest;
                out->resize(at);
                return TRUE;
            }
        }
        unsigned char b;
        int r = readbyte(&b, 10000);
        if (r != 1) {
            if (r < 0)
                inputgone = 1;
            return FALSE; // the paste never ended: what came is kept
        }
        --ipos; // the byte goes through the buffer scan above
    }
}

void qin(int code)
{
    if (qtail >= NQUEUE) {
        scbeep();
        return;
    }
    inq[qtail++] = code;
}

void qrep(int code)
{
    qhead = qtail = 0;
    qin(code);
}

int ttgetc()
{
    ttflush();
    while (qhead == qtail) {
        if (inputgone)
            return 7; // ^G unwinds every reader
        if (winchsig && upcall.resized) {
            settle();
            upcall.resized();
            ttflush();
        }
        qhead = qtail = 0;
        cook();
    }
    int c = inq[qhead++];
    if (qhead == qtail)
        qhead = qtail = 0;
    return c;
}

// The wait is the read itself, timed by the terminal: while pauses are
// watched for, typing costs no more system calls than without.
int waitinput(int ms)
{
    if (qhead != qtail || ipos < ilen || inputgone)
        return 1;
    unsigned char b;
    // A size change ends the pause too: the key read that follows draws it.
    int r = readbyte(&b, ms, true);
    if (r < 0) {
        inputgone = 1; // the read that follows returns the abort key
        return 1;
    }
    if (r == 0)
        return 0;
    --ipos; // read ahead: the byte stays in the buffer for the next read
    return 1;
}

int typahead()
{
    if (qhead != qtail || ipos < ilen)
        return 1;
    int n = 0;
    if (ioctl(tt_infd, FIONREAD, &n) < 0 || n < 0)
        return 0;
    return n;
}

int ttabort(int byte)
{
    int n = 0;
    if (ioctl(tt_infd, FIONREAD, &n) == 0 && n > 0) {
        // Bytes taken while the editor is busy join those not yet read.
        if (ipos > 0) {
            std::memmove(ibuf, ibuf + ipos, (size_t)(ilen - ipos));
            ilen -= ipos;
            ipos = 0;
        }
        int space = (int)sizeof ibuf - ilen;
        if (n > space)
            n = space;
        // The bytes are there: in either read mode this returns at once.
        ssize_t r = n > 0 ? read(tt_infd, ibuf + ilen, n) : 0;
        if (r > 0)
            ilen += (int)r;
    }
    // Bytes already taken from the terminal come first.
    for (int i = qhead; i < qtail; ++i) {
        if (inq[i] == byte) {
            qhead = i + 1;
            if (qhead == qtail)
                qhead = qtail = 0;
            return 1;
        }
    }
    for (int i = ipos; i < ilen; ++i) {
        if (ibuf[i] == byte) {
            // What was typed at a busy editor before the abort goes with
            // it, keys taken earlier (while an escape sequence was waited
            // for) included.
            qhead = qtail = 0;
            ipos = i + 1;
            return 1;
        }
    }
    return 0;
}

void ttrestore_now()
{
    if (!opened)
        return;
    const char* ke = capstr[CAP_KE];
    if (ke)
        (void)!write(tt_outfd, ke, std::strlen(ke));
    // The private modes the editor asked for, and the user's own screen.
    static constexpr char pasteoff[] = "\033[?2004l", mouseoff[] = "\033[?1006l\033[?1002l";
    if (paste_on)
        (void)!write(tt_outfd, pasteoff, sizeof pasteoff - 1);
    if (mouse_on)
        (void)!write(tt_outfd, mouseoff, sizeof mouseoff - 1);
    if (alt_on && capstr[CAP_TE])
        (void)!write(tt_outfd, capstr[CAP_TE], std::strlen(capstr[CAP_TE]));
    if (reset_due())
        (void)!write(tt_outfd, reset, std::strlen(reset));
    (void)!write(tt_outfd, "\r\n", 2);
    tcsetattr(tt_infd, TCSANOW, &savedmodes);
}

static int sceeol()
{
    putpad(capstr[CAP_CE]);
    return 0;
}

static int sceeop()
{
    scfcol(gfcolor);
    scbcol(gbcolor);
    putpad(capstr[CAP_CL]);
    return 0;
}

static int scbeep()
{
    ttputc(7);
    return 0;
}

static int screv(int on)
{
    if (on) {
        putpad(capstr[CAP_SO]);
        return 0;
    }
    putpad(capstr[CAP_SE]);
    // Leaving standout may reset the colours too: send them again. A reset
    // leaves the terminal's defaults, which are the start colours here.
    int f = cfcolor, b = cbcolor;
    if (ansiexist() && (f == 7 || f < 0) && (b == 0 || b < 0))
        return 0;
    cfcolor = cbcolor = -1;
    scfcol(f);
    scbcol(b);
    return 0;
}

static int scnothing(const char*)
{
    return 0;
}

// ANSI colours from "AF"/"AB" for entries without "c0".."c7": 0-7 are
// the ANSI ones, 8-15 the bright ones where the entry has 16 colours.
// The start colours (7 on 0) are the terminal's own defaults ("op"), so
// a light or dark theme is kept until another colour is chosen.
static void ansicolor(bool fg, int color)
{
    int n = color & 15;
    if (n >= 8 && ncolors < 16)
        n &= 7;
    putpad(tgoto(capstr[fg ? CAP_AF : CAP_AB], 0, n));
}

static void ansicolors(bool fgnew, bool bgnew)
{
    bool fgdefault = fgnew && cfcolor == 7, bgdefault = bgnew && cbcolor == 0;
    if ((fgdefault || bgdefault) && capstr[CAP_OP] != nullptr) {
        // "op" resets both: the other one goes out again.
        putpad(capstr[CAP_OP]);
        if (cfcolor >= 0 && cfcolor != 7)
            ansicolor(true, cfcolor);
        if (cbcolor >= 0 && cbcolor != 0)
            ansicolor(false, cbcolor);
        return;
    }
    if (fgnew && cfcolor >= 0)
        ansicolor(true, cfcolor);
    if (bgnew && cbcolor >= 0)
        ansicolor(false, cbcolor);
}

static bool ansiexist()
{
    return capstr[CAP_C0] == nullptr && capstr[CAP_AF] != nullptr && capstr[CAP_AB] != nullptr;
}

static int scfcol(int color)
{
    if (color == cfcolor)
        return 0;
    if (ansiexist()) {
        cfcolor = color;
        ansicolors(true, false);
        return 0;
    }
    if (capstr[CAP_C0] == nullptr)
        return 0;
    if (color >= 0)
        putpad(capstr[CAP_C0 + (color & 7)]);
    cfcolor = color;
    return 0;
}

static int scbcol(int color)
{
    if (color == cbcolor)
        return 0;
    if (ansiexist()) {
        cbcolor = color;
        ansicolors(false, true);
        return 0;
    }
    if (capstr[CAP_C0] == nullptr)
        return 0;
    if (color >= 0)
        putpad(capstr[CAP_D0 + (color & 7)]);
    cbcolor = color;
    return 0;
}

static int sclen(const char* s) { return (int)std::strlen(s); }

static int scshift(int n, int dry)
{
    int k = n < 0 ? -n : n;
    if (k == 0)
        return 0;
    // With insert mode, "ic" is what goes before each character typed in
    // it, not an insertion of its own.
    const char* one = n < 0 ? shiftstr[SH_DC] : shiftstr[SH_IM] ? nullptr : shiftstr[SH_IC];
    const char* many = shiftstr[n < 0 ? SH_DCN : SH_ICN];
    const char* s = many ? tgoto(many, 0, k) : nullptr;
    // The parameterised form, or the single one repeated, whichever is shorter.
    if (s && (!one || sclen(s) <= k * sclen(one))) {
        if (!dry)
            putpad(s);
        return sclen(s);
    }
    if (one) {
        if (!dry)
            for (int i = 0; i < k; ++i)
                putpad(one);
        return k * sclen(one);
    }
    // Insert mode: blanks written in it push the row right; backspaces
    // bring the cursor back.
    if (n > 0 && shiftstr[SH_IM] && shiftstr[SH_EI]) {
        if (!dry) {
            putpad(shiftstr[SH_IM]);
            for (int i = 0; i < k; ++i)
                ttputc(' ');
            putpad(shiftstr[SH_EI]);
            for (int i = 0; i < k; ++i)
                ttputc('\b');
        }
        return sclen(shiftstr[SH_IM]) + sclen(shiftstr[SH_EI]) + 2 * k;
    }
    return -1;
}

static int scmove(int row, int col)
{
    if (capstr[CAP_CM] != nullptr) {
        putpad(tgoto(capstr[CAP_CM], col, row));
        return 0;
    }
    // No cursor addressing: home, then step down and right.
    if (homestr == nullptr)
        return 0;
    putpad(homestr);
    for (int i = 0; i < row && downstr != nullptr; ++i)
        putpad(downstr);
    for (int i = 0; i < col && rightstr != nullptr; ++i)
        putpad(rightstr);
    return 0;
}

int spal(char* text)
{
    bool keymap = std::strncmp(text, "KEYMAP ", 7) == 0;
    bool clrmap = std::strncmp(text, "CLRMAP ", 7) == 0;
    if (!keymap && !clrmap)
        return 0;
    char* first = text + 7;
    char* blank = std::strchr(first, ' ');
    if (blank == nullptr || blank[1] == '\0')
        return 1;
    *blank = '\0';
    char* second = blank + 1;
    if (keymap) {
        addkey(second, stock(first));
        return 0;
    }
    int n = std::atoi(first);
    if (n < 0 || n > 15)
        return 1;
    int slot = n < 8 ? CAP_C0 + n : CAP_D0 + (n - 8);
    char* copy = copystr(second);
    if (copy == nullptr)
        return 1;
    if (capowned[slot])
        rfree(capstr[slot]);
    capstr[slot] = copy;
    capowned[slot] = true;
    return 0;
}
