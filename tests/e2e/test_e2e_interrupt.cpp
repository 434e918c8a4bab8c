// Long work can be stopped, and ending the editor in any way while it
// works still saves what was typed: the real program in a
// pseudo-terminal, with real keys and real signals.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "pty_harness.h"

namespace {

const std::string quelt = QUELT_BINARY;

// A procedure that shows "busy" and then never ends, bound to M-1.
const char* const runaway = "store-procedure spin\n"
                            "insert-string busy\n"
                            "update-screen\n"
                            "!while TRUE\n"
                            "set %n 1\n"
                            "!endwhile\n"
                            "!endm\n"
                            "macro-to-key spin M-1\n";

struct Session {
    DirGuard guard; // first in, last out: the program ends before its files go
    std::string home;
    PtySession s;
    std::string doc;
    // The editor on doc.txt ("original"), with the given startup file.
    bool start(const std::string& rc)
    {
        char tmpl[] = "/tmp/quelt-intr-XXXXXX";
        home = mkdtemp(tmpl);
        guard.path = home;
        std::ofstream(home + "/.queltrc") << rc;
        doc = home + "/doc.txt";
        std::ofstream(doc) << "original\n";
        return s.start({quelt, doc}, 24, 80, "xterm", {"HOME=" + home}) && s.wait_text("original");
    }
};

TEST(Interrupt, AbortKeyStopsARunawayLoopAndTheEditorGoesOn)
{
    Session e;
    ASSERT_TRUE(e.start(runaway)) << e.s.dump();
    e.s.send("\0331");
    ASSERT_TRUE(e.s.wait_text("busyoriginal")) << e.s.dump();
    e.s.send("\007");
    ASSERT_TRUE(e.s.wait_text("[Aborted] in < [spin]> at line")) << e.s.dump();
    ASSERT_TRUE(e.s.wait_text("Press any key")) << e.s.dump();
    e.s.send(" ");
    e.s.send("X");
    ASSERT_TRUE(e.s.wait_text("busyXoriginal")) << e.s.dump();
    // The text and its undo are whole: undo takes back the typing, then
    // the procedure's insertion.
    e.s.send("\037\037");
    ASSERT_TRUE(e.s.wait_for([](const PtySession& p) { return p.row(0) == "original"; })) << e.s.dump();
    e.s.send("\030\003");
    ASSERT_TRUE(e.s.wait_text("Leave anyway")) << e.s.dump();
    e.s.send("y");
    ASSERT_TRUE(e.s.wait_exit()) << e.s.dump();
    EXPECT_EQ(e.s.status, 0);
    EXPECT_TRUE(e.s.modes_restored());
}

// A startup file that never ends: the abort key stops it and the editor
// starts.
TEST(Interrupt, AbortKeyStopsARunawayStartupFile)
{
    char tmpl[] = "/tmp/quelt-intr-XXXXXX";
    DirGuard home{mkdtemp(tmpl)};
    std::ofstream(home.path + "/.queltrc") << "insert-string busy\nupdate-screen\n!while TRUE\n!endwhile\n";
    PtySession s;
    ASSERT_TRUE(s.start({quelt}, 24, 80, "xterm", {"HOME=" + home.path}));
    ASSERT_TRUE(s.wait_text("busy")) << s.dump();
    s.send("\007");
    ASSERT_TRUE(s.wait_text("[Aborted] in < ")) << s.dump();
    ASSERT_TRUE(s.wait_text("Press any key")) << s.dump();
    s.send(" started");
    ASSERT_TRUE(s.wait_text("busystarted")) << s.dump();
}

// With a file named on the command line the report is still what shows
// at the pause, not the message of reading that file; and the abort key
// that stopped the startup file does not stop the search asked for by
// "-s" as well.
TEST(Interrupt, StoppedStartupFileIsReportedWhenAFileIsRead)
{
    char tmpl[] = "/tmp/quelt-intr-XXXXXX";
    DirGuard home{mkdtemp(tmpl)};
    std::ofstream(home.path + "/.queltrc") << "write-message busy\n!while TRUE\n!endwhile\n";
    std::ofstream(home.path + "/doc.txt") << "one\ntwo\nthree target\n";
    PtySession s;
    ASSERT_TRUE(s.start({quelt, "-starget", home.path + "/doc.txt"}, 24, 80, "xterm", {"HOME=" + home.path}));
    ASSERT_TRUE(s.wait_text("busy")) << s.dump();
    s.send("\007");
    ASSERT_TRUE(s.wait_text("Press any key")) << s.dump();
    EXPECT_TRUE(s.wait_text("[Aborted] in < .queltrc> at line ")) << s.dump();
    s.send(" X");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(2) == "three targetX"; })) << s.dump();
}

