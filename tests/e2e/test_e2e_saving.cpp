// Saving in the real program never loses what is on disk: a file another
// program changed meanwhile, a file with CR LF line ends, a file with two
// names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pty_harness.h"

namespace fs = std::filesystem;

namespace {

const std::string quelt = QUELT_BINARY;

std::string scratch()
{
    char tmpl[] = "/tmp/quelt-e2e-save-XXXXXX";
    const char* made = mkdtemp(tmpl);
    return made ? made : "";
}

void write_file(const std::string& path, const std::string& bytes, bool append = false)
{
    std::ofstream(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc)) << bytes;
}

ino_t inode(const std::string& path)
{
    struct stat sb {};
    stat(path.c_str(), &sb);
    return sb.st_ino;
}

TEST(Saving, FileAppendedByAnotherProgramIsNotOverwrittenUnasked)
{
    DirGuard d{scratch()};
    ASSERT_FALSE(d.path.empty());
    std::string doc = d.path + "/log.txt";
    write_file(doc, "first line\n");
    PtySession s;
    ASSERT_TRUE(s.start({quelt, doc}, 24, 80, "xterm"));
    ASSERT_TRUE(s.wait_text("[Read 1 line]")) << s.dump();
    s.send("x");
    ASSERT_TRUE(s.wait_text("xfirst line")) << s.dump();
    write_file(doc, "appended elsewhere\n", true);

    s.send("\030\023");
    ASSERT_TRUE(s.wait_text("File changed on disk since it was read; overwrite [y/n]?")) << s.dump();
    s.send("n");
    ASSERT_TRUE(s.wait_text("[Not written, " + doc + " unchanged]")) << s.dump();
    EXPECT_EQ(file_bytes(doc), "first line\nappended elsewhere\n");

    s.send("\030\023");
    ASSERT_TRUE(s.wait_text("File changed on disk since it was read; overwrite [y/n]?")) << s.dump();
    s.send("y");
    ASSERT_TRUE(s.wait_text("[Wrote 1 line]")) << s.dump();
    EXPECT_EQ(file_bytes(doc), "xfirst line\n");
    s.send("\030\003");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    EXPECT_EQ(s.status, 0);
}

TEST(Saving, CrLfFileStaysCrLf)
{
    DirGuard d{scratch()};
    ASSERT_FALSE(d.path.empty());
    std::string doc = d.path + "/dos.txt";
    write_file(doc, "one\r\ntwo\r\nthree\r\n");
    PtySession s;
    ASSERT_TRUE(s.start({quelt, doc}, 24, 160, "xterm")); // wide enough for the whole path
    ASSERT_TRUE(s.wait_text("[Read 3 lines]")) << s.dump();
    EXPECT_TRUE(s.wait_text("File: " + doc + " [CRLF]")) << s.dump();
    s.send("\016new \030\023"); // down a line, type, save
    ASSERT_TRUE(s.wait_text("[Wrote 3 lines]")) << s.dump();
    EXPECT_EQ(file_bytes(doc), "one\r\nnew two\r\nthree\r\n");
    s.send("\030\003");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
}

TEST(Saving, BothNamesOfAHardLinkedFileSeeTheNewText)
{
    DirGuard d{scratch()};
    ASSERT_FALSE(d.path.empty());
    std::string a = d.path + "/a.txt", b = d.path + "/b.txt";
    write_file(a, "shared\n");
    ASSERT_EQ(link(a.c_str(), b.c_str()), 0);
    ino_t before = inode(a);
    PtySession s;
    ASSERT_TRUE(s.start({quelt, a}, 24, 80, "xterm"));
    ASSERT_TRUE(s.wait_text("[Read 1 line]")) << s.dump();
    s.send("edited \030\023");
    ASSERT_TRUE(s.wait_text("[Wrote 1 line]")) << s.dump();
    EXPECT_EQ(file_bytes(a), "edited shared\n");
    EXPECT_EQ(file_bytes(b), "edited shared\n");
    EXPECT_EQ(inode(a), before);
    EXPECT_EQ(inode(b), before);
    s.send("\030\003");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
}

// A save that meets the file size limit fails with the editor's error
// message instead of the death the limit's signal (SIGXFSZ) would bring.
// The file on disk is as it was and the text is whole: once the limit is
// raised it is written out in full.
TEST(Saving, FileSizeLimitFailsTheSaveAndLosesNothing)
{
    DirGuard d{scratch()};
    ASSERT_FALSE(d.path.empty());
    std::string doc = d.path + "/big.txt";
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += "line " + std::to_string(i) + " of a text far longer than the limit\n";
    write_file(doc, text);
    // No recovery copies: they would meet the same limit and say so.
    write_file(d.path + "/.queltrc", "set $recover FALSE\n");
    PtySession s;
    ASSERT_TRUE(s.start({quelt, doc}, 24, 80, "xterm", {"HOME=" + d.path}));
    ASSERT_TRUE(s.wait_text("[Read 400 lines]")) << s.dump();
    rlimit small{4096, RLIM_INFINITY};
    ASSERT_EQ(prlimit(s.pid, RLIMIT_FSIZE, &small, nullptr), 0);
    s.send("typed \030\023");
    ASSERT_TRUE(s.wait_text("%Write I/O error, " + doc + " unchanged")) << s.dump();
    EXPECT_FALSE(s.exited);
    EXPECT_EQ(file_bytes(doc), text);
    EXPECT_EQ(std::distance(fs::directory_iterator(d.path), fs::directory_iterator()), 2); // no partial copy

    rlimit none{RLIM_INFINITY, RLIM_INFINITY};
    ASSERT_EQ(prlimit(s.pid, RLIMIT_FSIZE, &none, nullptr), 0);
    s.send("\030\023");
    ASSERT_TRUE(s.wait_text("[Wrote 400 lines]")) << s.dump();
    EXPECT_EQ(file_bytes(doc), "typed " + text);
    s.send("\030\003");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    EXPECT_EQ(s.status, 0);
}

} // namespace
