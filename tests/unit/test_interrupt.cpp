// Stopping long work with the abort key: every kind of loop that can run
// for long stops with "[Aborted]" and leaves the editor usable; counts
// that could only exhaust memory are refused; typed counts saturate. The
// in-memory terminal types the abort key while the editor is busy.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <string>
#include <unistd.h>

#include "command/loop.h"
#include "command/names.h"
#include "display/interrupt.h"
#include "display/memterm.h"
#include "display/mlwrite.h"
#include "display/tcap.h"
#include "display/term.h"
#include "harness.h"
#include "macro/cmdline.h"
#include "scratch.h"
#include "search/search.h"
#include "system/shell.h"
#include "system/tags.h"
#include "text/alloc.h"
#include "text/buffer.h"
#include "text/line.h"

namespace {

void procedure(const char* name, std::initializer_list<const char*> lines)
{
    Buffer* bp = bfind(name, TRUE, BUF_INVISIBLE);
    for (const char* l : lines)
        addline(bp, l);
}

std::string lines(int n, const char* text)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += std::string(text) + "\n";
    return s;
}

class Interrupt : public EditorTest {
protected:
    int polls_to_abort = 0; // the abort key comes at this look, 0: never
    void SetUp() override
    {
        EditorTest::SetUp();
        intr_period_ms = 0; // look at the terminal at every chance
        typist();
    }
    void typist()
    {
        memterm.busy_abort = [this] { return polls_to_abort > 0 && --polls_to_abort == 0; };
    }
    void TearDown() override
    {
        intr_period_ms = 5;
        EditorTest::TearDown();
    }
    // The user presses the abort key once, while the editor is busy.
    void abort_when_busy() { polls_to_abort = 10; }
};

