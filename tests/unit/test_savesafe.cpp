// Saving never loses or silently changes what is on disk: files changed
// behind the editor's back, CR LF line ends, hard links, owners a rename
// could not keep, memory that runs out and writes that fail.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "command/bufcmd.h"
#include "display/mlwrite.h"
#include "display/tcap.h"
#include "file/filecmd.h"
#include "file/fileio.h"
#include "harness.h"
#include "keys.h"
#include "scratch.h"
#include "system/shell.h"
#include "text/alloc.h"
#include "text/buffer.h"

namespace {

const std::string key_save = "\x18\x13";
std::string key_find(const std::string& f) { return "\x18\x06" + f + "\r"; }
std::string key_write(const std::string& f) { return "\x18\x17" + f + "\r"; }
std::string sh_word(const std::string& s) { return "'" + s + "'"; }

const std::string overwrite_q = "File changed on disk since it was read; overwrite [y/n]?";
const std::string reread_q = "File changed on disk; read it again [y/n]?";

std::vector<std::string> entries(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

struct stat status(const std::string& path)
{
    struct stat sb {};
    EXPECT_EQ(stat(path.c_str(), &sb), 0) << path;
    return sb;
}

// Moves the file's modification time, as a program writing it would.
void retime(const std::string& path, long seconds)
{
    struct stat sb = status(path);
    struct timespec t[2] = {sb.st_atim, sb.st_mtim};
    t[1].tv_sec += seconds;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), t, 0), 0);
}

// The row that shows the current buffer's file name ("" when none does).
std::string file_row()
{
    for (int r = 0; r < 24; ++r)
        if (ed_row(r).find("File: ") != std::string::npos)
            return ed_row(r);
    return "";
}

// Programs run from the editor need the driver on a real terminal.
struct OnAPty {
    int master = -1, slave = -1;
    OnAPty()
    {
        EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        tt_infd = tt_outfd = slave;
    }
    ~OnAPty()
    {
        tt_infd = 0;
        tt_outfd = 1;
        close(slave);
        close(master);
    }
};

class SaveSafe : public EditorTest {
protected:
    TempDir dir;
    void TearDown() override
    {
        io_fail_off();
        alloc_fail_off();
        unsetenv("TMPDIR");
        EditorTest::TearDown();
    }
    std::string message() const { return lastmesg; }
    // Reads path into a buffer of its own and types "x" at its start.
    void open_and_edit(const std::string& path)
    {
        ed_keys(key_find(path));
        ed_keys("x");
        ASSERT_TRUE(curbp->flags & BUF_CHANGED);
    }
};

// Another program changes the file after it was read: the save asks, "n"
// leaves the disk as the other program left it, "y" overwrites, and the
// file just written is ours again (no second question).
TEST_F(SaveSafe, FileChangedOnDiskIsNotOverwrittenUnasked)
{
    struct Case {
        const char* what;
        std::function<void(const std::string&)> change;
        bool asks;
    } cases[] = {
        {"appended", [](const std::string& p) { put(p, "theirs\n", true); }, true},
        {"same size, later time",
         [](const std::string& p) {
             put(p, "DISK\n");
             retime(p, 5);
         },
         true},
        {"only touched", [](const std::string& p) { retime(p, -5); }, true},
        {"replaced by a rename",
         [](const std::string& p) {
             put(p + ".new", "disk\n");
             struct stat sb = status(p);
             ASSERT_EQ(rename((p + ".new").c_str(), p.c_str()), 0);
             struct timespec t[2] = {sb.st_atim, sb.st_mtim}; // the very same time
             ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), t, 0), 0);
         },
         true},
        {"deleted", [](const std::string& p) { unlink(p.c_str()); }, false},
        {"untouched", [](const std::string&) {}, false},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir.file("f" + std::to_string(i++));
        put(path, "disk\n");
        open_and_edit(path);
        c.change(path);
        std::string theirs = get(path);
        if (!c.asks) {
            ed_keys(key_save);
            EXPECT_EQ(message(), "[Wrote 1 line]");
            EXPECT_EQ(get(path), "xdisk\n");
            continue;
        }
        ed_keys(key_save);
        EXPECT_EQ(ed_prompt(), overwrite_q);
        ed_keys(key_save + "n");
        EXPECT_EQ(message(), "[Not written, " + path + " unchanged]");
        EXPECT_EQ(get(path), theirs);
        EXPECT_TRUE(curbp->flags & BUF_CHANGED);
        ed_keys(key_save + "y");
        EXPECT_EQ(message(), "[Wrote 1 line]");
        EXPECT_EQ(get(path), "xdisk\n");
        ed_keys("y" + key_save);
        EXPECT_EQ(message(), "[Wrote 1 line]") << "our own write is no change on disk";
        EXPECT_EQ(get(path), "xydisk\n");
    }
}