TEST(Interrupt, AbortKeyStopsAReplayedKeyboardMacro)
{
    Session e;
    ASSERT_TRUE(e.start(""));
    // A macro of one harmless key, replayed the largest number of times;
    // the abort key typed right behind it.
    e.s.send("\030(\001\030)");
    ASSERT_TRUE(e.s.wait_text("[End macro]")) << e.s.dump();
    e.s.send("\0252147483647\030e\007");
    ASSERT_TRUE(e.s.wait_text("[Aborted]")) << e.s.dump();
    e.s.send("Y");
    ASSERT_TRUE(e.s.wait_text("Yoriginal")) << e.s.dump();
}

// Reading a huge file stops at the abort key, even within one line of
// gigabytes (a sparse file), and the editor goes on.
TEST(Interrupt, AbortKeyStopsReadingAHugeFile)
{
    Session e;
    ASSERT_TRUE(e.start(""));
    std::string huge = e.home + "/huge";
    ASSERT_EQ(truncate((std::ofstream(huge), huge.c_str()), 50LL << 30), 0);
    e.s.send("\030\006" + huge + "\r");
    ASSERT_TRUE(e.s.wait_text("[Reading file]")) << e.s.dump();
    e.s.send("\007");
    ASSERT_TRUE(e.s.wait_text("[Aborted]")) << e.s.dump();
    e.s.send("Y");
    ASSERT_TRUE(e.s.wait_for([](const PtySession& p) { return p.row(0) == "Y"; })) << e.s.dump();
}

// SIGTERM or SIGHUP while a loop runs: the loop goes to the rescue.
TEST(Interrupt, TerminationWhileBusyRescuesAtOnce)
{
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        Session e;
        ASSERT_TRUE(e.start(runaway)) << e.s.dump();
        e.s.send("\0331");
        ASSERT_TRUE(e.s.wait_text("busyoriginal")) << e.s.dump();
        kill(e.s.pid, sig);
        ASSERT_TRUE(e.s.wait_exit()) << e.s.dump();
        EXPECT_EQ(e.s.status, 1);
        EXPECT_TRUE(e.s.modes_restored());
        EXPECT_EQ(file_bytes(e.doc), "original\n");
        EXPECT_EQ(file_bytes(e.doc + ".save"), "busyoriginal\n");
    }
}

// Termination while the editor waits for a shell command, which cannot
// look for the signal: the handler itself rescues after a grace period.
TEST(Interrupt, TerminationWhileWaitingForAProgramStillRescues)
{
    Session e;
    ASSERT_TRUE(e.start(""));
    e.s.send("typed ");
    ASSERT_TRUE(e.s.wait_text("typed original")) << e.s.dump();
    e.s.send("\030!echo running; sleep 20\r");
    ASSERT_TRUE(e.s.wait_text("running")) << e.s.dump();
    kill(e.s.pid, SIGTERM);
    ASSERT_TRUE(e.s.wait_exit()) << e.s.dump();
    EXPECT_EQ(e.s.status, 1);
    EXPECT_EQ(file_bytes(e.doc + ".save"), "typed original\n");
}

// A fatal signal, sent or from a fault (or kill -QUIT, a CPU-time limit
// reached, a bad system call, a trap): the changed buffer is saved, the
// terminal restored, and the process dies of that signal.
TEST(Interrupt, FatalSignalRescuesThenDiesOfIt)
{
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGQUIT, SIGXCPU, SIGSYS, SIGTRAP}) {
        SCOPED_TRACE(sig);
        Session e;
        ASSERT_TRUE(e.start(""));
        e.s.send("typed ");
        ASSERT_TRUE(e.s.wait_text("typed original")) << e.s.dump();
        kill(e.s.pid, sig);
        ASSERT_TRUE(e.s.wait_exit()) << e.s.dump();
        EXPECT_EQ(e.s.status, 128 + sig);
        EXPECT_TRUE(e.s.modes_restored());
        EXPECT_EQ(file_bytes(e.doc), "original\n");
        EXPECT_EQ(file_bytes(e.doc + ".save"), "typed original\n");
        struct stat sb {};
        ASSERT_EQ(stat((e.doc + ".save").c_str(), &sb), 0);
        EXPECT_EQ(sb.st_mode & 07777, 0600u);
    }
}

