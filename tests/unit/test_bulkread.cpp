// Reading big files: lines packed into shared chunks, line ends around the
// read block, and files that change while they are read.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace std::string_literals;

#include "display/interrupt.h"
#include "display/memterm.h"
#include "display/mlwrite.h"
#include "file/crypt.h"
#include "file/fileio.h"
#include "harness.h"
#include "scratch.h"
#include "text/alloc.h"
#include "text/buffer.h"
#include "text/line.h"
#include "text/undo.h"

namespace {

// The lines handed out after ffropen, and the status that ended them.
std::vector<std::string> read_rest(int* last)
{
    std::vector<std::string> lines;
    int n, s;
    while ((s = ffgetline(&n)) == FILE_OK)
        lines.emplace_back(fline, (size_t)n);
    *last = s;
    return lines;
}

[[maybe_unused]] long resident_bytes()
{
    long pages = 0, rss = 0;
    std::ifstream("/proc/self/statm") >> pages >> rss;
    return rss * sysconf(_SC_PAGESIZE);
}

// The lines ffgetlines puts in a ring of their own, with its status; the
// counts it reports are checked against the lines.
std::vector<std::string> read_ring(const std::string& path, int* last)
{
    std::vector<std::string> lines;
    Line* ring = lalloc(0);
    ring->next = ring->prev = ring;
    long count = -1, bytes = -1;
    *last = ffropen(path.c_str());
    if (*last == FILE_OK)
        *last = ffgetlines(ring, &count, &bytes);
    ffclose();
    long sum = 0;
    for (Line* lp = ring->next; lp != ring;) {
        lines.emplace_back(lp->text, (size_t)lp->used);
        sum += lp->used + 1;
        Line* next = lp->next;
        lfree(lp);
        lp = next;
    }
    rfree(ring);
    EXPECT_EQ(count, (long)lines.size());
    EXPECT_EQ(bytes, sum);
    return lines;
}

std::vector<std::string> buffer_lines(const Buffer* bp)
{
    std::vector<std::string> lines;
    for (Line* lp = bp->header->next; lp != bp->header; lp = lp->next)
        lines.emplace_back(lp->text, (size_t)lp->used);
    return lines;
}

class BulkRead : public EditorTest {
protected:
    TempDir dir;
    void TearDown() override
    {
        alloc_fail_off();
        EditorTest::TearDown();
    }
};

TEST_F(BulkRead, LineEndsAroundTheReadStep)
{
    // The file is taken in 256 KB at a time: line ends on either side of
    // a step, a CR and its LF split by one, a last line over three steps.
    constexpr int STEP = 1 << 18;
    struct Case {
        int len;          // bytes of the first line
        std::string term; // after it
        bool next;        // a second line "next" follows
    } cases[] = {
        {STEP - 1, "\n", true}, {STEP, "\n", true},      {STEP - 1, "\r\n", true}, {STEP - 2, "\r\n", true},
        {STEP, "", false},      {2 * STEP + 5, "", false}, {STEP - 1, "\n", false},
    };
    for (const auto& c : cases) {
        std::string first(c.len, 'a');
        for (int i = 0; i < c.len; i += 4099)
            first[i] = (char)('b' + i % 20);
        put(dir.file("f"), first + c.term + (c.next ? "next\n" : ""));
        ASSERT_EQ(ffropen(dir.file("f").c_str()), FILE_OK);
        int last;
        auto lines = read_rest(&last);
        EXPECT_EQ(ffclose(), FILE_OK);
        std::string label = std::to_string(c.len) + " + " + std::to_string(c.term.size());
        EXPECT_EQ(last, FILE_EOF) << label;
        ASSERT_EQ(lines.size(), c.next ? 2u : 1u) << label;
        EXPECT_TRUE(lines[0] == first) << label;
        if (c.next) {
            EXPECT_EQ(lines[1], "next") << label;
        }
    }
}

TEST_F(BulkRead, TextAddedAfterTheOpenIsReadToo)
{
    // The addition continues the unfinished last line.
    put(dir.file("f"), "one\ntw");
    ASSERT_EQ(ffropen(dir.file("f").c_str()), FILE_OK);
    put(dir.file("f"), "o\nthree\n" + std::string(300000, 'w'), true);
    int last;
    auto lines = read_rest(&last);
    EXPECT_EQ(ffclose(), FILE_OK);
    EXPECT_EQ(last, FILE_EOF);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "one");
    EXPECT_EQ(lines[1], "two");
    EXPECT_EQ(lines[2], "three");
    EXPECT_TRUE(lines[3] == std::string(300000, 'w'));

