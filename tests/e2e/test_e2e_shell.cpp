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

} // namespace
