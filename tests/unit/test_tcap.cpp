// The real terminal driver against private terminal descriptions. Each
// open runs in a child process: opening may end the process, and the
// description library keeps its state per process.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <filesystem>
#include <string>
#include <thread>

#include "display/keyseq.h"
#include "display/mlwrite.h"
#include "display/tcap.h"
#include "display/term.h"
#include "text/records.h"

namespace {

// Terminal descriptions: <XX> stands for capability XX so the output
// shows which strings were sent.
const char* entries = R"(
base|plain test terminal,
	lines#24, cols#80,
	clear=<CL>, cup=\E[%i%p1%d;%p2%dH, cuu1=<UP>, el=<CE>,
	smso=<SO>, rmso=<SE>, is2=<IS>, smkx=<KS>, rmkx=<KE>,
	kcuu1=\EOA, kcud1=\EOB, kf1=\EOP, khome=\E[1~,
tiny|smallest usable,
	lines#4, cols#3, use=base,
short|one line too few,
	lines#3, cols#80, use=base,
narrow|one column too few,
	lines#24, cols#2, use=base,
tall|more rows than a byte holds,
	lines#200, cols#300, use=base,
nocm|clear but no addressing,
	lines#24, cols#80, clear=<CL>, home=<HO>, cud1=<DO>, cuf1=<ND>,
nocl|addressing and up but no clear,
	lines#24, cols#80, cup=<CM%p1%d;%p2%d>, cuu1=<UP>,
weak|addressing but neither clear nor up,
	lines#24, cols#80, cup=<CM%p1%d;%p2%d>,
noce|no erase to end of line,
	lines#24, cols#80, clear=<CL>, cup=\E[%p1%d;%p2%dH, cuu1=<UP>, smso=<SO>,
	rmso=<SE>,
noso|standout without its end,
	lines#24, cols#80, clear=<CL>, cup=\E[%p1%d;%p2%dH, cuu1=<UP>, el=<CE>,
	smso=<SO>,
alt|with an alternate screen and mouse reports,
	smcup=<TI>, rmcup=<TE>, kmous=\E[M, use=base,
colour|with colour strings,
	c0=<F0>, c1=<F1>, c2=<F2>, c3=<F3>, c4=<F4>, c5=<F5>, c6=<F6>, c7=<F7>,
	d0=<B0>, d1=<B1>, d2=<B2>, d3=<B3>, d4=<B4>, d5=<B5>, d6=<B6>, d7=<B7>,
	use=base,
)";

// Set once for the suite, then read by in_child, whose children find their terminal descriptions
// here through TERMINFO.
std::string terminfo_dir;

// The descriptions are compiled once for the suite, since running tic is slow next to a test. The
// tests share the result and only read it; changes to the driver's state stay in the child that
// made them.
class TcapTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A writable array, because mkdtemp puts the real name in place of the X characters.
        char tmpl[] = "/tmp/tcaptestXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        terminfo_dir = tmpl;
        std::string src = terminfo_dir + "/entries.src";
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before tic reads it.
        std::ofstream(src) << entries;
        // With -x, tic keeps capabilities outside the standard set, which the c0 to c7 and d0 to
        // d7 strings of "colour" need.
        std::string cmd = "tic -x -o " + terminfo_dir + " " + src + " 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    // The colours and the message line as at start-up; no editor runs.
    void SetUp() override
    {
        records_init();
        mlwrite_init();
    }
    static void TearDownTestSuite()
    {
        // With an error code argument a failed removal is ignored instead of throwing out of the
        // teardown.
        std::error_code ec;
        std::filesystem::remove_all(terminfo_dir, ec);
    }
};

struct ChildRun {
    int status; // exit status, or -1 when the child did not exit normally
    std::string out;
};

// Everything the terminal has been sent so far.
std::string drain(int master)
{
    std::string s;
    char buf[512];
    pollfd p = {master, POLLIN, 0};
    // The output counts as finished once nothing has arrived for 50 ms. What is read is gone from
    // the terminal, so successive calls split the output into the stages a test prints.
    while (poll(&p, 1, 50) > 0 && (p.revents & POLLIN)) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0)
            break;
        s.append(buf, n);
    }
    // Escape bytes become the two characters \E, so that results read like the descriptions. The
    // replacement holds no escape byte itself, so the search comes to an end.
    for (size_t i; (i = s.find('\033')) != std::string::npos;)
        s.replace(i, 1, "\\E");
    return s;
}