    // Having seen the end, the reader still finds what is written after it.
    put(dir.file("f"), "a\n");
    ASSERT_EQ(ffropen(dir.file("f").c_str()), FILE_OK);
    int n;
    ASSERT_EQ(ffgetline(&n), FILE_OK);
    EXPECT_EQ(ffgetline(&n), FILE_EOF);
    EXPECT_EQ(ffgetline(&n), FILE_EOF);
    put(dir.file("f"), "b\n", true);
    ASSERT_EQ(ffgetline(&n), FILE_OK);
    EXPECT_EQ(std::string(fline, n), "b");
    EXPECT_EQ(ffgetline(&n), FILE_EOF);
    EXPECT_EQ(ffclose(), FILE_OK);
}

TEST_F(BulkRead, AFileCutShortWhileReadIsAReadError)
{
    std::string text;
    for (int i = 0; text.size() < 700000; ++i)
        text += "line " + std::to_string(i) + "\n";
    put(dir.file("f"), text);
    ASSERT_EQ(ffropen(dir.file("f").c_str()), FILE_OK);
    int n;
    ASSERT_EQ(ffgetline(&n), FILE_OK);
    EXPECT_EQ(std::string(fline, n), "line 0");
    ASSERT_EQ(truncate(dir.file("f").c_str(), 0), 0);
    int last;
    auto lines = read_rest(&last);
    EXPECT_EQ(last, FILE_ERROR);
    EXPECT_EQ(ed_message(), "File read error");
    for (size_t i = 0; i < lines.size(); ++i)
        ASSERT_EQ(lines[i], "line " + std::to_string(i + 1)) << "only whole lines of the file";
    EXPECT_EQ(ffclose(), FILE_OK);

    // The layer is whole again for the next file.
    put(dir.file("g"), "after\n");
    ASSERT_EQ(ffropen(dir.file("g").c_str()), FILE_OK);
    lines = read_rest(&last);
    EXPECT_EQ(ffclose(), FILE_OK);
    EXPECT_EQ(last, FILE_EOF);
    EXPECT_EQ(lines, std::vector<std::string>{"after"});
}

TEST_F(BulkRead, PackedLinesKeepTheirBytesWhileOthersComeAndGo)
{
    std::vector<Line*> lines;
    auto fill = [](Line* lp, int tag) {
        for (int i = 0; i < lp->used; ++i)
            lp->text[i] = (char)(tag * 7 + i);
    };
    auto intact = [](const Line* lp, int tag) {
        for (int i = 0; i < lp->used; ++i)
            if (lp->text[i] != (char)(tag * 7 + i))
                return false;
        return true;
    };
    auto add = [&](int n) {
        Line* lp = lalloc_packed(n);
        ASSERT_NE(lp, nullptr);
        EXPECT_EQ(lp->used, n);
        EXPECT_GE(lp->size, n);
        EXPECT_EQ((uintptr_t)lp % alignof(Line), 0u);
        fill(lp, (int)lines.size());
        lines.push_back(lp);
    };
    // Sizes from empty to more than is worth packing.
    for (int i = 0; i < 30000; ++i)
        add(i % 300 == 299 ? 200000 + i : i % 97);
    for (size_t i = 0; i < lines.size(); i += 3) {
        rfree(lines[i]);
        lines[i] = nullptr;
    }
    for (int i = 0; i < 10000; ++i)
        add(i % 61);
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i]) {
            ASSERT_TRUE(intact(lines[i], (int)i)) << "line " << i;
            rfree(lines[i]);
        }
}

