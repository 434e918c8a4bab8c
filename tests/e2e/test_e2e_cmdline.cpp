// The command line as a newcomer meets it: --help and --version answer
// without a terminal, "-" edits standard input, redirected standard input
// or output leaves the editor on the terminal, and M-? finds the help file
// wherever the program is.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "pty_harness.h"

namespace {

const std::string quelt = QUELT_BINARY;

struct Outcome {
    int status = -1;
    std::string out;
};

// Runs the program with no terminal at all: a new session, no TERM,
// standard input from /dev/null, standard output into a pipe (or to
// `outfile` when given).
Outcome run_detached(const std::vector<std::string>& args, const char* outfile = nullptr)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        unsetenv("TERM");
        int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        int out = outfile ? open(outfile, O_WRONLY) : fds[1];
        dup2(out, 1);
        close(fds[0]);
        std::vector<char*> argv{const_cast<char*>(quelt.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    Outcome r;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        r.out.append(buf, (size_t)n);
    close(fds[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
}

TEST(Invocation, HelpAndVersionAnswerWithoutATerminal)
{
    Outcome v = run_detached({"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, "quelt (Pellinorax) 4.00\n");
    // Among other options and files, still only the answer.
    Outcome v2 = run_detached({"-v", "notes.txt", "--version"});
    EXPECT_EQ(v2.status, 0);
    EXPECT_EQ(v2.out, v.out);

    Outcome h = run_detached({"--help"});
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.out.rfind("usage: quelt [options] [file ...]\n", 0), 0u) << h.out;
    for (const char* part : {"-sTEXT", "@file", "--version", ".queltrc", "quelt.hlp", "share/quelt", "PATH",
                             "^X^C"})
        EXPECT_NE(h.out.find(part), std::string::npos) << part << " missing from:\n" << h.out;

    // A usage nobody could read is a failure.
    Outcome full = run_detached({"--help"}, "/dev/full");
    EXPECT_EQ(full.status, 1);
    // Without these options the editor does want a terminal.
    Outcome plain = run_detached({});
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.out, "Environment variable TERM not defined!\n");
}

// The first screen is drawn once its mode line is.
bool started(const PtySession& p) { return p.row(p.rows - 2).rfind("====", 0) == 0; }

TEST(Invocation, UnknownOptionsAreIgnored)
{
    PtySession s;
    ASSERT_TRUE(s.start({quelt, "--no-such-option", "-z", "f.txt"}, 24, 80, "xterm"));
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(22).find("f.txt") != std::string::npos; }))
        << s.dump();
    s.send("\030\003");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    EXPECT_EQ(s.status, 0);
}

TEST(Invocation, DashReadsAPipeIntoBufferStdinAndTakesKeysFromTheTerminal)
{
    PtySession s;
    ASSERT_TRUE(s.start({"/bin/sh", "-c", "printf 'one\\ntwo\\nno newline' | exec '" + quelt + "' - other.txt"}, 24,
                        80, "xterm"));
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(2) == "no newline"; })) << s.dump();
    EXPECT_EQ(s.row(0), "one");
    EXPECT_EQ(s.row(1), "two");
    EXPECT_NE(s.row(22).find("stdin"), std::string::npos) << s.dump();
    EXPECT_EQ(s.row(22).find("File:"), std::string::npos) << "no file name: " << s.row(22);

    // Keys come from the terminal: the other file is a buffer too.
    s.send("\030\002"); // ^X^B
    ASSERT_TRUE(s.wait_text("other.txt")) << s.dump();
    s.send("\0301"); // ^X1
    // The commands it runs have the terminal too.
    s.send("\030!tty\r");
    ASSERT_TRUE(s.wait_text("[End]")) << s.dump();
    EXPECT_NE(s.dump().find("/dev/"), std::string::npos) << s.dump();
    EXPECT_EQ(s.dump().find("not a tty"), std::string::npos) << s.dump();
    s.send(" ");
    // Unchanged: leaving asks nothing.
    s.send("\030\003");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    EXPECT_EQ(s.status, 0);
    EXPECT_TRUE(s.modes_restored());
}

TEST(Invocation, ControlCEndsAPipeThatNeverEnds)
{
    // More than a pipe holds, so READY shows only once the editor reads.
    PtySession s;
    ASSERT_TRUE(s.start({"/bin/sh", "-c",
                         "(yes | head -n 100000; echo READY >/dev/tty; exec sleep 60) | exec '" + quelt + "' -"},
                        24, 80, "xterm"));
    ASSERT_TRUE(s.wait_text("READY")) << s.dump();
    s.send("\003");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    EXPECT_EQ(s.status, 128 + SIGINT);
    EXPECT_TRUE(s.modes_restored());
}