// Which writes compare: save and write-file to the buffer's own file do,
// also for a file that did not exist when the buffer was made; a write
// to another name, or after the buffer was given another name, does not.
TEST_F(SaveSafe, WhichWritesCompare)
{
    std::string path = dir.file("new.txt");
    ed_keys(key_find(path));
    ASSERT_EQ(message(), "[New file]");
    ed_keys("mine");
    put(path, "made meanwhile\n");
    ed_keys(key_save);
    EXPECT_EQ(ed_prompt(), overwrite_q);
    ed_keys(key_write(path));
    EXPECT_EQ(ed_prompt(), overwrite_q);
    ed_keys(key_write(path) + "n");
    EXPECT_EQ(get(path), "made meanwhile\n");
    // Another spelling of the same name, or a link to it, is the same file.
    ASSERT_EQ(symlink(path.c_str(), dir.file("link.txt").c_str()), 0);
    for (const std::string& same : {dir.file("./new.txt"), dir.path + "//new.txt", dir.file("link.txt")}) {
        SCOPED_TRACE(same);
        ed_keys(key_write(same) + "n");
        EXPECT_EQ(message(), "[Not written, " + same + " unchanged]");
        EXPECT_EQ(get(path), "made meanwhile\n");
    }

    std::string other = dir.file("other.txt");
    put(other, "other\n");
    ed_keys(key_write(other));
    EXPECT_EQ(message(), "[Wrote 1 line]");
    EXPECT_EQ(get(other), "mine\n");
    put(other, "changed again\n", true);
    std::string fresh = dir.file("fresh.txt");
    ed_keys("\x18n" + fresh + "\r!" + key_save); // change-file-name: a stamp of other.txt says nothing
    EXPECT_EQ(message(), "[Wrote 1 line]");
    EXPECT_EQ(get(fresh), "mine!\n");
}

TEST_F(SaveSafe, AutoSaveSkipsAFileChangedOnDisk)
{
    std::string path = dir.file("a");
    put(path, "disk\n");
    open_and_edit(path);
    put(path, "theirs\n", true);
    EXPECT_EQ(autosave(), FALSE);
    EXPECT_EQ(message(), "[Auto-save skipped: file changed on disk]");
    EXPECT_EQ(get(path), "disk\ntheirs\n");
    EXPECT_TRUE(curbp->flags & BUF_CHANGED);
}

