// The file layer: line splitting, terminators, odd bytes, long lines,
// errors, and the cipher running through reads and writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "file/crypt.h"
#include "file/fileio.h"
#include "harness.h"
#include "scratch.h"

namespace {

// All lines of a file through the layer, and the status that ended them.
std::vector<std::string> read_all(const std::string& path, int* last = nullptr)
{
    // Results are gathered with EXPECT, since gtest's ASSERT macros need a function that returns
    // void.
    std::vector<std::string> lines;
    EXPECT_EQ(ffropen(path.c_str()), FILE_OK);
    int n, s;
    // The loop ends on whatever status is not FILE_OK, so an error looks like end of file unless
    // the caller passes `last`. Each line is copied with its length n, because it may contain NULs
    // and because fline is reused by the next ffgetline and gone after ffclose.
    while ((s = ffgetline(&n)) == FILE_OK)
        lines.emplace_back(fline, (size_t)n);
    if (last)
        *last = s;
    EXPECT_EQ(ffclose(), FILE_OK);
    return lines;
}

// Lines are passed without terminators; the file layer adds them. A failed ASSERT leaves only this
// helper, and the calling test goes on.
void write_all(const std::string& path, const std::vector<std::string>& lines, const char* mode = "w")
{
    ASSERT_EQ(ffwopen(path.c_str(), mode), FILE_OK);
    for (const auto& l : lines)
        ASSERT_EQ(ffputline(l.data(), (int)l.size()), FILE_OK);
    ASSERT_EQ(ffclose(), FILE_OK);
}

class FileIo : public EditorTest {
protected:
    TempDir dir;
    // An injected fault is switched off first, so that it cannot reach the base class's teardown
    // or a later test.
    void TearDown() override
    {
        io_fail_off();
        EditorTest::TearDown();
    }
};

using namespace std::string_literals;

// A newline ends a line and adds no empty line after it, so an empty file has no lines and "\n"
// has one. Carriage returns right before a line's end are dropped, however many and even at end of
// file: "last\r\r" gives "last". Elsewhere they are kept, as in "in\rside". The s suffix keeps the
// NULs in a literal, which would otherwise cut it short.
TEST_F(FileIo, SplitsLines)
{
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"\n", {""}},
        {"\n\n", {"", ""}},
        {"a\r\nb", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"last\r\r", {"last"}},
        {"\r\n", {""}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"no newline", {"no newline"}},
        {"x\0y\n"s, {"x\0y"s}},
        {"\0\n"s, {"\0"s}},
        {"\xff\x80\t\x1b\n", {"\xff\x80\t\x1b"}},
        {"in\rside\n", {"in\rside"}},
    };
    for (const auto& c : cases) {
        put(dir.file("f"), c.bytes);
        int last;
        EXPECT_EQ(read_all(dir.file("f"), &last), c.lines) << "bytes: " << c.bytes;
        EXPECT_EQ(last, FILE_EOF);
    }
}

TEST_F(FileIo, EndOfFileStaysEndOfFile)
{
    put(dir.file("f"), "tail");
    ASSERT_EQ(ffropen(dir.file("f").c_str()), FILE_OK);
    int n;
    // A tail without a newline still counts as a full line with FILE_OK; the end is reported only
    // by the next call, and again by every call tried after it.
    ASSERT_EQ(ffgetline(&n), FILE_OK);
    EXPECT_EQ(std::string(fline, n), "tail");
    EXPECT_EQ(ffgetline(&n), FILE_EOF);
    EXPECT_EQ(ffgetline(&n), FILE_EOF);
    ffclose();
}

TEST_F(FileIo, LineBufferGrowsAndShrinksBack)
{
    put(dir.file("f"), std::string(1000, 'q') + "\nshort\n");
    ASSERT_EQ(ffropen(dir.file("f").c_str()), FILE_OK);
    int n;
    ASSERT_EQ(ffgetline(&n), FILE_OK);
    EXPECT_EQ(n, 1000);
    // The 1000 bytes and the NUL behind them, which n leaves out, fit in 1024. The next short line
    // takes flen back to 128, so fline has to be read afresh after each call.
    EXPECT_EQ(flen, 1024);
    EXPECT_EQ(fline[1000], 0);
    ASSERT_EQ(ffgetline(&n), FILE_OK);
    EXPECT_EQ(std::string(fline, n), "short");
    EXPECT_EQ(flen, 128);
    ffclose();
    EXPECT_EQ(fline, nullptr);
}

