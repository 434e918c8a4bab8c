// Other programs from inside the real editor: a shell command with the
// terminal handed back, a filter over the buffer, a piped command shown in
// a buffer, and a suspension, each from its key.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "pty_harness.h"

namespace fs = std::filesystem;

namespace {

const std::string quelt = QUELT_BINARY;

TEST(Shell, CommandFilterPipeAndSuspend)
{
    char tmpl[] = "/tmp/quelt-e2e-shell-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    DirGuard tmp{tmpl};

    PtySession s;
    ASSERT_TRUE(s.start({quelt, "list.txt"}, 24, 80, "xterm", {"TMPDIR=" + tmp.path}));
    ASSERT_TRUE(s.wait_text("[New file]")) << s.dump();
    s.send("pear\rapple\rfig");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(2) == "fig"; })) << s.dump();

    // The command sees the terminal in its ordinary modes.
    s.send("\030!stty -a\r");
    ASSERT_TRUE(s.wait_text("[End]")) << s.dump();
    std::string shown = s.dump();
    EXPECT_NE(shown.find(" icanon"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("-icanon"), std::string::npos) << shown;
    EXPECT_FALSE(s.modes_now().c_lflag & ICANON); // raw again while it waits
    s.send("x"); // any key: taken by the wait
    ASSERT_TRUE(s.wait_for([](const PtySession& p) {
        return p.row(0) == "pear" && p.row(2) == "fig" && p.row(22).find("list.txt") != std::string::npos;
    })) << s.dump();

    s.send("\030#sort\r");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) {
        return p.row(0) == "apple" && p.row(1) == "fig" && p.row(2) == "pear";
    })) << s.dump();
    EXPECT_TRUE(fs::is_empty(tmp.path));
    s.send("\030\023");
    ASSERT_TRUE(s.wait_text("[Wrote 3 lines]")) << s.dump();
    EXPECT_EQ(file_bytes(s.dir + "/list.txt"), "apple\nfig\npear\n");

    s.send("\030@echo piped-out\r");
    ASSERT_TRUE(s.wait_text("piped-out")) << s.dump();
    EXPECT_TRUE(s.wait_text(" command ")) << s.dump();
    EXPECT_TRUE(fs::is_empty(tmp.path));
    EXPECT_FALSE(fs::exists(s.dir + "/command"));
    s.send("\0301"); // back to one window
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(0) == "piped-out" && p.row(1).empty(); }))
        << s.dump();
    s.send("\030\006list.txt\r");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(0) == "apple"; })) << s.dump();

    // Suspension: a job-control shell would stop the editor here; while it
    // is stopped the terminal is in its ordinary modes. (Started as a
    // session of its own the stop may be ignored by the system, and the
    // editor just carries on.)
    bool stopped_cooked = true;
    s.send("\033S");
    ASSERT_TRUE(s.wait_for([&](const PtySession& p) {
        siginfo_t info{};
        if (waitid(P_PID, p.pid, &info, WSTOPPED | WNOHANG | WNOWAIT) == 0 && info.si_pid == p.pid &&
            info.si_code == CLD_STOPPED) {
            stopped_cooked = stopped_cooked && (p.modes_now().c_lflag & ICANON);
            kill(p.pid, SIGCONT);
            return false;
        }
        return p.row(23).empty() && p.row(0) == "apple";
    })) << s.dump();
    EXPECT_TRUE(stopped_cooked);
    s.send("z");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(0) == "zapple"; })) << s.dump();
    EXPECT_FALSE(s.modes_now().c_lflag & ICANON);

    s.send("\030\003y");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    EXPECT_EQ(s.status, 0);
    EXPECT_TRUE(s.modes_restored());
}

// The editor itself does not die of a write to a pipe without reader or
// past the file size limit, but the commands it runs must, as they would
// from a shell: `yes | head -1` ends because yes is killed by SIGPIPE, and
// a program writing past `ulimit -f` is killed by SIGXFSZ.
TEST(Shell, CommandsGetTheWriteSignalsAsTheEditorWasGivenThem)
{
    struct Case {
        const char* what;
        std::string cmd;
        const char* shown;
    } cases[] = {
        {"reader of a pipe leaves", "(yes; echo \"writer ended $?\" >st) | head -1; cat st", "writer ended 141"},
        {"file size limit", "(ulimit -f 1; head -c 65536 /dev/zero >big; echo \"writer ended $?\" >st); cat st",
         "writer ended 153"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PtySession s;
        ASSERT_TRUE(s.start({quelt}, 24, 80, "xterm"));
        ASSERT_TRUE(s.wait_text("main")) << s.dump();
        s.send("\030@" + c.cmd + "\r");
        ASSERT_TRUE(s.wait_text(" command ")) << s.dump();
        EXPECT_TRUE(s.wait_text(c.shown)) << s.dump();
        s.send("\030\003");
        ASSERT_TRUE(s.wait_exit()) << s.dump();
        EXPECT_EQ(s.status, 0);
    }
}

// A filter that stops reading its input early leaves the editor running
// with the filter's output in place of the text.
TEST(Shell, FilterThatReadsOnlyPartOfTheTextIsFine)
{
    char tmpl[] = "/tmp/quelt-e2e-shell-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    DirGuard tmp{tmpl};
    std::string doc = tmp.path + "/big.txt", text;
    for (int i = 0; i < 20000; ++i) // far more than a pipe holds
        text += "line " + std::to_string(i) + "\n";
    std::ofstream(doc) << text;
    PtySession s;
    ASSERT_TRUE(s.start({quelt, doc}, 24, 80, "xterm"));
    ASSERT_TRUE(s.wait_text("[Read 20000 lines]")) << s.dump();
    s.send("\030#head -1\r");
    ASSERT_TRUE(s.wait_text("[Read 1 line]")) << s.dump();
    EXPECT_TRUE(s.wait_for([](const PtySession& p) { return p.row(0) == "line 0" && p.row(1).empty(); })) << s.dump();
    s.send("\030\003y");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(file_bytes(doc), text);
}

} // namespace
