// Key-sequence recognition, fed through a pseudo-terminal so the timed
// reads and the line modes are the real ones.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "display/keyseq.h"
#include "display/memterm.h"
#include "display/mlwrite.h"
#include "display/tcap.h"
#include "display/term.h"
#include "text/records.h"

namespace {

constexpr int FNP = KEY_SPEC | 'P';
constexpr int FNN = KEY_SPEC | 'N';
constexpr int FN1 = KEY_SPEC | '1';

class KeySeqTest : public ::testing::Test {
protected:
    int master = -1, slave = -1;

    void SetUp() override
    {
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        tt_infd = tt_outfd = slave;
        inputgone = 0;
        hupsig = 0;
        ASSERT_EQ(ttopen(), 0);
        keyseq_clear();
        ASSERT_TRUE(addkey("\033[A", FNP));
        ASSERT_TRUE(addkey("\033[B", FNN));
        ASSERT_TRUE(addkey("\033OP", FN1));
    }
    void TearDown() override
    {
        ttclose();
        if (master >= 0)
            close(master);
        close(slave);
        tt_infd = 0;
        tt_outfd = 1;
        inputgone = 0;
    }
    void type(const std::string& bytes)
    {
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), (ssize_t)bytes.size());
    }
    std::vector<int> codes(int n)
    {
        std::vector<int> out;
        for (int i = 0; i < n; ++i)
            out.push_back(ttgetc());
        return out;
    }
};

TEST_F(KeySeqTest, RecognisedSequencesAndOrdinaryBytes)
{
    struct Case {
        std::string typed;
        std::vector<int> want;
    } cases[] = {
        {"\033[A", {FNP}},
        {"\033[B\033OP", {FNN, FN1}},
        {"a\033[Ab", {'a', FNP, 'b'}},
        {"\033x", {27, 'x'}},           // continues no sequence
        {"\033[Z", {27, '[', 'Z'}},     // fails one level down
        {std::string("\0", 1), {0, 1, 32}}, // NUL travels escaped
        {"\033\377", {27, 255}},        // a real byte 255 is a key, not a pause
        {"\023\021", {19, 17}},         // ^S ^Q are not eaten by flow control
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.typed));
        type(c.typed);
        EXPECT_EQ(codes((int)c.want.size()), c.want);
        EXPECT_EQ(typahead(), 0);
    }
}

TEST_F(KeySeqTest, APauseInsideASequenceDeliversTheBytesSoFar)
{
    type("\033[");
    EXPECT_EQ(codes(2), (std::vector<int>{27, '['}));
    type("\033");
    EXPECT_EQ(codes(1), (std::vector<int>{27}));
}

TEST_F(KeySeqTest, SequenceWithByte255)
{
    ASSERT_TRUE(addkey("\033\377", KEY_SPEC | 'X'));
    type("\033\377");
    EXPECT_EQ(codes(1), (std::vector<int>{KEY_SPEC | 'X'}));
}

TEST_F(KeySeqTest, QueuedCodesCountAsTypeahead)
{
    type("\033[Z");
    EXPECT_EQ(ttgetc(), 27);
    // '[' and 'Z' wait in the queue; the line itself is quiet.
    EXPECT_NE(typahead(), 0);
    EXPECT_EQ(codes(2), (std::vector<int>{'[', 'Z'}));
    EXPECT_EQ(typahead(), 0);
    type("q");
    pollfd p = {slave, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1); // the line has passed the byte on
    EXPECT_NE(typahead(), 0);
    EXPECT_EQ(ttgetc(), 'q');
}

TEST_F(KeySeqTest, TerminalGoneEndsInputWithAbortKey)
{
    type("k");
    EXPECT_EQ(ttgetc(), 'k');
    close(master);
    master = -1;
    EXPECT_EQ(ttgetc(), 7);
    EXPECT_EQ(inputgone, 1);
    EXPECT_EQ(ttgetc(), 7);
}

static void onalarm(int)
{
    hupsig = 1;
}

TEST_F(KeySeqTest, HangupFlagInterruptsABlockedRead)
{
    struct sigaction sa = {}, old = {};
    sa.sa_handler = onalarm; // no SA_RESTART: the read must come back
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(sigaction(SIGALRM, &sa, &old), 0);
    alarm(1);
    EXPECT_EQ(ttgetc(), 7);
    EXPECT_EQ(inputgone, 1);
    sigaction(SIGALRM, &old, nullptr);
    hupsig = 0;
}

static volatile sig_atomic_t ticks;
static void ontick(int)
{
    ticks = ticks + 1;
}

TEST_F(KeySeqTest, OtherSignalsDoNotDisturbAWaitingRead)
{
    struct sigaction sa = {}, old = {};
    sa.sa_handler = ontick;
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(sigaction(SIGALRM, &sa, &old), 0);
    itimerval every = {{0, 2000}, {0, 2000}}, off = {};
    ticks = 0;
    ASSERT_EQ(setitimer(ITIMER_REAL, &every, nullptr), 0);
    std::thread typist([this] {
        while (ticks < 5) {
        }
        type("z");
    });
    int c = ttgetc();
    typist.join();
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &old, nullptr);
    EXPECT_EQ(c, 'z');
    EXPECT_EQ(inputgone, 0);
}

// Tree bookkeeping needs no terminal input.
class AddKeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memterm_install(24, 80);
        mlwrite_init();
        keyseq_clear();
    }
};