TEST_F(FileIo, LongLinesAcrossReadBlocks)
{
    // Longer than 32767 and than one read block, with a NUL and 8-bit
    // bytes spread through it.
    std::string big;
    // The values run from 0 to 250, and 10 becomes 'x' so that the line isn't split. Carriage
    // returns (13) stay, as none comes last: 99999 % 251 is 101, the letter 'e'.
    for (int i = 0; i < 100000; ++i)
        big += i % 251 == '\n' ? 'x' : (char)(i % 251);
    std::string huge(700000, 'z');
    put(dir.file("f"), big + "\n" + huge + "\nend");
    auto lines = read_all(dir.file("f"));
    ASSERT_EQ(lines.size(), 3u);
    // Comparing inside EXPECT_TRUE keeps a failure from printing hundreds of thousands of bytes.
    EXPECT_TRUE(lines[0] == big);
    EXPECT_TRUE(lines[1] == huge);
    EXPECT_EQ(lines[2], "end");

    write_all(dir.file("g"), lines);
    EXPECT_TRUE(get(dir.file("g")) == big + "\n" + huge + "\nend\n");
}

TEST_F(FileIo, ManyLinesRoundTrip)
{
    std::string text;
    for (int i = 0; i < 50000; ++i)
        text += "line " + std::to_string(i) + "\n";
    put(dir.file("f"), text);
    auto lines = read_all(dir.file("f"));
    ASSERT_EQ(lines.size(), 50000u);
    EXPECT_EQ(lines[49999], "line 49999");
    write_all(dir.file("g"), lines);
    EXPECT_TRUE(get(dir.file("g")) == text);
}

// An empty lterm means a plain newline. The terminator follows every line, the last one too, so
// one empty line gives "\n" and no lines give an empty file.
TEST_F(FileIo, WritesTerminators)
{
    struct Case {
        const char* lterm;
        std::vector<std::string> lines;
        std::string bytes;
    } cases[] = {
        {"", {"a", "b"}, "a\nb\n"},
        {"\r\n", {"a", "b"}, "a\r\nb\r\n"},
        {"", {""}, "\n"},
        {"", {}, ""},
        {"", {"n\0ul"s}, "n\0ul\n"s},
        {"\r\n", {"\xe9t\xe9"}, "\xe9t\xe9\r\n"},
    };
    for (const auto& c : cases) {
        std::strcpy(lterm, c.lterm);
        write_all(dir.file("w"), c.lines);
        EXPECT_TRUE(get(dir.file("w")) == c.bytes) << "lterm \"" << c.lterm << "\"";
    }
}

// Lines of every length up to beyond a write block, with a terminator of
// three bytes, so that lines and terminators end at every place in a
// block; the file is big enough to be sent to the disk while being written.
TEST_F(FileIo, BigFilesAreWrittenByteForByte)
{
    std::vector<std::string> lines;
    std::string bytes;
    long total = 0;
    for (int i = 0; total < (9L << 20); ++i) {
        // Every 97th line, starting with the first, has 70000 to 70004 bytes; the others have 0 to
        // 210. The 3 added to the total is the terminator, and the loop stops once 9 MiB are
        // reached.
        int len = i % 97 == 0 ? 70000 + i % 5 : i % 211;
        std::string l(len, (char)('a' + i % 26));
        total += len + 3;
        bytes += l + "<>\n";
        lines.push_back(std::move(l));
    }
    std::strcpy(lterm, "<>\n");
    write_all(dir.file("big"), lines);
    // lterm is global, so it goes back to empty, the default newline, once the file is written.
    lterm[0] = 0;
    EXPECT_TRUE(get(dir.file("big")) == bytes);
}

TEST_F(FileIo, CarriageReturnsAndMissingNewlineAreMended)
{
    put(dir.file("f"), "a\r\nb");
    // The argument is evaluated first, so the file is read and closed before write_all truncates
    // it.
    write_all(dir.file("f"), read_all(dir.file("f")));
    EXPECT_EQ(get(dir.file("f")), "a\nb\n");
}

TEST_F(FileIo, AppendKeepsWhatIsThere)
{
    put(dir.file("f"), "old\n");
    write_all(dir.file("f"), {"new"}, "a");
    EXPECT_EQ(get(dir.file("f")), "old\nnew\n");
    write_all(dir.file("f"), {"only"}, "w");
    EXPECT_EQ(get(dir.file("f")), "only\n");
}

TEST_F(FileIo, OpeningFailures)
{
    // A missing file has its own status when reading, apart from FILE_ERROR. Writing would create
    // the file, but not the missing directories above it, so that open fails.
    EXPECT_EQ(ffropen(dir.file("missing").c_str()), FILE_NOT_FOUND);
    EXPECT_EQ(fexist(dir.file("missing").c_str()), FALSE);
    put(dir.file("there"), "x");
    EXPECT_EQ(fexist(dir.file("there").c_str()), TRUE);

    EXPECT_EQ(ffwopen(dir.file("no/such/dir").c_str(), "w"), FILE_ERROR);
    EXPECT_EQ(ed_message(), "Cannot open file for writing");
}

