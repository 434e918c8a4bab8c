// The kill ring: chunked storage filled at both ends, the ring of 16, and
// the yank, yank-pop, cycle-ring and delete-kill-ring commands.
#include <string>

#include "edit/yank.h"
#include "harness.h"
#include "macro/cmdline.h"
#include "text/alloc.h"
#include "text/flags.h"
#include "text/kill.h"
#include "text/line.h"
#include "text/records.h"

namespace {

// The whole text of the current kill buffer, walked through the chunks.
std::string killed()
{
    std::string out;
    int k = kill_index;
    for (KillChunk* kp = kbufh[k]; kp; kp = kp->next) {
        int from = kp == kbufh[k] ? kskip[k] : 0;
        int to = kp == kbufp[k] ? kused[k] : KBLOCK;
        out.append(kp->text + from, (std::size_t)(to - from));
    }
    return out;
}

int chunks()
{
    int n = 0;
    for (KillChunk* kp = kbufh[kill_index]; kp; kp = kp->next)
        ++n;
    return n;
}

void put_kill(const std::string& text, int direct = 0)
{
    if (direct == 0)
        for (char c : text)
            ASSERT_EQ(kinsert(0, c), TRUE);
    else
        for (auto it = text.rbegin(); it != text.rend(); ++it)
            ASSERT_EQ(kinsert(1, *it), TRUE);
}

std::string pattern(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += (char)('a' + i % 26);
    return s;
}

using KillRing = EditorTest;

TEST_F(KillRing, StartsEmpty)
{
    kill_init();
    for (int k = 0; k < NRING; ++k) {
        EXPECT_EQ(kbufh[k], nullptr);
        EXPECT_EQ(kbufp[k], nullptr);
        EXPECT_EQ(kskip[k], 0);
        EXPECT_EQ(kused[k], KBLOCK);
    }
    EXPECT_EQ(kill_index, 0);
    EXPECT_STREQ(getkill(), "");
}

TEST_F(KillRing, ForwardKillOf600BytesUsesThreeChunksAndYanksBack)
{
    ed_load(pattern(600) + "\nend");
    ASSERT_EQ(ldelete(600, TRUE), TRUE);
    EXPECT_EQ(chunks(), 3);
    EXPECT_EQ(kused[kill_index], 100);
    EXPECT_EQ(killed(), pattern(600));
    EXPECT_EQ(std::string(getkill()), pattern(127));
    ASSERT_EQ(yank(FALSE, 1), TRUE);
    EXPECT_EQ(ed_show(), pattern(600) + "|\nend");
}

TEST_F(KillRing, BackwardKillsPrependInTextOrder)
{
    put_kill("abc");
    put_kill("xy", 1);
    EXPECT_EQ(killed(), "xyabc");

    next_kill(); // a backward kill on an empty buffer, then a forward one
    put_kill(pattern(300), 1);
    EXPECT_EQ(chunks(), 2);
    put_kill("END");
    EXPECT_EQ(chunks(), 3);
    EXPECT_EQ(killed(), pattern(300) + "END");
}

TEST_F(KillRing, SixteenKillsWrapAround)
{
    int first = kill_index;
    for (int i = 0; i < NRING; ++i) {
        next_kill();
        put_kill(std::string(1, (char)('A' + i)));
    }
    EXPECT_EQ(kill_index, first) << "the 16th kill reuses the buffer it started from";
    EXPECT_EQ(killed(), "P");
    cycle_ring(TRUE, 1);
    EXPECT_EQ(killed(), "O");
}

TEST_F(KillRing, KilledLineBreaksComeBackAsLineBreaks)
{
    ed_load("|ab\ncd\nef");
    next_kill();
    ASSERT_EQ(ldelete(5, TRUE), TRUE);
    EXPECT_EQ(killed(), "ab\rcd");
    ASSERT_EQ(yank(FALSE, 1), TRUE);
    EXPECT_EQ(ed_show(), "ab\ncd|\nef");
}

// A byte 13 inside a line is text like any other: it comes back from a
// kill, forward or backward, and from a copied or killed region as that
// byte in the same line; only a killed line end comes back as a break.
TEST_F(KillRing, ByteThirteenInALineStaysInTheLine)
{
    std::string longer;
    for (int i = 0; i < 600; ++i) // over chunk boundaries, both ways
        longer += i % 7 == 3 ? '\r' : i % 50 == 49 ? '\n' : (char)('a' + i % 26);
    const std::string text = "a\rb\nc\rd";
    struct {
        const char* what;
        std::string before; // with the point
        const char* cmds[3];
        std::string yanked;
    } cases[] = {
        {"forward kill", "|" + text, {"7 delete-next-character"}, text},
        {"backward kill", text + "|", {"7 delete-previous-character"}, text},
        {"copied region", "|" + text, {"set-mark", "end-of-file", "copy-region"}, text + "\n"},
        {"killed region", "|" + text, {"set-mark", "end-of-file", "kill-region"}, text + "\n"},
        {"long forward kill", "|" + longer, {"600 delete-next-character"}, longer},
        {"long backward kill", longer + "|", {"600 delete-previous-character"}, longer},
    };
    for (auto& c : cases) {
        ed_load(c.before);
        next_kill();
        for (const char* cmd : c.cmds) {
            if (!cmd)
                break;
            ASSERT_EQ(docmd(cmd), TRUE) << c.what << ": " << cmd;
        }
        ed_load("|");
        ASSERT_EQ(yank(FALSE, 1), TRUE);
        EXPECT_EQ(ed_show(), c.yanked + "|") << c.what;
    }
}

TEST_F(KillRing, YankThreeThenYankPopReplacesAllThree)
{
    ed_load("[|]");
    put_kill("old");
    next_kill();
    put_kill("new");
    lastflag = 0;
    thisflag = 0;
    ASSERT_EQ(yank(TRUE, 3), TRUE);
    EXPECT_EQ(ed_show(), "[newnewnew|]");
    EXPECT_TRUE(thisflag & CF_YANK);
    lastflag = thisflag;
    thisflag = 0;
    ASSERT_EQ(yank_pop(FALSE, 1), TRUE);
    EXPECT_EQ(ed_show(), "[old|]");

    // Not after a yank: it just yanks the current buffer.
    lastflag = 0;
    ASSERT_EQ(yank_pop(FALSE, 1), TRUE);
    EXPECT_EQ(ed_show(), "[oldold|]");
}

TEST_F(KillRing, YankFlagLeavesThePointAtTheStart)
{
    ed_load("a|z");
    put_kill("1\r2");
    yankflag = 1;
    ASSERT_EQ(yank(FALSE, 1), TRUE);
    yankflag = 0;
    EXPECT_EQ(ed_show(), "a|1\n2z");
}

TEST_F(KillRing, YankRefusals)
{
    ed_load("ab|");
    EXPECT_EQ(yank(TRUE, -1), FALSE);
    ASSERT_EQ(yank(FALSE, 1), TRUE) << "an empty kill buffer yanks nothing";
    EXPECT_EQ(ed_show(), "ab|");

    // Out of memory: the yank stops at the first failed insertion. The
    // line has room for 14 more bytes before it must grow.
    ASSERT_EQ(linsert(14, '.'), TRUE);
    ASSERT_EQ(ldelete(-14, FALSE), TRUE);
    put_kill(std::string(40, 'k'));
    alloc_fail(0, -1);
    EXPECT_EQ(yank(TRUE, 2), FALSE);
    alloc_fail_off();
    EXPECT_EQ(ed_show(), "ab" + std::string(14, 'k') + "|");
}

TEST_F(KillRing, CycleRing)
{
    put_kill("only");
    int here = kill_index;
    EXPECT_EQ(cycle_ring(TRUE, 5), TRUE);
    EXPECT_EQ(kill_index, here) << "only the current buffer is not empty";

    next_kill();
    put_kill("second");
    here = kill_index;
    EXPECT_EQ(cycle_ring(FALSE, 1), TRUE);
    EXPECT_EQ(kill_index, here) << "without an argument nothing moves";
    EXPECT_EQ(cycle_ring(TRUE, -3), TRUE);
    EXPECT_EQ(kill_index, here) << "a negative count does nothing";
    EXPECT_EQ(cycle_ring(TRUE, 1), TRUE);
    EXPECT_EQ(killed(), "only");
}

TEST_F(KillRing, DeleteKillRingEmptiesAllAndKeepsTheIndex)
{
    for (int i = 0; i < 5; ++i) {
        next_kill();
        put_kill("x");
    }
    int here = kill_index;
    ASSERT_EQ(clear_ring(FALSE, 1), TRUE);
    EXPECT_EQ(kill_index, here);
    for (int k = 0; k < NRING; ++k)
        EXPECT_EQ(kbufh[k], nullptr);
    EXPECT_EQ(ed_message(), "[Kill ring cleared]");
}

TEST_F(KillRing, ChunkAllocationFailure)
{
    next_kill();
    alloc_fail(0, -1);
    EXPECT_EQ(kinsert(0, 'a'), FALSE);
    EXPECT_EQ(kinsert(1, 'a'), FALSE);
    alloc_fail_off();
    EXPECT_EQ(kbufh[kill_index], nullptr);
    EXPECT_EQ(ed_message(), "%Out of memory");
}

} // namespace