TEST_F(AddKeyTest, RefusedAndRedundantSequences)
{
    EXPECT_FALSE(addkey(nullptr, FNP));
    EXPECT_FALSE(addkey("", FNP));
    EXPECT_FALSE(addkey("\033", FNP));
    EXPECT_EQ(keyseq_used(), 0);

    ASSERT_TRUE(addkey("\033[A", FNP));
    EXPECT_EQ(keyseq_used(), 3);
    EXPECT_TRUE(addkey("\033[A", FNN)); // first registration keeps its code
    EXPECT_TRUE(addkey("\033[", FNN));  // prefix of a registered one
    EXPECT_EQ(keyseq_used(), 3);
    EXPECT_FALSE(addkey("\033[AB", FNN)); // would hide the shorter one
    EXPECT_TRUE(addkey("\033[B", FNN));   // shares two nodes
    EXPECT_EQ(keyseq_used(), 4);
}

TEST_F(AddKeyTest, PoolRunsOut)
{
    std::string longseq(NKEYSEQ - 1, 'q');
    ASSERT_TRUE(addkey(longseq.c_str(), FNP));
    EXPECT_FALSE(addkey("ab", FNN));
    EXPECT_EQ(keyseq_used(), NKEYSEQ - 1);
    EXPECT_NE(memterm_row(term.rows).find("No more room for key entries."), std::string::npos)
        << memterm_row(term.rows);
    EXPECT_TRUE(addkey("qr", FNN)); // shares its first node: one is enough
    EXPECT_EQ(keyseq_used(), NKEYSEQ);
    EXPECT_FALSE(addkey("zz", FNN));
}

} // namespace

// The xterm forms no entry names, decoded as a real terminal's open turns
// them on: modified keys, mouse reports, pastes, and anything else whole.
class CsiKeyTest : public KeySeqTest {
protected:
    void SetUp() override
    {
        KeySeqTest::SetUp();
        csikeys = TRUE;
    }
    void TearDown() override
    {
        csikeys = FALSE;
        KeySeqTest::TearDown();
    }
};

TEST_F(CsiKeyTest, ModifiedKeysMouseReportsAndUnknownSequences)
{
    struct Case {
        std::string typed;
        std::vector<int> want;
    } cases[] = {
        {"\033[1;2C", {KEY_SPEC | KEY_SHIFT | 'F'}},
        {"\033[1;3A", {KEY_SPEC | KEY_ALT | 'P'}},
        {"\033[1;5B", {KEY_SPEC | KEY_CTRL | 'N'}},
        {"\033[1;8D", {KEY_SPEC | KEY_SHIFT | KEY_ALT | KEY_CTRL | 'B'}},
        {"\033[3;2~", {KEY_SPEC | KEY_SHIFT | 'D'}},
        {"\033[15;5~", {KEY_SPEC | KEY_CTRL | '5'}},
        {"\033[1;2Q", {KEY_SPEC | KEY_SHIFT | '2'}},
        {"\033[A", {FNP}}, // the registered sequence as before
        {"\033[99~", {KEY_UNKNOWN}},
        {"\033[?1;2c", {KEY_UNKNOWN}}, // a terminal's answer typed at the editor
        {"\033[Zq", {KEY_UNKNOWN, 'q'}},
        // SGR mouse: 0, flags, column, row, key letter.
        {"\033[<0;10;5M", {0, KEY_MOUSE >> 8, 9, 4, 'a'}},
        {"\033[<0;10;5m", {0, KEY_MOUSE >> 8, 9, 4, 'b'}},
        {"\033[<2;1;1M", {0, KEY_MOUSE >> 8, 0, 0, 'e'}},
        {"\033[<36;300;2M", {0, (KEY_MOUSE | KEY_SHIFT) >> 8, 299, 1, 'm'}},
        {"\033[<48;3;3M", {0, (KEY_MOUSE | KEY_CTRL) >> 8, 2, 2, 'm'}},
        {"\033[<65;3;3M", {0, KEY_MOUSE >> 8, 2, 2, 'n'}},
        {"\033[<64;3;3M", {0, KEY_MOUSE >> 8, 2, 2, 'p'}},
        {"\033[<0;3M", {KEY_UNKNOWN}},
        {"\033x", {27, 'x'}}, // a lone Escape stays the meta prefix
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.typed));
        type(c.typed);
        EXPECT_EQ(codes((int)c.want.size()), c.want);
        EXPECT_EQ(typahead(), 0);
    }
}

// A swallowed sequence is named by its bytes, other codes by their keys.
TEST_F(CsiKeyTest, UnknownSequencesAreNamedByTheirBytes)
{
    for (const char* typed : {"\033[99;7~", "\033[?1;2c", "\033[<0;3M", "\033[ q"}) {
        SCOPED_TRACE(typed);
        type(typed);
        EXPECT_EQ(ttgetc(), KEY_UNKNOWN);
        EXPECT_EQ(key_notation(KEY_UNKNOWN), "^[" + std::string(typed + 1));
    }
    EXPECT_EQ(key_notation(KEY_SPEC | KEY_SHIFT | 'F'), "S-FNF");
    EXPECT_EQ(key_notation(KEY_CTRL | 'X'), "^X");
}

TEST_F(CsiKeyTest, APasteIsOneCodeWithItsTextKeysAfterItStay)
{
    std::string big(20000, 'p'); // more than one read's worth, and than the line holds
    std::thread typist([&] { type("\033[200~a\033[B\r\n" + big + "\033[201~z"); });
    int first = ttgetc();
    typist.join();
    EXPECT_EQ(first, KEY_PASTE);
    EXPECT_EQ(paste_text, "a\033[B\r\n" + big);
    EXPECT_EQ(ttgetc(), 'z');
    // A pause inside an unfinished sequence still gives the bytes so far.
    type("\033[1;");
    EXPECT_EQ(codes(4), (std::vector<int>{27, '[', '1', ';'}));
}