// A shell command, a pipe or a filter that changes the file of a shown
// buffer: an unchanged buffer is offered a fresh read; a changed one is
// left alone until it is saved, and then the save asks.
TEST_F(SaveSafe, BufferShownAgainAfterAProgramChangedItsFile)
{
    OnAPty pty;
    std::string path = dir.file("s");
    std::string append = "echo more >>" + sh_word(path) + "; true\r";
    struct Case {
        const char* what;
        std::string keys; // runs a program that appends to the file
    } cases[] = {
        {"shell command", "\x18!" + append + " "}, // a blank for "[End]"
        {"pipe", "\x18@" + append},
        {"filter of another buffer", "\x18" "2" "\x18" "bmain\r\x18#cat; " + append},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* answer : {"", "n", "y"}) {
            ed_stop();
            ed_start();
            put(path, "top\ndisk\n");
            ed_keys(key_find(path) + "\x0e"); // the point on the second line
            ed_keys(c.keys + answer);
            if (!answer[0]) {
                EXPECT_EQ(ed_prompt(), reread_q);
            }
            std::string want = answer[0] == 'y' ? "top\ndisk\nmore\n" : "top\ndisk\n";
            EXPECT_EQ(ed_buffer_text("s"), want) << answer;
            Window* wp = wheadp;
            while (wp->buffer != bfind("s", FALSE, 0))
                wp = wp->next;
            EXPECT_EQ(std::string(wp->point_line->text, wp->point_line->used), "disk") << answer;
            EXPECT_FALSE(bfind("s", FALSE, 0)->flags & BUF_CHANGED);
        }
    }

    // Not shown while the program ran: asked when it is shown again.
    ed_keys("\x18" "1" + cases[0].keys); // ^X1: one window; the pipe's output buffer is on it
    ASSERT_NE(curbp, bfind("s", FALSE, 0));
    ed_keys(keys("^Xb s ^M"));
    EXPECT_EQ(ed_prompt(), reread_q);

    ed_stop();
    ed_start();
    put(path, "disk\n");
    open_and_edit(path);
    ed_keys(cases[0].keys);
    EXPECT_NE(ed_prompt(), reread_q) << "a changed buffer is not read again";
    EXPECT_EQ(ed_show(), "x|disk");
    ed_keys(key_save);
    EXPECT_EQ(ed_prompt(), overwrite_q);
}

// Back from a suspension during which the file was changed: asked too.
TEST_F(SaveSafe, BackFromSuspensionTheFileIsLookedAt)
{
    OnAPty pty;
    std::string path = dir.file("z");
    put(path, "disk\n");
    ed_keys(key_find(path));
    std::fflush(stdout);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setpgid(0, 0);            // a job of its own, so the stop is not ignored
        signal(SIGTSTP, SIG_DFL); // nor inherited as ignored from the runner
        bktoshell(FALSE, 1);
        ed_keys("y");
        _exit(ed_buffer_text("z") == "disk\nmore\n" ? 0 : 1);
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(st));
    put(path, "more\n", true);
    kill(pid, SIGCONT);
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0) << "read again after the answer";
}

// A file whose every line ends in exactly one CR LF is written back so;
// any other keeps today's rule (CRs at line ends dropped, LF written).
TEST_F(SaveSafe, LineEndFormatIsKept)
{
    struct Case {
        std::string bytes, saved;
        bool crlf;
        const char* report;
    } cases[] = {
        {"a\r\nb\r\n", "xa\r\nb\r\n", true, "[Read 2 lines]"},
        {"\r\n", "x\r\n", true, "[Read 1 line]"},
        {"a\r\n\r\n", "xa\r\n\r\n", true, "[Read 2 lines]"},
        {"a\r\nb", "xa\nb\n", false, "[Read 2 lines]"},       // no line end at the end
        {"a\r\nb\n", "xa\nb\n", false, "[Read 2 lines]"},     // mixed
        {"a\r\r\nb\r\n", "xa\nb\n", false, "[Read 2 lines]"}, // CR CR LF
        {"a\nb\n", "xa\nb\n", false, "[Read 2 lines]"},
        {"a\r\nb\r", "xa\nb\n", false, "[Read 2 lines]"}, // a CR alone at the end
        {"", "x\n", false, "[Read 0 line]"},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        std::string path = dir.file("e" + std::to_string(i++));
        put(path, c.bytes);
        ed_keys(key_find(path));
        EXPECT_EQ(message(), c.report);
        EXPECT_EQ(file_row().find("File: " + path + (c.crlf ? " [CRLF] " : " =")) != std::string::npos, true)
            << file_row();
        makelist(FALSE);
        EXPECT_EQ(ed_buffer_text("[Buffers]").find(path + " [CRLF]") != std::string::npos, c.crlf);
        ed_keys("x" + key_save);
        EXPECT_EQ(get(path), c.saved);
    }
}