TEST_F(FileIo, NonRegularFilesAreRefusedWithoutBlocking)
{
    // Nobody writes into this FIFO: a plain open would wait forever.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    EXPECT_EQ(ffropen(dir.file("fifo").c_str()), FILE_ERROR);
    EXPECT_NE(ed_message().find("Not a regular file"), std::string::npos);
    EXPECT_EQ(ffwopen(dir.file("fifo").c_str(), "w"), FILE_ERROR);
    EXPECT_EQ(ffropen(dir.path.c_str()), FILE_ERROR);
    // This device never ends and never yields a newline, so reading a line from it would not
    // return.
    EXPECT_EQ(ffropen("/dev/zero"), FILE_ERROR);
}

TEST_F(FileIo, WriteErrorsAreReported)
{
    ASSERT_EQ(ffwopen(dir.file("w").c_str(), "w"), FILE_OK);
    // The fault is armed after the open, which has to succeed. Once ffsync has failed, the error
    // sticks: later lines are refused and ffclose fails as well.
    io_fail(IO_WRITE);
    ASSERT_EQ(ffputline("abc", 3), FILE_OK); // still in the block
    EXPECT_EQ(ffsync(), FILE_ERROR);
    EXPECT_EQ(ed_message(), "Write I/O error");
    EXPECT_EQ(ffputline("abc", 3), FILE_ERROR);
    EXPECT_EQ(ffclose(), FILE_ERROR);
    EXPECT_EQ(ed_message(), "Error closing file");

    // A block that fills up is written at once, so the error shows on the
    // line that overflowed it.
    ASSERT_EQ(ffwopen(dir.file("w").c_str(), "w"), FILE_OK);
    io_fail(IO_WRITE);
    std::string line(1000, 'x');
    int s = FILE_OK, lines = 0;
    // The limit of 1000 lines, about 1 MB, ends the loop if no error ever shows, and the check on
    // `lines` then fails.
    while (s == FILE_OK && lines < 1000) {
        s = ffputline(line.data(), (int)line.size());
        ++lines;
    }
    EXPECT_EQ(s, FILE_ERROR);
    EXPECT_LT(lines, 1000);
    EXPECT_EQ(ffclose(), FILE_ERROR);

    // No line is written this time, so ffclose has to report the failure of the close itself.
    ASSERT_EQ(ffwopen(dir.file("w").c_str(), "w"), FILE_OK);
    io_fail(IO_CLOSE);
    EXPECT_EQ(ffclose(), FILE_ERROR);
}

TEST_F(FileIo, EncipheredLinesKeepStructure)
{
    std::vector<std::string> lines = {"plain text, with\ttabs", "", "n\0ul and \xe9\xff"s, "~ !", "again"};
    char key[] = "secret";
    // The call with a null pointer resets the cipher; the next one enciphers the key in place,
    // which is why it is a writable array. The buffer holds the key in this form. Printable bytes
    // stay printable, so no NUL appears inside it and strcpy copies it whole.
    ecrypt(nullptr, 0);
    ecrypt(key, 6);
    std::strcpy(curbp->key, key);
    curbp->modes |= MDCRYPT;

    ASSERT_EQ(resetkey(), TRUE);
    ASSERT_EQ(cryptflag, TRUE);
    write_all(dir.file("c"), lines);

    // With the flag off, the layer returns the bytes as they lie on disk.
    cryptflag = FALSE;
    auto raw = read_all(dir.file("c"));
    ASSERT_EQ(raw.size(), lines.size());
    int changed = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(raw[i].size(), lines[i].size());
        for (size_t j = 0; j < lines[i].size(); ++j) {
            unsigned char c = lines[i][j], e = raw[i][j];
            // Bytes outside 32 to 126 pass through unchanged, and printable ones stay within that
            // range. No newline or carriage return can therefore appear or vanish, and the line
            // count and lengths survive.
            if (c < 32 || c > 126) {
                EXPECT_EQ(e, c);
            } else {
                EXPECT_TRUE(e >= 32 && e <= 126);
            }
            changed += c != e;
        }
    }
    EXPECT_GT(changed, 10);
    EXPECT_NE(raw[4], raw[0].substr(0, 5)) << "the state runs on from line to line";

    // The cipher state moves on with the text, so reading must start from the same fresh state as
    // writing did.
    ASSERT_EQ(resetkey(), TRUE);
    EXPECT_EQ(read_all(dir.file("c")), lines);
}

} // namespace
