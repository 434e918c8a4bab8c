#include "display/tcap.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termcap.h>
#include <termios.h>
#include <unistd.h>

#include "display/keyseq.h"
#include "display/term.h"
#include "text/alloc.h"
#include "text/records.h"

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

Terminal term = {
    120, 0, 132, 0, 0, 0, 8, 64, 10,
    scopen, scclose, sckopen, sckclose, ttgetc, ttputc, ttflush, scmove,
    sceeol, sceeop, sceeop, scbeep, screv, scnothing, scfcol, scbcol, typahead, ttabort, waitinput,
};

int inputgone;
volatile sig_atomic_t hupsig;
int tt_infd = 0, tt_outfd = 1;
int tt_stdin = 0;

char* reset;
int revexist = 0;
int eolexist = 1;
char os[16];

// The capability strings, in fetch order.
enum {
    CAP_CL, CAP_CM, CAP_CE, CAP_SE, CAP_SO, CAP_IS, CAP_KS, CAP_KE,
    CAP_C0, CAP_D0 = CAP_C0 + 8, CAP_COUNT = CAP_D0 + 8
};
static constexpr const char* capname[CAP_COUNT] = {
    "cl", "cm", "ce", "se", "so", "is", "ks", "ke",
    "c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7",
    "d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7",
};
static char* capstr[CAP_COUNT];
static bool capowned[CAP_COUNT]; // replaced by a palette text: ours to free

static char tcbuf[1024]; // the entry, for description libraries that use it
static char tcarea[4096]; // fetched strings: a full entry fits several times over
static char* tcnext;

// Fallback cursor motion for entries without "cm".
static char* homestr;
static char* downstr;
static char* rightstr;

static int cfcolor = -1, cbcolor = -1;

static struct termios savedmodes, rawmodes;
static bool opened; // savedmodes hold the modes to go back to

// Bytes taken from the terminal while the editor was busy (looking for the
// abort key); they are read before anything new.
static unsigned char ahead[256];
static int aheadn;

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
    homestr = fetch("ho");
    downstr = fetch("do");
    rightstr = fetch("nd");

    if (capstr[CAP_CL] == nullptr && (capstr[CAP_CM] == nullptr || UP == nullptr))
        fatal("This terminal doesn't have enough power to run Pellinorax!");

    revexist = capstr[CAP_SO] != nullptr && capstr[CAP_SE] != nullptr;
    eolexist = capstr[CAP_CE] != nullptr;

    keyseq_clear();
    for (const KeyCap& k : keycaps)
        addkey(fetch(k.cap), k.code);
    for (const KeyCap& k : normalkeys)
        addkey(k.cap, k.code);

    if (ttopen() != 0)
        fatal("Cannot open terminal");
    ospeed = (short)cfgetospeed(&rawmodes);

    cfcolor = cbcolor = -1;
    putpad(capstr[CAP_IS]);
    putpad(capstr[CAP_KS]);
    sckopen();
    return 0;
}

static int scclose()
{
    putpad(capstr[CAP_KE]);
    sckclose();
    ttflush();
    ttclose();
    return 0;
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
            return 1;
        }
        if (w == 0)
            return 1;
        p += w;
        n -= (int)w;
    }
    return 0;
}

int ttclose()
{
    if (reset != nullptr)
        writeall(reset, (int)std::strlen(reset));
    opened = false;
    return setmodes(TCSADRAIN, &savedmodes) != 0 ? -1 : 0;
}

int ttputc(int c)
{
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

// Switch the raw modes between the blocking and the timed read, only
// when they are not already the wanted one.
static void readmode(int vmin, int vtime)
{
    if (rawmodes.c_cc[VMIN] == vmin && rawmodes.c_cc[VTIME] == vtime)
        return;
    rawmodes.c_cc[VMIN] = (cc_t)vmin;
    rawmodes.c_cc[VTIME] = (cc_t)vtime;
    setmodes(TCSANOW, &rawmodes);
}

// One read of one byte: 1 with the byte, 0 when nothing came (time-out,
// or end of file), -1 when the input has gone for good.
static int readbyte(unsigned char* b)
{
    if (aheadn > 0) {
        *b = ahead[0];
        std::memmove(ahead, ahead + 1, --aheadn);
        return 1;
    }
    for (;;) {
        if (hupsig)
            return -1;
        ssize_t r = read(tt_infd, b, 1);
        if (r == 1)
            return 1;
        if (r == 0)
            return 0;
        if (errno == EINTR)
            continue; // the loop checks hupsig
        if (errno == EAGAIN)
            return 0;
        return -1;
    }
}

int grabwait()
{
    if (inputgone)
        return -1;
    // A byte read ahead needs no read mode: switching it would cost every
    // key typed while pauses are watched for two more system calls.
    if (aheadn == 0)
        readmode(1, 0);
    unsigned char b;
    // A blocking read that returns nothing means the terminal hung up.
    if (readbyte(&b) != 1) {
        inputgone = 1;
        return -1;
    }
    return b;
}

int grabnowait()
{
    if (inputgone)
        return -1;
    if (aheadn == 0)
        readmode(0, 5);
    unsigned char b;
    int r = readbyte(&b);
    if (r < 0) {
        inputgone = 1;
        return -1;
    }
    // A hang-up also reads as nothing here; the next blocking read sees it.
    return r == 1 ? b : -1;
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
    if (qhead != qtail || aheadn > 0 || inputgone)
        return 1;
    int tenths = (ms + 99) / 100;
    readmode(0, tenths > 255 ? 255 : tenths);
    unsigned char b;
    int r = readbyte(&b);
    if (r < 0) {
        inputgone = 1; // the read that follows returns the abort key
        return 1;
    }
    if (r == 0)
        return 0;
    ahead[aheadn++] = b; // read ahead: the next read hands it out
    return 1;
}

int typahead()
{
    if (qhead != qtail || aheadn > 0)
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
        int space = (int)sizeof ahead - aheadn;
        if (n > space)
            n = space;
        // The bytes are there: in either read mode this returns at once.
        ssize_t r = n > 0 ? read(tt_infd, ahead + aheadn, n) : 0;
        if (r > 0)
            aheadn += (int)r;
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
    for (int i = 0; i < aheadn; ++i) {
        if (ahead[i] == byte) {
            // What was typed at a busy editor before the abort goes with
            // it, keys taken earlier (while an escape sequence was waited
            // for) included.
            qhead = qtail = 0;
            aheadn -= i + 1;
            std::memmove(ahead, ahead + i + 1, aheadn);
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
    if (reset)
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
    // Leaving standout may reset the colours too: send them again.
    int f = cfcolor, b = cbcolor;
    cfcolor = cbcolor = -1;
    scfcol(f);
    scbcol(b);
    return 0;
}

static int scnothing(const char*)
{
    return 0;
}

static int scfcol(int color)
{
    if (color == cfcolor || capstr[CAP_C0] == nullptr)
        return 0;
    if (color >= 0)
        putpad(capstr[CAP_C0 + (color & 7)]);
    cfcolor = color;
    return 0;
}

static int scbcol(int color)
{
    if (color == cbcolor || capstr[CAP_C0] == nullptr)
        return 0;
    if (color >= 0)
        putpad(capstr[CAP_D0 + (color & 7)]);
    cbcolor = color;
    return 0;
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