// Runs body in a child whose terminal is a fresh pseudo-terminal of the
// given type; the child's standard output is returned.
ChildRun in_child(const char* type, const std::function<void(int master)>& body)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {-1, "pipe"};
    // Text still buffered here would be copied by fork and written a second time, into the pipe,
    // where it would spoil the child's output.
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        // Standard output goes to the pipe before the body runs, so messages the driver prints
        // before ending the process are caught as well as the test's own.
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        int master, slave;
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
            _exit(3);
        // The driver works on the slave side, while the body gets the master and plays the
        // terminal: it reads what was sent and types keys.
        tt_infd = tt_outfd = slave;
        setenv("TERMINFO", terminfo_dir.c_str(), 1);
        // These two variables can override the size in a description, and would make the results
        // depend on the window the tests are run from.
        unsetenv("LINES");
        unsetenv("COLUMNS");
        if (type != nullptr)
            setenv("TERM", type, 1);
        else
            unsetenv("TERM");
        body(master);
        // _exit does not flush stdio, so without this the printed report would be lost. _exit
        // itself keeps the child from running the exit handlers inherited from the test program.
        std::fflush(stdout);
        _exit(0);
    }
    // The parent's copy of the write end has to go, or the read loop below would never see the end
    // of the output.
    close(fds[1]);
    ChildRun r{-1, ""};
    char buf[512];
    // The pipe is emptied before the wait. The other way round, a child with more output than the
    // pipe holds would block while the parent waited for it.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        r.out.append(buf, n);
    close(fds[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    // A child killed by a signal keeps the initial -1, which matches no expected status.
    if (WIFEXITED(st))
        r.status = WEXITSTATUS(st);
    return r;
}

// When opening ends the process the report is not reached, and the output is just the driver's
// message. The unused parameter is there to fit in_child's body type.
void report_open(int)
{
    term.open();
    std::printf("rows=%d cols=%d max=%d/%d eol=%d rev=%d os=%s\n", term.rows, term.cols,
                term.max_rows, term.max_cols, eolexist, revexist, os);
}

// The reported rows are one less than the description's lines: 24 gives 23. The limits are tested
// from both sides: 4 lines by 3 columns opens, while 3 lines or 2 columns is refused. A missing
// clear or a missing cursor address is tolerated alone, but "weak", with neither clear nor up, is
// refused. Reverse video needs both smso and rmso, so "noso" reports rev=0.
TEST_F(TcapTest, OpeningSizesAndCapabilities)
{
    struct Case {
        const char* type;
        int status;
        std::string out;
    } cases[] = {
        {"base", 0, "rows=23 cols=80 max=23/80 eol=1 rev=1 os=UNIX\n"},
        {"tiny", 0, "rows=3 cols=3 max=3/3 eol=1 rev=1 os=UNIX\n"},
        {"tall", 0, "rows=199 cols=300 max=199/300 eol=1 rev=1 os=UNIX\n"},
        {"nocm", 0, "rows=23 cols=80 max=23/80 eol=0 rev=0 os=UNIX\n"},
        {"nocl", 0, "rows=23 cols=80 max=23/80 eol=0 rev=0 os=UNIX\n"},
        {"noce", 0, "rows=23 cols=80 max=23/80 eol=0 rev=1 os=UNIX\n"},
        {"noso", 0, "rows=23 cols=80 max=23/80 eol=1 rev=0 os=UNIX\n"},
        {"short", 1, "Screen size is too small!\n"},
        {"narrow", 1, "Screen size is too small!\n"},
        {"weak", 1, "This terminal doesn't have enough power to run Pellinorax!\n"},
        {"nosuchterm", 1, "Unknown terminal type nosuchterm!\n"},
        {nullptr, 1, "Environment variable TERM not defined!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type != nullptr ? c.type : "(unset)");
        ChildRun r = in_child(c.type, report_open);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
    }
}

TEST_F(TcapTest, NotATerminal)
{
    ChildRun r = in_child("base", [](int) {
        // The null device has no terminal modes to read or set, which makes the open fail after
        // the description was available.
        tt_infd = open("/dev/null", O_RDONLY);
        int err = open("/dev/null", O_WRONLY);
        dup2(err, 2); // perror's half of the report
        term.open();
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Cannot open terminal\n");
}

TEST_F(TcapTest, OpenAndCloseSendStringsAndRestoreModes)
{
    ChildRun r = in_child("base", [](int master) {
        termios before, raw, after;
        tcgetattr(tt_infd, &before);
        term.open();
        std::printf("open: %s\n", drain(master).c_str());
        tcgetattr(tt_infd, &raw);
        // The double negation turns each masked flag into 0 or 1, as the flag bits have different
        // values. With canonical mode off, vmin=1 lets a read return after a single byte.
        std::printf("raw: icanon=%d echo=%d isig=%d ixon=%d icrnl=%d vmin=%d\n",
                    !!(raw.c_lflag & ICANON), !!(raw.c_lflag & ECHO), !!(raw.c_lflag & ISIG),
                    !!(raw.c_iflag & IXON), !!(raw.c_iflag & ICRNL), raw.c_cc[VMIN]);
        term.close();
        std::printf("close: %s\n", drain(master).c_str());
        tcgetattr(tt_infd, &after);
        // Input, output and local flags and the control characters are compared; the control flags
        // and speeds are not.
        std::printf("restored=%d\n", before.c_iflag == after.c_iflag && before.c_oflag == after.c_oflag &&
                                         before.c_lflag == after.c_lflag &&
                                         std::memcmp(before.c_cc, after.c_cc, sizeof before.c_cc) == 0);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "open: <IS><KS><KS>\n"
                     "raw: icanon=0 echo=0 isig=0 ixon=0 icrnl=0 vmin=1\n"
                     "close: <KE><KE><IS>\n"
                     "restored=1\n");
}

// The initialisation string soft-resets the terminal, and some terminals
// clear on it: with an alternate screen it goes out on that screen only,
// before the modes it would reset, and never again on a way out; without
// one it keeps its old places.
TEST_F(TcapTest, InitialisationStringStaysOffTheUsersScreen)
{
    const std::string nl = "\r\r\n"; // the line discipline adds a return of its own
    const std::string on = "\\E[?2004h\\E[?1002h\\E[?1006h", off = "\\E[?2004l\\E[?1006l\\E[?1002l";
    // With the alternate screen <IS> follows <TI> at each full open and is absent elsewhere.
    // Without it <IS> also goes out where <TE> would, on leaving for the shell, on closing and on
    // the fatal path, but not on coming back from the shell.
    struct Case {
        int altscreen;
        std::string sent;
    } cases[] = {
        {TRUE, "open: <TI><IS>" + on + "<KS><KS>\n"
               "shell: " + off + "<TE> back: <TI>" + on + "\n"
               "close: <KE><KE>" + off + "<TE>\n"
               "reopen: <TI><IS>" + on + "<KS><KS>\n"
               "fatal: <KE>" + off + "<TE>" + nl},
        {FALSE, "open: <IS>" + on + "<KS><KS>\n"
                "shell: " + off + "<IS> back: " + on + "\n"
                "close: <KE><KE>" + off + "<IS>\n"
                "reopen: <IS>" + on + "<KS><KS>\n"
                "fatal: <KE>" + off + "<IS>" + nl},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.altscreen);
        ChildRun r = in_child("alt", [&c](int master) {
            // Set before the open, which already acts on it, and in the child, so the next case
            // starts from the parent's value.
            want_altscreen = c.altscreen;
            term.open();
            std::printf("open: %s\n", drain(master).c_str());
            // The modes go off before the screen is left and come on after it is entered again.
            // This short way out sends no <KE>, unlike term.close.
            term.set_mode(TMODE_ALL, FALSE); // as for a shell command
            ttclose();
            std::printf("shell: %s", drain(master).c_str());
            ttopen();
            term.set_mode(TMODE_ALL, TRUE);
            std::printf(" back: %s\n", drain(master).c_str());
            term.close();
            std::printf("close: %s\n", drain(master).c_str());
            term.open(); // continued after a suspension
            std::printf("reopen: %s\n", drain(master).c_str());
            // The fatal path sends <KE> once where term.close sends it twice, and ends with a
            // newline.
            ttrestore_now();
            std::printf("fatal: %s", drain(master).c_str());
        });
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.sent);
    }
}

// Positions count from 0 and the %i in cup adds one, so move(2, 5) sends 3;6. Without cup the
// cursor goes home and steps: two <DO> and three <ND> for move(2, 3). Colour 9 wraps to <F1>, and
// a colour already set is not sent again. Clearing first selects colours 7 and 0, and leaving
// reverse video sends the current pair again after <SE>.
TEST_F(TcapTest, ScreenOperations)
{
    struct Case {
        const char* type;
        std::function<void()> op;
        std::string sent;
    } cases[] = {
        {"base", [] { term.move(2, 5); }, "\\E[3;6H"},
        {"tall", [] { term.move(150, 250); }, "\\E[151;251H"},
        {"nocm", [] { term.move(2, 3); }, "<HO><DO><DO><ND><ND><ND>"},
        {"base", [] { term.erase_to_eol(); }, "<CE>"},
        {"noce", [] { term.erase_to_eol(); }, ""},
        {"base", [] { term.clear_desktop(); }, "<CL>"},
        {"base", [] { term.set_reverse(1); term.set_reverse(0); }, "<SO><SE>"},
        {"base", [] { term.beep(); }, "\a"},
        {"base", [] { term.set_foreground(3); term.set_background(4); }, ""},
        {"colour", [] { term.set_foreground(9); }, "<F1>"},
        {"colour", [] { term.set_foreground(3); term.set_foreground(3); }, "<F3>"},
        {"colour", [] { term.set_background(4); term.set_background(4); }, "<B4>"},
        {"colour", [] { term.erase_to_eop(); }, "<F7><B0><CL>"},
        {"colour", [] { term.set_foreground(2); term.set_background(5); term.set_reverse(0); },
         "<F2><B5><SE><F2><B5>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        ChildRun r = in_child(c.type, [&c](int master) {
            term.open();
            // Discards the opening strings, so that only what the operation sends is compared.
            drain(master);
            c.op();
            // Output is buffered in the driver, so it has to be flushed before the master can see
            // it.
            term.flush();
            std::printf("%s", drain(master).c_str());
        });
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.sent);
    }
}

// Six keys in 18 bytes give six codes. Up arrives as 0850 both as \EOA, which the description
// lists, and as \E[A, which it does not; \E[6~ is likewise known without an entry. A plain x stays
// 0078.
TEST_F(TcapTest, EntryKeysArriveAsSingleCodes)
{
    ChildRun r = in_child("base", [](int master) {
        term.open();
        const char typed[] = "\033OA\033[A\033OP\033[1~\033[6~x";
        // Typed after the open, when the terminal no longer holds input back until a line is
        // complete. The length leaves out the string's closing zero.
        if (write(master, typed, sizeof typed - 1) < 0)
            _exit(4);
        for (int i = 0; i < 6; ++i)
            std::printf("%04X ", term.read_code());
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "0850 0850 0831 083C 0856 0078 ");
}

// The wait for a pause in typing: it ends with nothing when no key comes,
// at once when one is there, and leaves the key to be read.
TEST_F(TcapTest, WaitForInputSeesPauseAndKey)
{
    ChildRun r = in_child("base", [](int master) {
        term.open();
        std::printf("idle=%d ", term.wait_input(20));
        if (write(master, "q", 1) != 1)
            _exit(4);
        // The long limit is not meant to run out: the key is already waiting, and any result other
        // than 0 counts as seen.
        std::printf("key=%d ", term.wait_input(60000) != 0);
        std::printf("read=%c", term.read_code());
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "idle=0 key=1 read=q");
}

// CLRMAP 12 replaces d4, since 12 - 8 = 4 is a background. Number 16 and a missing text give 1 and
// change nothing, so c3 is still <F3>. An unknown word gives 0, like success. After KEYMAP the new
// sequence reads as 0831, the code \EOP gives in the entry keys test.
TEST_F(TcapTest, PaletteTexts)
{
    ChildRun r = in_child("colour", [](int master) {
        term.open();
        struct {
            const char* text;
        } cases[] = {{"CLRMAP 12 <new>"}, {"CLRMAP 16 <x>"}, {"CLRMAP 3"},
                     {"CLRMAP 3 "},       {"NOTHING 1 2"},  {"KEYMAP FN1 \033[99~"}};
        for (auto& c : cases) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%s", c.text);
            std::printf("%d ", spal(buf));
        }
        std::printf("d4=%s c3=%s ", tcap_string("d4"), tcap_string("c3"));
        if (write(master, "\033[99~", 5) < 0)
            _exit(4);
        std::printf("%04X", term.read_code());
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "0 1 1 1 0 0 d4=<new> c3=<F3> 0831");
}

// The type a signal handler may write while the interrupted code goes on to read it.
static volatile sig_atomic_t ticks;
static void ontick(int)
{
    ticks = ticks + 1;
}

// Writes to a terminal that is slow to take them, interrupted by a signal
// again and again: every byte must still arrive, in order.
TEST(TcapOutput, FlushCompletesInterruptedWrites)
{
    int master, slave;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios t;
    tcgetattr(slave, &t);
    // Raw mode turns off output processing, so the bytes reach the master unchanged.
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    tt_outfd = slave;

    std::string sent;
    // Far more than a pseudo-terminal buffers, so writes have to wait and can be interrupted
    // midway. The running alphabet makes a lost or repeated piece show up as a shift.
    for (int i = 0; i < 300000; ++i)
        sent += (char)('a' + i % 26);
    std::string got;
    std::thread reader([&] {
        // The ticks are meant for the writer: a reader cut short by one
        // would stop draining and leave the writer blocked for ever.
        sigset_t alrm;
        sigemptyset(&alrm);
        sigaddset(&alrm, SIGALRM);
        pthread_sigmask(SIG_BLOCK, &alrm, nullptr);
        char buf[700];
        for (;;) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            // Once the slave is closed and drained, the read ends with 0 or an error, and either
            // one ends the thread.
            if (n <= 0)
                break;
            got.append(buf, n);
        }
    });

    struct sigaction sa = {}, old = {};
    sa.sa_handler = ontick; // no SA_RESTART: writes come back early
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(sigaction(SIGALRM, &sa, &old), 0);
    // The first tick and the interval are 200 microseconds each; the all-zero value disarms the
    // timer.
    itimerval every = {{0, 200}, {0, 200}}, off = {};
    ticks = 0;
    setitimer(ITIMER_REAL, &every, nullptr);
    int lost = 0;
    for (char c : sent)
        ttputc(c);
    lost = ttflush();
    // The timer stops before the old handler returns, because a late SIGALRM under the default
    // action would end the test program.
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &old, nullptr);
    close(slave); // the reader gets what is left, then the end
    // The reader fills got without a lock, so it may be looked at only after the join.
    reader.join();
    tt_outfd = 1;
    close(master);

    EXPECT_EQ(lost, 0);
    // Without a single tick no write was interrupted, and the test would have shown nothing.
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(got.size(), sent.size());
    // Compared as a truth value, so that a failure does not print two strings of 300000
    // characters.
    EXPECT_TRUE(got == sent);
}

} // namespace