// $lterm still wins; write-file takes the format along; a filter gets
// plain lines and the buffer keeps its format.
TEST_F(SaveSafe, LineEndFormatWithLtermWriteFileAndFilter)
{
    OnAPty pty;
    std::string path = dir.file("dos");
    put(path, "b\r\na\r\n");
    ed_keys(key_find(path));
    ed_keys(keys("^X# sed space 's/$/!/' ^M"));
    EXPECT_EQ(ed_show(), "|b!\na!");
    ed_keys(key_save);
    EXPECT_EQ(get(path), "b!\r\na!\r\n");
    std::string copy = dir.file("copy");
    ed_keys("x" + key_write(copy));
    EXPECT_EQ(get(copy), "xb!\r\na!\r\n");
    std::strcpy(lterm, "\n");
    ed_keys("y" + key_save);
    EXPECT_EQ(get(copy), "xyb!\na!\n");
}

// A file with a second name is written in place after a private copy:
// both names see the new text; the copy is gone afterwards.
TEST_F(SaveSafe, HardLinksKeepPointingAtTheNewText)
{
    std::string a = dir.file("a"), b = dir.file("b");
    put(a, "old\n");
    ASSERT_EQ(link(a.c_str(), b.c_str()), 0);
    ino_t inode = status(a).st_ino;
    open_and_edit(a);
    ed_keys(key_save);
    EXPECT_EQ(message(), "[Wrote 1 line]");
    EXPECT_EQ(get(a), "xold\n");
    EXPECT_EQ(get(b), "xold\n");
    EXPECT_EQ(status(a).st_ino, inode);
    EXPECT_EQ(status(b).st_nlink, 2u);
    EXPECT_EQ(entries(dir.path).size(), 2u);
}

// Failures on the way: while the copy is written the file is untouched and
// the partial copy removed; while the file itself is written the complete
// copy stays, private, and the report names it.
TEST_F(SaveSafe, HardLinkSaveFailures)
{
    struct Case {
        IoStep step;
        int nth;
        bool copy_left;
    } cases[] = {
        {IO_WRITE, 1, false}, {IO_FSYNC, 1, false}, {IO_CLOSE, 1, false},
        {IO_WRITE, 2, true},  {IO_FSYNC, 2, true},  {IO_CLOSE, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.step) + " #" + std::to_string(c.nth));
        ed_stop();
        ed_start();
        TempDir d;
        std::string a = d.file("a"), b = d.file("b");
        put(a, "old\n");
        ASSERT_EQ(link(a.c_str(), b.c_str()), 0);
        open_and_edit(a);
        io_fail(c.step, c.nth);
        ed_keys(key_save);
        io_fail_off();
        std::string report = message();
        EXPECT_EQ(report[0], '%') << report;
        EXPECT_TRUE(curbp->flags & BUF_CHANGED);
        auto names = entries(d.path);
        if (!c.copy_left) {
            EXPECT_EQ(names.size(), 2u) << report;
            EXPECT_EQ(get(a), "old\n");
            EXPECT_NE(report.find(a + " unchanged"), std::string::npos) << report;
            continue;
        }
        ASSERT_EQ(names.size(), 3u) << report;
        for (const auto& n : names) {
            if (n == "a" || n == "b")
                continue;
            EXPECT_NE(report.find(a + " incomplete, whole text in " + d.file(n)), std::string::npos) << report;
            EXPECT_EQ(get(d.file(n)), "xold\n");
            EXPECT_EQ(status(d.file(n)).st_mode & 077, 0u);
        }
        ed_keys(key_save);
        EXPECT_EQ(message(), "[Wrote 1 line]") << "our own failed write asks nothing";
        EXPECT_EQ(get(b), "xold\n");
    }
}