TEST_F(BulkRead, FreedLinesGiveTheirMemoryBack)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "sanitizer builds allocate each line on its own";
#else
    long before = resident_bytes();
    std::vector<Line*> lines;
    for (int i = 0; i < 400000; ++i) {
        Line* lp = lalloc_packed(40);
        ASSERT_NE(lp, nullptr);
        std::memset(lp->text, 'x', 40);
        lines.push_back(lp);
    }
    long full = resident_bytes();
    EXPECT_GT(full - before, 20L << 20) << "64 bytes a line";
    EXPECT_LT(full - before, 32L << 20) << "no per-line overhead";
    for (Line* lp : lines)
        rfree(lp);
    lines.clear();
    lines.shrink_to_fit();
    EXPECT_LT(resident_bytes() - before, 6L << 20);
#endif
}

// The chunk a file's last lines go into stays partly empty: it takes
// small pages, so the empty part costs nothing.
TEST_F(BulkRead, ChunksLeftPartlyEmptyTakeSmallPages)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "sanitizer builds allocate each line on its own";
#else
    auto huge_kb = [] {
        std::ifstream in("/proc/self/smaps_rollup");
        std::string word;
        long kb = 0;
        while (in >> word)
            if (word == "AnonHugePages:")
                in >> kb;
        return kb;
    };
    std::string thp;
    std::getline(std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled"), thp);
    if (thp.find("[never]") != std::string::npos || thp.empty())
        GTEST_SKIP() << "no large pages here";
    long before = huge_kb();
    std::vector<Line*> lines;
    packed_expect(4096); // a small file's worth
    for (int i = 0; i < 50000; ++i) { // 3 MB: at least one fresh chunk
        Line* lp = lalloc_packed(40);
        ASSERT_NE(lp, nullptr);
        std::memset(lp->text, 'x', 40);
        lines.push_back(lp);
    }
    packed_expect(-1);
    EXPECT_EQ(huge_kb(), before);
    for (Line* lp : lines)
        rfree(lp);
#endif
}

TEST_F(BulkRead, RefusedMemoryFirstGivesUpUndoHistory)
{
    ed_load("|");
    for (int i = 1; i <= 3; ++i)
        undo_push(OP_CPOS, 0, nullptr, i, 0);
    for (Buffer* bp = bheadp; bp; bp = bp->next)
        bp->access_stamp = 0;
    curbp->access_stamp = 1;

    alloc_fail(0, 2); // two refusals: two records go
    Line* lp = lalloc_packed(40);
    ASSERT_NE(lp, nullptr);
    rfree(lp);
    EXPECT_EQ(curbp->undo_count, 1);

    alloc_fail(0, -1); // never: the last record goes, then null
    EXPECT_EQ(lalloc_packed(40), nullptr);
    alloc_fail_off();
    EXPECT_EQ(curbp->undo_count, 0);
    EXPECT_EQ(ed_message(), "%Out of memory");
}


