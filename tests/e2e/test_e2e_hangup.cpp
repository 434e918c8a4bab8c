// Unsaved work survives the terminal going away and being told to end:
// the real program in a pseudo-terminal, edited, then cut off.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "pty_harness.h"

namespace {

const std::string quelt = QUELT_BINARY;

std::string get(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct TempDir {
    std::string path;
    TempDir()
    {
        char tmpl[] = "/tmp/quelt-hangup-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { (void)!std::system(("rm -rf '" + path + "'").c_str()); }
};

enum Ending { CLOSE_TERMINAL, SEND_SIGHUP, SEND_SIGTERM };

TEST(Hangup, EditedTextIsRescued)
{
    struct Case {
        Ending how;
        const char* name;
    } cases[] = {
        {CLOSE_TERMINAL, "terminal closed"},
        {SEND_SIGHUP, "SIGHUP"},
        {SEND_SIGTERM, "SIGTERM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string doc = dir.path + "/doc.txt";
        std::ofstream(doc) << "original line\n";

        PtySession s;
        ASSERT_TRUE(s.start({quelt, doc}, 24, 80, "xterm"));
        ASSERT_TRUE(s.wait_text("original line")) << s.dump();
        s.send("edited ");
        ASSERT_TRUE(s.wait_text("edited original line")) << s.dump();

        switch (c.how) {
        case CLOSE_TERMINAL:
            close(s.master);
            s.master = -1;
            break;
        case SEND_SIGHUP:
            kill(s.pid, SIGHUP);
            break;
        case SEND_SIGTERM:
            kill(s.pid, SIGTERM);
            break;
        }
        ASSERT_TRUE(s.wait_exit()) << s.dump();
        EXPECT_EQ(s.status, 1);
        EXPECT_EQ(get(doc), "original line\n");
        std::string rescue = doc + ".save";
        EXPECT_EQ(get(rescue), "edited original line\n");
        struct stat sb {};
        ASSERT_EQ(stat(rescue.c_str(), &sb), 0);
        EXPECT_EQ(sb.st_mode & 07777, 0600u);
        if (c.how == SEND_SIGTERM) {
            EXPECT_TRUE(s.modes_restored());
            EXPECT_TRUE(s.wait_text("Saved buffer doc.txt in " + rescue)) << s.dump();
        }
    }
}

TEST(Hangup, NothingChangedNothingWritten)
{
    TempDir dir;
    std::string doc = dir.path + "/doc.txt";
    std::ofstream(doc) << "original line\n";
    PtySession s;
    ASSERT_TRUE(s.start({quelt, doc}, 24, 80, "xterm"));
    ASSERT_TRUE(s.wait_text("original line")) << s.dump();
    kill(s.pid, SIGHUP);
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    EXPECT_EQ(s.status, 1);
    EXPECT_NE(access((doc + ".save").c_str(), F_OK), 0);
}

// Without a controlling terminal to put in its place, output into a pipe
// stays there; a reader that leaves (a pager quit, `| head`) must not kill
// the editor with SIGPIPE and lose the text: that is a hang-up, and the
// changed buffer is rescued.
TEST(Hangup, OutputPipeWhoseReaderLeftIsAHangUp)
{
    TempDir dir;
    std::string doc = dir.path + "/doc.txt", out = dir.path + "/out", st = dir.path + "/status";
    std::ofstream(doc) << "original line\n";
    ASSERT_EQ(mkfifo(out.c_str(), 0600), 0);
    int rd = open(out.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(rd, 0);
    // The editor in a session of its own, so it has no /dev/tty; its keys
    // still come from the pseudo-terminal, its output goes to the FIFO.
    PtySession s;
    ASSERT_TRUE(s.start({"/bin/sh", "-c",
                         "(exec setsid '" + quelt + "' '" + doc + "' >'" + out + "'); echo $? >'" + st + "'"},
                        24, 80, "xterm"));
    // The reader sees the screen, then the typing, then leaves.
    std::string seen;
    auto read_until = [&](const std::string& text) {
        while (seen.find(text) == std::string::npos) {
            pollfd p{rd, POLLIN, 0};
            if (poll(&p, 1, PtySession::wait_ms) != 1)
                return false;
            char buf[4096];
            ssize_t n = read(rd, buf, sizeof buf);
            if (n > 0)
                seen.append(buf, (size_t)n);
            else if (n == 0 && !seen.empty())
                return false; // the editor closed its output
        }
        return true;
    };
    ASSERT_TRUE(read_until("original line")) << seen;
    s.send("edited ");
    ASSERT_TRUE(read_until("edited")) << seen;
    close(rd);
    s.send("again ");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    EXPECT_EQ(get(st), "1\n");
    EXPECT_EQ(get(doc), "original line\n");
    EXPECT_EQ(get(doc + ".save"), "edited again original line\n");
    EXPECT_TRUE(s.modes_restored());
}

// The "-k" key must not stay readable in the process's argument list,
// where any user on the machine could see it.
TEST(Hangup, CommandLineKeyIsNotLeftInTheArguments)
{
    TempDir dir;
    std::string doc = dir.path + "/doc.txt";
    std::ofstream(doc) << "text\n";
    PtySession s;
    ASSERT_TRUE(s.start({quelt, "-kverysecret", doc}, 24, 80, "xterm"));
    ASSERT_TRUE(s.wait_text("doc.txt")) << s.dump();
    std::string cmdline = get("/proc/" + std::to_string(s.pid) + "/cmdline");
    EXPECT_NE(cmdline.find("doc.txt"), std::string::npos) << cmdline;
    EXPECT_EQ(cmdline.find("verysecret"), std::string::npos) << cmdline;
    kill(s.pid, SIGTERM);
    ASSERT_TRUE(s.wait_exit()) << s.dump();
}

} // namespace