// No room next to the file: the copy goes to TMPDIR without a question
// (the file is written in place anyway); with no copy possible anywhere
// the user is asked.
TEST_F(SaveSafe, HardLinkCopyElsewhere)
{
    TempDir tmp;
    setenv("TMPDIR", tmp.path.c_str(), 1);
    std::string a = dir.file("a"), b = dir.file("b");
    put(a, "old\n");
    ASSERT_EQ(link(a.c_str(), b.c_str()), 0);
    open_and_edit(a);
    io_fail(IO_OPEN); // the copy next to the file cannot be made
    io_fail(IO_WRITE, 2);
    ed_keys(key_save);
    io_fail_off();
    auto names = entries(tmp.path);
    ASSERT_EQ(names.size(), 1u) << message();
    EXPECT_EQ(message(), "%Write I/O error, " + a + " incomplete, whole text in " + tmp.file(names[0]));
    EXPECT_EQ(get(tmp.file(names[0])), "xold\n");

    unlink(tmp.file(names[0]).c_str());
    std::string damaged = get(b);
    io_fail(IO_OPEN);
    io_fail(IO_WRITE); // TMPDIR is full: the file is left alone
    ed_keys(key_save);
    io_fail_off();
    EXPECT_EQ(message().rfind("%Write I/O error in the copy " + tmp.path + "/a", 0), 0u) << message();
    EXPECT_NE(message().find(", " + a + " unchanged"), std::string::npos) << message();
    EXPECT_TRUE(entries(tmp.path).empty());
    EXPECT_EQ(get(b), damaged);

    io_fail(IO_OPEN);
    ed_keys(key_save);
    EXPECT_EQ(message(), "[Wrote 1 line]");
    EXPECT_EQ(get(b), "xold\n");
    EXPECT_TRUE(entries(tmp.path).empty());

    setenv("TMPDIR", dir.file("none").c_str(), 1);
    ed_keys("y");
    io_fail(IO_OPEN);
    ed_keys(key_save);
    EXPECT_EQ(ed_prompt(), "Cannot make a temporary file..write the file in place [y/n]?");
    EXPECT_EQ(get(b), "xold\n");
}

// Memory that runs out does not stop a save, whatever the way of saving:
// it needs none, and asks nothing about temporary files.
TEST_F(SaveSafe, SaveWithoutMemoryStillWritesTheFile)
{
    struct Case {
        const char* what;
        int safe;
        bool linked;
    } cases[] = {{"safe save", TRUE, false}, {"in place", FALSE, false}, {"hard link", TRUE, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ed_stop();
        ed_start();
        TempDir d;
        std::string a = d.file("a");
        put(a, "old\n");
        if (c.linked) {
            ASSERT_EQ(link(a.c_str(), d.file("b").c_str()), 0);
        }
        open_and_edit(a);
        ssave = c.safe;
        alloc_fail(0, -1);
        EXPECT_EQ(filesave(FALSE, 1), TRUE);
        alloc_fail_off();
        EXPECT_EQ(message(), "[Wrote 1 line]");
        EXPECT_EQ(get(a), "xold\n");
        EXPECT_EQ(entries(d.path).size(), c.linked ? 2u : 1u);
        EXPECT_FALSE(curbp->flags & BUF_CHANGED);
    }
}

// Memory refused from any allocation of a save on: the save still
// writes the whole new text, and nothing is left beside the file.
TEST_F(SaveSafe, MemoryRefusedAtEveryStepOfASave)
{
    for (bool linked : {false, true}) {
        TempDir d;
        std::string a = d.file("a");
        put(a, "old\nlines\n");
        if (linked) {
            ASSERT_EQ(link(a.c_str(), d.file("b").c_str()), 0);
        }
        ed_load("new\nlines");
        std::strcpy(curbp->file_name, a.c_str());
        curbp->flags |= BUF_CHANGED;
        long before = alloc_calls();
        ASSERT_EQ(filesave(FALSE, 1), TRUE);
        long per_save = alloc_calls() - before;
        for (long skip = 0; skip <= per_save; ++skip) {
            SCOPED_TRACE(std::to_string(skip) + (linked ? " linked" : ""));
            put(a, "old\nlines\n");
            curbp->flags |= BUF_CHANGED;
            curbp->disk = DiskStamp{}; // the file was put back by the test, not by another program
            alloc_fail(skip, -1);
            int s = filesave(FALSE, 1);
            alloc_fail_off();
            EXPECT_EQ(s, TRUE) << message();
            EXPECT_EQ(get(a), "new\nlines\n");
            EXPECT_EQ(entries(d.path).size(), linked ? 2u : 1u) << message();
        }
    }
}

} // namespace