TEST(Invocation, DashOnATerminalGivesAnEmptyStdinBuffer)
{
    // Standard input is the keyboard then: nothing to read to its end.
    PtySession s;
    ASSERT_TRUE(s.start({quelt, "-"}, 24, 80, "xterm"));
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(22).find("== stdin ==") != std::string::npos; }))
        << s.dump();
    s.send("typed");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(0) == "typed"; })) << s.dump();
    s.send("\030\003y");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
}

TEST(Invocation, StandardInputKeepsItsLineEndsWhenWrittenToAFile)
{
    // Piped text follows the rule of a file read: CR LF throughout comes
    // back as CR LF, anything else as today.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"one\\r\\ntwo\\r\\n", "one\r\ntwo\r\n"},
        {"\\r\\n", "\r\n"},
        {"one\\r\\ntwo\\n", "one\ntwo\n"},
        {"one\\r\\ntwo", "one\ntwo\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        PtySession s;
        ASSERT_TRUE(s.start({"/bin/sh", "-c", std::string("printf '") + c.in + "' | exec '" + quelt + "' -"}, 24, 80,
                            "xterm"));
        ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(22).find("== stdin ==") != std::string::npos; }))
            << s.dump();
        s.send("\030\027out.txt\r"); // ^X^W
        ASSERT_TRUE(s.wait_text("[Wrote ")) << s.dump();
        EXPECT_EQ(file_bytes(s.dir + "/out.txt"), c.out);
        s.send("\030\003");
        ASSERT_TRUE(s.wait_exit()) << s.dump();
    }
}

TEST(Invocation, RedirectedInputOrOutputLeavesTheEditorOnTheTerminal)
{
    struct Case {
        const char* what;
        const char* redirect;
    } cases[] = {
        {"input from /dev/null", " </dev/null"},
        {"output to a log", " >log"},
        {"both", " </dev/null >log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PtySession s;
        ASSERT_TRUE(s.start({"/bin/sh", "-c", "echo old >f.txt; exec '" + quelt + "' f.txt" + c.redirect}, 30, 100,
                            "xterm"));
        ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(0) == "old"; })) << s.dump();
        EXPECT_EQ(s.row(22).find("File:"), std::string::npos) << "no file name: " << s.row(22);
        // Sized from the terminal, not from the description's default.
        ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(28).find("f.txt") != std::string::npos; }))
            << s.dump();
        s.send("new ");
        s.send("\030\023"); // ^X^S
        ASSERT_TRUE(s.wait_text("[Wrote 1 line]")) << s.dump();
        // The commands it runs have the terminal too.
        s.send("\030!tty\r");
        ASSERT_TRUE(s.wait_text("[End]")) << s.dump();
        EXPECT_NE(s.dump().find("/dev/"), std::string::npos) << s.dump();
        EXPECT_EQ(s.dump().find("not a tty"), std::string::npos) << s.dump();
        s.send(" ");
        s.send("\030\003");
        ASSERT_TRUE(s.wait_exit()) << s.dump();
        EXPECT_EQ(file_bytes(s.dir + "/f.txt"), "new old\n");
        EXPECT_EQ(file_bytes(s.dir + "/log"), "") << "nothing for the screen went to the log";
        EXPECT_TRUE(s.modes_restored());
    }
}

// The first line of the help file the program shows, after M-?.
std::string help_shown(const std::string& program, const std::string& expect)
{
    PtySession s;
    if (!s.start({program}, 24, 80, "xterm"))
        return "<not started>";
    if (!s.wait_for(started))
        return "<no screen>\n" + s.dump();
    s.send("\033?");
    if (!s.wait_text(expect))
        return s.dump();
    s.send("\030\003");
    s.wait_exit();
    return expect;
}

TEST(Invocation, HelpIsFoundBesideTheProgramOrInTheSourceTree)
{
    std::string first;
    std::getline(std::ifstream(QUELT_HELPFILE), first);
    first.erase(0, first.find_first_not_of(' '));
    ASSERT_FALSE(first.empty());
    // From the build tree: the source tree's doc/.
    EXPECT_EQ(help_shown(quelt, first), first);

    // Installed under some prefix, or moved there: <prefix>/share/quelt/.
    char tmpl[] = "/tmp/quelt-prefix-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    DirGuard guard{tmpl};
    namespace fs = std::filesystem;
    std::string prefix = tmpl;
    fs::create_directories(prefix + "/bin");
    fs::copy_file(quelt, prefix + "/bin/quelt");
    EXPECT_EQ(help_shown(prefix + "/bin/quelt", "[Help file is not online]"), "[Help file is not online]")
        << "a copy outside the build tree does not use the source tree";
    fs::create_directories(prefix + "/share/quelt");
    std::ofstream(prefix + "/share/quelt/quelt.hlp") << "the installed help\n";
    EXPECT_EQ(help_shown(prefix + "/bin/quelt", "the installed help"), "the installed help");
}

} // namespace