TEST_F(Interrupt, AbortKeyStopsEveryKindOfLongWork)
{
    struct Case {
        const char* what;
        std::function<void()> setup; // buffer text and the like
        std::function<void()> run;
        const char* message; // the start of the message line afterwards
    } cases[] = {
        {"a !while loop of a procedure",
         [] { procedure("[spin]", {"!while TRUE", "set %n 1", "!endwhile"}); },
         [] { docmd("execute-procedure spin"); }, "[Aborted] in < [spin]> at line"},
        {"a !while loop that reads keys as it goes",
         [] { procedure("[ask]", {"!while TRUE", "set %k &gtkey", "!endwhile"}); },
         [] {
             memterm_keys(std::string(50, 'x')); // read by the loop, the rest typed after it
             docmd("execute-procedure ask");
         },
         "[Aborted] in < [ask]> at line"},
        {"an empty procedure run by a huge count",
         [] { procedure("[idle]", {}); },
         [] { docmd("2147483647 execute-procedure idle"); }, "[Aborted]"},
        {"a replayed keyboard macro", [] { ed_keys("\x18(\x01\x18)"); },
         [] { ed_keys("\x15" "2147483647\x18" "e"); }, "[Aborted]"},
        {"paragraph motion past the end of the buffer", [] { ed_load("one\ntwo" + EOB); },
         [] { ed_keys("\x15" "2147483647\x1bn"); }, "[Aborted]"},
        {"a search through a long buffer", [] { ed_load(lines(20000, "abcdefgh")); },
         [] { docmd("search-forward zzzz"); }, "[Aborted]"},
        {"a reverse search through a long buffer", [] { ed_load(lines(20000, "abcdefgh") + EOB); },
         [] { docmd("search-reverse zzzz"); }, "[Aborted]"},
        {"a search through one long line", [] { ed_load("|" + std::string(4000000, 'a')); },
         [] { docmd("search-forward zzzz"); }, "[Aborted]"},
        {"a reverse search through one long line", [] { ed_load(std::string(4000000, 'a') + EOB); },
         [] { docmd("search-reverse zzzz"); }, "[Aborted]"},
        {"a replacement through a long buffer", [] { ed_load(lines(20000, "abcdefgh")); },
         [] { docmd("replace-string d D"); }, "[Aborted]"},
        {"undoing thousands of commands by a count",
         [] {
             ed_load(lines(20000, "abcdefgh"));
             ed_keys("\x1b\x12" "d\x1b" "D\x1b!");
         },
         [] { ed_keys("\x15" "30000\x1f"); }, "[Aborted]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ed_stop();
        ed_start();
        typist();
        c.setup();
        long before = memterm.polls;
        abort_when_busy();
        c.run();
        EXPECT_GT(memterm.polls, before);
        EXPECT_EQ(polls_to_abort, 0);
        EXPECT_EQ(std::string(lastmesg).find(c.message), lastmesg[0] == '\n' ? 1u : 0u) << lastmesg;
        // The editor takes keys again, and nothing is left stopping them.
        ed_keys(exec_error ? " Z" : "Z");
        EXPECT_NE(ed_show().find("Z|"), std::string::npos);
    }
}

// A read stopped by the abort key keeps the lines read so far, whole, and
// marks the buffer as holding part of its file: saving it over the file
// must be asked for. Finding a file and inserting one stop alike.
TEST_F(Interrupt, StoppedReadKeepsWholeLinesAndIsATruncatedBuffer)
{
    TempDir dir;
    constexpr int N = 300000;
    std::string text = lines(N, "a line of the big file");
    std::string big = dir.file("big");
    {
        std::ofstream(big, std::ios::binary) << text;
    }
    struct Case {
        const char* what;
        std::string keys;
        const char* buffer;
    } cases[] = {
        {"find-file", "\x18\x06" + big + "\r", "big"},
        {"insert-file", "\x18\x09" + big + "\r", "main"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ed_stop();
        ed_start();
        typist();
        abort_when_busy();
        ed_keys(c.keys);
        EXPECT_EQ(polls_to_abort, 0);
        EXPECT_EQ(ed_message(), "[Aborted]");
        std::string got = ed_buffer_text(c.buffer);
        long n = 0;
        for (std::size_t at = 0; at < got.size(); at += 23, ++n)
            ASSERT_EQ(got.substr(at, 23), "a line of the big file\n") << "line " << n;
        EXPECT_GT(n, 0);
        EXPECT_LT(n, N);
        Buffer* bp = bfind(c.buffer, FALSE, 0);
        ASSERT_NE(bp, nullptr);
        EXPECT_TRUE(bp->flags & BUF_TRUNCATED);
        // The file is not replaced by the part unasked.
        ed_keys("\x18\x17" + big + "\r");
        EXPECT_EQ(ed_prompt(), "Truncated file..write it out [y/n]?");
        ed_keys("n");
        EXPECT_STREQ(lastmesg, "[Aborted]");
        std::ifstream in(big, std::ios::binary);
        std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(now == text) << "the file was written";
    }
}

// One line of a quarter gigabyte (a sparse file) stops at the abort key
// too, within the line: nothing of it is kept.
TEST_F(Interrupt, StoppedReadWithinOneHugeLine)
{
    TempDir dir;
    std::string huge = dir.file("huge");
    ASSERT_EQ(truncate((std::ofstream(huge), huge.c_str()), 256L << 20), 0);
    abort_when_busy();
    ed_keys("\x18\x06" + huge + "\r");
    EXPECT_EQ(polls_to_abort, 0);
    EXPECT_EQ(ed_message(), "[Aborted]");
    EXPECT_EQ(ed_buffer_text("huge").size(), 0u);
    EXPECT_TRUE(curbp->flags & BUF_TRUNCATED);
}

// A hang-up that comes while a file is read goes to the rescue from the
// read itself.
TEST_F(Interrupt, PendingHangUpIsSeenWhileAFileIsRead)
{
    static int rescues;
    rescues = 0;
    TempDir dir;
    {
        std::ofstream(dir.file("big"), std::ios::binary) << lines(300000, "text");
    }
    intr_hangup = [] {
        ++rescues;
        hupsig = 0; // the real rescue never comes back
    };
    memterm.busy_abort = [] {
        hupsig = 1;
        return false;
    };
    ed_keys("\x18\x06" + dir.file("big") + "\r");
    intr_hangup = nullptr;
    EXPECT_EQ(rescues, 1);
    EXPECT_EQ(ed_message(), "[Aborted]");
}

// The largest counts, either way, on every command a user can give them
// to: each ends by itself or stops at the one abort key, in an editor
// with a few of everything a count can cycle through.
TEST_F(Interrupt, EveryCommandWithTheLargestCountsStops)
{
    TempDir dir;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    const CommandFn leaves[] = {execprg, filter, spawncli, pipecmd, spawn, bktoshell, quit, quickexit};
    for (int i = 0; i < numfunc; ++i) {
        const CommandName& c = names[i];
        if (std::find(std::begin(leaves), std::end(leaves), c.function) != std::end(leaves))
            continue;
        for (const char* count : {"2147483647", "-2147483648"}) {
            SCOPED_TRACE(std::string(c.name) + " " + count);
            ed_stop();
            ed_start();
            typist();
            for (const char* name : {"one", "two"})
                addline(bfind(name, TRUE, 0), "text");
            ed_load("alpha beta\n\n\tgamma (delta)\n|epsilon" + EOB);
            docmd("split-current-window");
            docmd("set-mark");
            docmd("find-screen other");
            abort_when_busy();
            ed_keys(std::string("\x15") + count + "\x1bx" + c.name + "\r");
            // Nothing is left stopping the keys that follow.
            ed_load("");
            ed_keys("\x07Z");
            EXPECT_NE(ed_show().find("Z|"), std::string::npos) << ed_show();
        }
    }
    ASSERT_EQ(chdir(cwd), 0);
}

// The abort key read by a line of a run (one asking for a key) stops the
// whole run; the keys typed after it stay for the editor.
TEST_F(Interrupt, AbortKeyReadByARunStopsIt)
{
    procedure("[ask]", {"!while TRUE", "set %k &gtkey", "!endwhile"});
    ed_keys("\x1b\x05" "ask\r" "ab\x07");
    EXPECT_EQ(ed_prompt(), "--- Press any key to Continue ---");
    ed_keys("cd");
    EXPECT_EQ(ed_show(), "cd|");
}

// What was replaced before the abort stays, and undo takes it all back.
TEST_F(Interrupt, StoppedReplacementKeepsTextAndUndoWhole)
{
    std::string text = lines(20000, "abcdefgh");
    text.pop_back();
    ed_load(text);
    abort_when_busy();
    ed_keys("\x1b" "xreplace-string\rd\x1b" "D\x1b");
    EXPECT_EQ(ed_message(), "[Aborted]");
    std::string now = ed_buffer_text("main");
    now.pop_back();
    std::size_t done = 0;
    for (std::size_t at = now.find('D'); at != std::string::npos; at = now.find('D', at + 1))
        ++done;
    EXPECT_GT(done, 0u);
    EXPECT_LT(done, 20000u);
    EXPECT_EQ(now.size(), text.size());
    ed_keys("\x1f");
    EXPECT_TRUE(ed_buffer_text("main") == text + "\n") << "undo left the text changed";
}

// Undoing thousands of commands by a count stops between two of them:
// each replacement is either taken back or still there, and undo goes on
// with the rest next time.
TEST_F(Interrupt, StoppedUndoLeavesWholeCommands)
{
    std::string text = lines(20000, "abcdefgh");
    text.pop_back();
    ed_load(text);
    ed_keys("\x1b\x12" "d\x1b" "D\x1b!"); // query-replace: one command per replacement
    abort_when_busy();
    ed_keys("\x15" "30000\x1f");
    EXPECT_EQ(ed_message(), "[Aborted]");
    std::string half = ed_buffer_text("main");
    half.pop_back();
    std::size_t undone = 0;
    for (std::size_t at = 0; at < half.size(); at += 9) {
        std::string line = half.substr(at, 8);
        ASSERT_TRUE(line == "abcdefgh" || line == "abcDefgh") << "line " << at / 9 << ": " << line;
        undone += line == "abcdefgh";
    }
    EXPECT_GT(undone, 0u);
    EXPECT_LT(undone, 20000u);
    EXPECT_EQ(half.size(), text.size());
    ed_keys("\x15" "30000\x1f");
    EXPECT_TRUE(ed_buffer_text("main") == text + "\n") << "the second undo left the text changed";
}

// A termination that comes while a loop runs goes to the rescue from the
// loop itself.
TEST_F(Interrupt, PendingTerminationGoesToTheRescueFromTheLoop)
{
    static int rescues;
    rescues = 0;
    intr_hangup = [] {
        ++rescues;
        hupsig = 0; // the real rescue never comes back
    };
    procedure("[spin]", {"!while TRUE", "!endwhile"});
    memterm.busy_abort = [] {
        hupsig = 1;
        return false;
    };
    ed_keys("\x1b\x05spin\r");
    intr_hangup = nullptr;
    EXPECT_EQ(rescues, 1);
}

TEST_F(Interrupt, CountsThatCannotFitInMemoryAreRefused)
{
    ed_load(std::string(1000, 'k') + "\n|end");
    ed_keys("\x10\x0b"); // up and kill the long line
    ASSERT_EQ(ed_show(), "|\nend");
    struct Case {
        const char* keys;
    } cases[] = {
        {"\x15" "2147483647\x19"},                       // yank
        {"\x15" "2147483647\x1bxinsert-string\r" "abcdefghijklmnopqrstuvwxyz\x1b"}, // insert-string
    };
    for (const Case& c : cases) {
        ed_keys(c.keys);
        EXPECT_EQ(ed_message(), "%Not enough memory for a count of 2147483647");
        EXPECT_EQ(ed_show(), "|\nend");
    }
    // Two thousand million lines need more than 100 GB: refused wherever
    // the machine is smaller than that.
    if (!could_fit(INT_MAX, LINECOST)) {
        ed_keys("\x15" "2147483647\x0f");
        EXPECT_EQ(ed_message(), "%Not enough memory for a count of 2147483647");
        EXPECT_EQ(ed_show(), "|\nend");
    }
}

// Counts past what the text holds end where the text ends, at once,
// without anybody pressing the abort key.
TEST_F(Interrupt, HugeCountsStopWhereTheTextEnds)
{
    struct Case {
        const char* command;
        const char* text;
        bool region; // the whole buffer as the region, the point at its end
        std::string after;
    } cases[] = {
        {"detab-region", "|\ta\n\tb", false, "        a\n        b" + EOB},
        {"trim-region", "|a  \nb ", false, "a\nb" + EOB},
        {"undent-region", "\t\tx", true, "x" + EOB},
        {"kill-paragraph", "|one\n\ntwo", false, "|"},
        {"cycle-ring", "|x", false, "|x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ed_load(c.text);
        if (c.region)
            ed_keys("\x1b\x20\x1b>");
        docmd((std::string("2147483647 ") + c.command).c_str());
        EXPECT_EQ(ed_show(), c.after);
    }
}

// A count on next-buffer lands where that many single steps would, the
// largest one too, without stepping through every round.
TEST_F(Interrupt, NextBufferCountsGoRound)
{
    struct Case {
        int count;
        const char* lands; // buffers: main one two, and a hidden one skipped
    } cases[] = {{1, "one"}, {2, "two"}, {3, "main"}, {4, "one"}, {2147483647, "one"}, {2147483646, "main"}};
    for (const Case& c : cases) {
        ed_stop();
        ed_start();
        for (const char* name : {"one", "two"})
            addline(bfind(name, TRUE, 0), "text");
        bfind("hidden", TRUE, BUF_INVISIBLE);
        docmd((std::to_string(c.count) + " next-buffer").c_str());
        EXPECT_STREQ(curbp->name, c.lands) << c.count;
    }
}

TEST_F(Interrupt, TypedCountsSaturate)
{
    struct Case {
        const char* keys;
        const char* shown;
    } cases[] = {
        {"\x15" "2147483647", "Arg: 2147483647"},
        {"\x15" "99999999999", "Arg: 2147483647"},
        {"\x15-2147483648", "Arg: -2147483648"},
        {"\x15-99999999999", "Arg: -2147483648"},
        {"\x1b" "99999999999", "Arg: 2147483647"},
        {"\x1b-99999999999", "Arg: -2147483648"},
    };
    for (const Case& c : cases) {
        ed_stop();
        ed_start();
        ed_keys(c.keys);
        EXPECT_EQ(ed_prompt(), c.shown) << c.keys;
    }
    // The most negative count reverses a command as the most positive
    // one drives it forward.
    ed_stop();
    ed_start();
    ed_load("one two three" + EOB);
    ed_keys("\x15-99999999999\x1b" "f");
    EXPECT_EQ(ed_show(), "|one two three");
    ed_keys("\x15-99999999999\x1b" "b");
    EXPECT_EQ(ed_show(), "one two three" + EOB);
}

TEST_F(Interrupt, AbsurdDisplaySettingsAreBounded)
{
    struct Case {
        const char* set;
        const char* var;
        const char* value;
    } cases[] = {
        {"set $hardtab 1000000000", "$hardtab", "1000"},
        {"set $fcol 2147483647", "$fcol", "1000000"},
        {"set $tpause 1000000000", "$tpause", "100"},
        {"set $tpause -5", "$tpause", "0"},
        {"set $hardtab 12", "$hardtab", "12"},
        {"set $hardtab 8", "$hardtab", "8"}, // the start values again: they outlive the editor
        {"set $tpause 10", "$tpause", "10"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(docmd(c.set), TRUE) << c.set;
        ASSERT_EQ(docmd((std::string("insert-string ") + c.var).c_str()), TRUE);
        EXPECT_NE(ed_show().find(c.value), std::string::npos) << c.set << ": " << ed_show();
        ed_load("");
    }
}

// The real driver, fed through a pseudo-terminal: the abort key is found
// among waiting keys without waiting for more.
TEST(InterruptTerminal, AbortKeyIsTakenFromWaitingInput)
{
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    tt_infd = tt_outfd = slave;
    inputgone = 0;
    hupsig = 0;
    ASSERT_EQ(ttopen(), 0);
    // Typed, and arrived: the terminal hands keys over a moment later.
    auto type = [&](const char* s) {
        int n = (int)std::strlen(s);
        ASSERT_EQ(write(master, s, n), (ssize_t)n);
        for (int waited = 0, there = 0; there < n && waited < 5000; ++waited) {
            pollfd pf{slave, POLLIN, 0};
            poll(&pf, 1, 1);
            ioctl(slave, FIONREAD, &there);
        }
    };
    // Keys typed before the abort key go with it; keys after it stay.
    type("ab\007cd");
    EXPECT_EQ(ttabort(7), 1);
    EXPECT_EQ(ttgetc(), 'c');
    EXPECT_EQ(ttgetc(), 'd');
    // A key read while a prompt waited to see whether an escape sequence
    // went on is older than anything still waiting: it goes as well.
    qin('a');
    type("b\007c");
    EXPECT_EQ(ttabort(7), 1);
    EXPECT_EQ(ttgetc(), 'c');
    // Without the abort key everything stays, in order.
    type("xy");
    EXPECT_EQ(ttabort(7), 0);
    EXPECT_EQ(ttgetc(), 'x');
    EXPECT_EQ(ttgetc(), 'y');
    // Nothing waiting: the answer comes at once.
    EXPECT_EQ(ttabort(7), 0);
    ttclose();
    close(master);
    close(slave);
    tt_infd = 0;
    tt_outfd = 1;
}

} // namespace