// Every way a file comes in (line by line, in bulk, and by find-file)
// gives the same lines, the same CR LF verdict and the same report.
TEST_F(BulkRead, EveryReaderSplitsTheSameWay)
{
    constexpr int STEP = 1 << 18; // the read block
    std::string longl(3 * STEP + 11, 'l');
    std::string nearstep(STEP - 1, 'n');
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
        bool crlf;
    } cases[] = {
        {"", {}, false},
        {"\n", {""}, false},
        {"\r\n", {""}, true},
        {"a\r\nb\r\n", {"a", "b"}, true},
        {"a\r\nb", {"a", "b"}, false},     // the last line has no end
        {"a\r\nb\n", {"a", "b"}, false},  // one line end without its CR
        {"a\r\r\nb\r\n", {"a", "b"}, false}, // two CRs are not one CR LF
        {"last\r\r", {"last"}, false},
        {"in\rside\n", {"in\rside"}, false},
        {"x\0y\n\0\n"s, {"x\0y"s, "\0"s}, false},
        {"no end", {"no end"}, false},
        {longl + "\r\n" + "x\r\n", {longl, "x"}, true},
        {nearstep + "\r\n" + "after\r\n", {nearstep, "after"}, true}, // CR and LF in two blocks
        {nearstep + "\n" + longl, {nearstep, longl}, false},
    };
    int i = 0;
    for (const auto& c : cases) {
        std::string label = "case " + std::to_string(i) + " of " + std::to_string(c.bytes.size()) + " bytes";
        std::string path = dir.file("f" + std::to_string(i++));
        put(path, c.bytes);
        int last;
        ASSERT_EQ(ffropen(path.c_str()), FILE_OK);
        EXPECT_TRUE(read_rest(&last) == c.lines) << label;
        EXPECT_EQ(last, FILE_EOF) << label;
        EXPECT_EQ(ffcrlf(), c.crlf) << label;
        ffclose();
        EXPECT_TRUE(read_ring(path, &last) == c.lines) << label;
        EXPECT_EQ(last, FILE_EOF) << label;

        ed_keys("\x18\x06" + path + "\r");
        ASSERT_EQ(std::string(curbp->file_name), path);
        EXPECT_TRUE(buffer_lines(curbp) == c.lines) << label;
        EXPECT_EQ(curbp->crlf != 0, c.crlf) << label;
        EXPECT_FALSE(curbp->flags & BUF_TRUNCATED) << label;
        size_t n = c.lines.size();
        EXPECT_EQ(ed_message(), "[Read " + std::to_string(n) + (n > 1 ? " lines]" : " line]")) << label;
    }
}

// A big file shows its first screen while the rest is still read; the
// report comes when the read ends, and the screen is the one it would be.
TEST_F(BulkRead, BigFileShowsItsFirstScreenWhileReading)
{
    constexpr int N = 150000; // 9 MB
    std::string text;
    for (int i = 0; i < N; ++i)
        text += "line " + std::to_string(i) + std::string(52, '.') + "\n";
    put(dir.file("big"), text);
    static bool early;
    early = false;
    intr_period_ms = 0; // the read looks at the terminal often: we look with it
    memterm.busy_abort = [] {
        early = early || (ed_row(0).rfind("line 0....", 0) == 0 && ed_message() == "[Reading file]");
        return false;
    };
    ed_keys("\x18\x06" + dir.file("big") + "\r");
    memterm.busy_abort = nullptr;
    intr_period_ms = 5;
    EXPECT_TRUE(early) << "the first screen came only after the read";
    EXPECT_EQ(ed_message(), "[Read 150000 lines]");
    EXPECT_EQ(ed_row(0).substr(0, 10), "line 0....");
    EXPECT_EQ(ed_row(1).substr(0, 10), "line 1....");
    EXPECT_TRUE(buffer_lines(curbp).size() == (size_t)N);
    EXPECT_FALSE(curbp->flags & BUF_TRUNCATED);
}

// Enciphered files are deciphered line by line in file order, both where
// a line lies in one read block and where it runs over into the next.
TEST_F(BulkRead, EncipheredFilesReadInBulk)
{
    std::vector<std::string> lines = {"first line", std::string((1 << 18) + 100, 'w') + " across", "n\0ul"s, "", "end"};
    char key[] = "secret";
    std::strcpy(curbp->key, key);
    curbp->modes |= MDCRYPT;
    ASSERT_EQ(resetkey(), TRUE);
    ASSERT_EQ(ffwopen(dir.file("c").c_str(), "w"), FILE_OK);
    for (const auto& l : lines)
        ASSERT_EQ(ffputline(l.data(), (int)l.size()), FILE_OK);
    ASSERT_EQ(ffclose(), FILE_OK);
    ASSERT_EQ(resetkey(), TRUE);
    int last;
    EXPECT_TRUE(read_ring(dir.file("c"), &last) == lines);
    EXPECT_EQ(last, FILE_EOF);
    cryptflag = FALSE;
    EXPECT_FALSE(read_ring(dir.file("c"), &last) == lines) << "the file holds the text enciphered";
}

} // namespace