// Every other signal whose default ends a process asks the editor to end,
// as a termination does: at rest, while a loop runs, or while a shell
// command runs (the handler rescues after its grace period). The changed
// buffer is saved first, and the process then dies of the signal that came.
TEST(Interrupt, EndingSignalRescuesThenDiesOfIt)
{
    enum When { AT_REST, BUSY, IN_SHELL };
    struct Case {
        int sig;
        When when;
    } cases[] = {
        {SIGINT, AT_REST},   {SIGUSR1, AT_REST}, {SIGUSR2, AT_REST},   {SIGVTALRM, AT_REST},
        {SIGPROF, AT_REST},  {SIGPWR, AT_REST},  {SIGSTKFLT, AT_REST}, {SIGIO, AT_REST},
        {SIGRTMIN, AT_REST}, {SIGRTMAX, AT_REST}, {SIGINT, BUSY},      {SIGUSR1, BUSY},
        {SIGUSR2, IN_SHELL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sig) + (c.when == BUSY ? " busy" : c.when == IN_SHELL ? " in shell" : ""));
        Session e;
        ASSERT_TRUE(e.start(runaway)) << e.s.dump();
        e.s.send("typed ");
        ASSERT_TRUE(e.s.wait_text("typed original")) << e.s.dump();
        if (c.when == BUSY) {
            e.s.send("\0331");
            ASSERT_TRUE(e.s.wait_text("typed busyoriginal")) << e.s.dump();
        } else if (c.when == IN_SHELL) {
            e.s.send("\030!echo running; sleep 20\r");
            ASSERT_TRUE(e.s.wait_text("running")) << e.s.dump();
        }
        kill(e.s.pid, c.sig);
        ASSERT_TRUE(e.s.wait_exit()) << e.s.dump();
        EXPECT_EQ(e.s.status, 128 + c.sig);
        EXPECT_TRUE(e.s.modes_restored());
        EXPECT_EQ(file_bytes(e.doc), "original\n");
        std::string rescue = e.doc + ".save";
        EXPECT_EQ(file_bytes(rescue), c.when == BUSY ? "typed busyoriginal\n" : "typed original\n");
        struct stat sb {};
        ASSERT_EQ(stat(rescue.c_str(), &sb), 0);
        EXPECT_EQ(sb.st_mode & 07777, 0600u);
        EXPECT_NE(e.s.raw.find("Saved buffer doc.txt in " + rescue), std::string::npos) << e.s.raw;
    }
}

// A signal that whoever started the editor ignored (a shell running it in
// the background does so) stays ignored.
TEST(Interrupt, SignalIgnoredAtStartStaysIgnored)
{
    char tmpl[] = "/tmp/quelt-intr-XXXXXX";
    DirGuard home{mkdtemp(tmpl)};
    std::string doc = home.path + "/doc.txt";
    std::ofstream(doc) << "original\n";
    PtySession s;
    ASSERT_TRUE(s.start({"/bin/sh", "-c", "trap '' INT USR1; exec '" + quelt + "' '" + doc + "'"}, 24, 80, "xterm",
                        {"HOME=" + home.path}));
    ASSERT_TRUE(s.wait_text("original")) << s.dump();
    kill(s.pid, SIGINT);
    kill(s.pid, SIGUSR1);
    // A key typed after the signals is read after they were delivered.
    s.send("still ");
    ASSERT_TRUE(s.wait_text("still original")) << s.dump();
    EXPECT_FALSE(s.exited);
}

// A buffer hidden with ^U ^XB holds the user's text all the same.
TEST(Interrupt, HangUpRescuesHiddenBuffers)
{
    Session e;
    ASSERT_TRUE(e.start(""));
    e.s.send("word ");
    ASSERT_TRUE(e.s.wait_text("word original")) << e.s.dump();
    e.s.send("\025\030bdoc.txt\r");
    e.s.send("\030bother\r");
    ASSERT_TRUE(e.s.wait_text("other")) << e.s.dump();
    kill(e.s.pid, SIGHUP);
    ASSERT_TRUE(e.s.wait_exit()) << e.s.dump();
    EXPECT_EQ(e.s.status, 1);
    EXPECT_EQ(file_bytes(e.doc + ".save"), "word original\n");
}

} // namespace
