// Recovery copies of changed buffers: when they are written, what they
// hold, when they go, and reading one back after a crash.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>

#include "display/memterm.h"
#include "file/filecmd.h"
#include "file/recovery_copy.h"
#include "harness.h"
#include "macro/vars.h"
#include "scratch.h"
#include "text/buffer.h"
#include "text/records.h"

namespace {

bool exists(const std::string& path) { return !path.empty() && access(path.c_str(), F_OK) == 0; }

mode_t mode_of(const std::string& path)
{
    struct stat sb {};
    stat(path.c_str(), &sb);
    return sb.st_mode & 07777;
}

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }
std::string after_first_line(const std::string& text) { return text.substr(text.find('\n') + 1); }

// The id of a process that has ended.
long dead_pid()
{
    pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

// The recovery copies of the state directory (not those being written),
// each as its path and text.
std::map<std::string, std::string> copies_in(const std::string& state)
{
    std::map<std::string, std::string> found;
    std::string dir = state + "/quelt";
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.' && !std::strstr(e->d_name, "%new"))
                found[dir + "/" + e->d_name] = get(dir + "/" + e->d_name);
        closedir(d);
    }
    return found;
}

// The path of the one copy whose text is `text` after its first line.
std::string copy_holding(const std::string& state, const std::string& text)
{
    std::string path;
    for (const auto& [p, t] : copies_in(state))
        if (t.substr(t.find('\n') + 1) == text) {
            EXPECT_EQ(path, "") << "two copies hold " << text;
            path = p;
        }
    return path;
}

void set_age(const std::string& path, int seconds_ago)
{
    timespec times[2] = {{time(nullptr) - seconds_ago, 0}, {time(nullptr) - seconds_ago, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A text with what the cipher passes unchanged (tabs, control and 8-bit
// bytes, NUL, a CR inside a line) between what it changes.
const std::string secret_text = std::string("plain words\nsecond\tline \x01 with \xe9 and ") + '\0' +
                                " nul\nthird \r line\n\nlast\n";

// The current buffer holds text (which ends in a line feed), changed.
void fill(const std::string& text)
{
    ed_load(text.substr(0, text.size() - 1));
    curbp->flags |= BUF_CHANGED;
}

// Each test works in a scratch directory with a state directory of its own.
class RecoveryCopy : public ::testing::Test {
protected:
    TempDir dir;
    std::string oldcwd;
    std::string state;

    void SetUp() override
    {
        char buf[4096];
        oldcwd = getcwd(buf, sizeof buf) ? buf : "/";
        ASSERT_EQ(chdir(dir.path.c_str()), 0);
        state = dir.file("state");
        setenv("XDG_STATE_HOME", state.c_str(), 1);
        ed_start();
    }
    void TearDown() override
    {
        ed_stop();
        recoverflag = TRUE;
        unsetenv("XDG_STATE_HOME");
        (void)chdir(oldcwd.c_str());
    }

    // Opens a file as find-file does.
    void open(const std::string& name, const std::string& text)
    {
        put(dir.file(name), text);
        ASSERT_EQ(getfile(name.c_str(), FALSE), TRUE);
    }
    void pause()
    {
        memterm_idle();
        ed_keys("");
    }
    // Ends this editor as a crash would, leaving its copy at `path` as
    // written by process `pid`.
    void crash_as(const std::string& path, long pid)
    {
        std::string text = get(path);
        ed_stop(); // a normal exit: the copy goes, and is put back below
        std::string head = first_line(text);
        std::size_t at = std::strlen("quelt recovery copy ");
        std::size_t end = head.find(' ', at);
        put(path, head.substr(0, at) + std::to_string(pid) + head.substr(end) + "\n" + after_first_line(text));
    }
    // Writes an enciphered copy of secret_text under key "sesame", ends
    // this editor as a crash would and opens the file in a new one;
    // returns the copy's path.
    std::string enciphered_copy_left_behind()
    {
        open("s.txt", "");
        ed_keys("\033xset-encryption-key\rsesame\r");
        curbp->modes |= MDCRYPT;
        fill(secret_text);
        pause();
        std::string copy = recovery_path("s.txt");
        EXPECT_EQ(get(copy).find("plain"), std::string::npos);
        crash_as(copy, dead_pid());
        ed_start();
        open("s.txt", "");
        return copy;
    }
};

TEST_F(RecoveryCopy, PauseWritesPrivateCopyThatSavingRemoves)
{
    open("a.txt", "one\ntwo\n");
    std::string copy = recovery_path("a.txt");
    ASSERT_EQ(copy.rfind(state + "/quelt/", 0), 0u) << copy;
    pause();
    EXPECT_FALSE(exists(copy)) << "an unchanged buffer needs no copy";

    ed_keys("X");
    EXPECT_FALSE(exists(copy)) << "no copy before a pause";
    pause();
    ASSERT_TRUE(exists(copy));
    EXPECT_EQ(mode_of(copy), 0600u);
    EXPECT_EQ(mode_of(state + "/quelt"), 0700u);
    std::string text = get(copy);
    EXPECT_EQ(first_line(text), "quelt recovery copy " + std::to_string(getpid()) + " 0 " + dir.file("a.txt"));
    EXPECT_EQ(after_first_line(text), "Xone\ntwo\n");
    EXPECT_EQ(get("a.txt"), "one\ntwo\n");

    ed_keys("\030\023");
    EXPECT_EQ(get("a.txt"), "Xone\ntwo\n");
    EXPECT_FALSE(exists(copy));
}

TEST_F(RecoveryCopy, LongRunOfChangesWritesWithoutPause)
{
    open("a.txt", "\n");
    std::string copy = recovery_path("a.txt");
    ed_keys(std::string(RECOVERY_CHANGES - 1, 'k'));
    EXPECT_FALSE(exists(copy));
    ed_keys("k");
    ASSERT_TRUE(exists(copy));
    EXPECT_EQ(after_first_line(get(copy)), std::string(RECOVERY_CHANGES, 'k') + "\n");
    // Further keys bring it up to date at the next pause only.
    ed_keys("z");
    EXPECT_EQ(after_first_line(get(copy)), std::string(RECOVERY_CHANGES, 'k') + "\n");
    pause();
    EXPECT_EQ(after_first_line(get(copy)), std::string(RECOVERY_CHANGES, 'k') + "z\n");
}

// An editor killed while writing a copy leaves its half-written file; the
// next copy of that file clears it away unless its writer still runs.
TEST_F(RecoveryCopy, HalfWrittenCopyOfAKilledEditorIsRemoved)
{
    open("a.txt", "one\n");
    std::string copy = recovery_path("a.txt");
    mkdir(state.c_str(), 0700);
    mkdir((state + "/quelt").c_str(), 0700);
    std::string dead = copy + "%new" + std::to_string(dead_pid());
    std::string alive = copy + "%new" + std::to_string(getppid());
    put(dead, "quelt recovery copy, cut short");
    put(alive, "being written");
    ed_keys("X");
    pause();
    EXPECT_EQ(after_first_line(get(copy)), "Xone\n");
    EXPECT_FALSE(exists(dead));
    EXPECT_TRUE(exists(alive));
    unlink(alive.c_str());
}

TEST_F(RecoveryCopy, SameBaseNameInTwoDirectoriesGetsTwoCopies)
{
    mkdir(dir.file("d1").c_str(), 0700);
    mkdir(dir.file("d2").c_str(), 0700);
    open("d1/a.txt", "first\n");
    ed_keys("1");
    memterm_keys("\r"); // the buffer name offered for the second a.txt
    open("d2/a.txt", "second\n");
    ed_keys("2");
    pause();
    std::string c1 = recovery_path("d1/a.txt"), c2 = recovery_path("d2/a.txt");
    EXPECT_NE(c1, c2);
    EXPECT_EQ(after_first_line(get(c1)), "1first\n");
    EXPECT_EQ(after_first_line(get(c2)), "2second\n");
}

TEST_F(RecoveryCopy, DeletingTheBufferOrLeavingRemovesCopies)
{
    open("a.txt", "one\n");
    ed_keys("X");
    open("b.txt", "two\n");
    ed_keys("Y");
    pause();
    std::string ca = recovery_path("a.txt"), cb = recovery_path("b.txt");
    ASSERT_TRUE(exists(ca));
    ASSERT_TRUE(exists(cb));
    ed_keys("\030ka.txt\ry");
    EXPECT_EQ(bfind("a.txt", FALSE, 0), nullptr);
    EXPECT_FALSE(exists(ca));
    EXPECT_TRUE(exists(cb));
    // Leaving and discarding the changes.
    ed_keys("\030\003y");
    ed_stop();
    EXPECT_FALSE(exists(cb));
}

TEST_F(RecoveryCopy, SwitchedOffWritesNothing)
{
    EXPECT_STREQ(gtenv("recover"), "TRUE");
    ed_keys("\030A$recover\rFALSE\r");
    EXPECT_STREQ(gtenv("recover"), "FALSE");
    open("a.txt", "one\n");
    ed_keys(std::string(RECOVERY_CHANGES + 5, 'x'));
    pause();
    EXPECT_FALSE(exists(recovery_path("a.txt")));
    EXPECT_FALSE(exists(state + "/quelt"));
}

TEST_F(RecoveryCopy, CopyOfEndedEditorIsReportedAndRecovered)
{
    open("a.txt", "one\ntwo\n");
    ed_keys("\016lost edit ");
    pause();
    std::string copy = recovery_path("a.txt");
    crash_as(copy, dead_pid());
    std::string kept = get(copy);
    ed_start();
    open("a.txt", "one\ntwo\n");
    EXPECT_EQ(ed_message(), "[Recovery copy of a.txt exists: M-X recover-file]");
    // Typing in the file's buffer does not replace the crashed editor's copy.
    ed_keys("new");
    pause();
    EXPECT_EQ(get(copy), kept);

    ed_keys("\033xrecover-file\r");
    EXPECT_STREQ(curbp->name, "a.txt.recovered");
    EXPECT_EQ(ed_buffer_text("a.txt.recovered"), "one\nlost edit two\n");
    EXPECT_EQ(ed_buffer_text("a.txt"), "newone\ntwo\n");
    EXPECT_NE(curwp->next ? curwp->next->buffer : wheadp->buffer, curbp) << "the file's buffer shows beside it";
    EXPECT_TRUE(curbp->flags & BUF_CHANGED);
    EXPECT_EQ(curbp->file_name[0], 0);

    // Taken over: saving the file's buffer clears it away.
    ASSERT_EQ(swbuffer(bfind("a.txt", FALSE, 0)), TRUE);
    ed_keys("\030\023");
    EXPECT_FALSE(exists(copy));
}

// A wrong key gives garbage; recovering again (from the file's buffer,
// after typing in the first result) must still find the copy, and every
// window onto the recovered buffer shows the text read again.
TEST_F(RecoveryCopy, RecoveringAgainKeepsTheCopyAndRefreshesEveryWindow)
{
    open("a.txt", "one\n");
    ed_keys("lost ");
    pause();
    std::string copy = recovery_path("a.txt");
    crash_as(copy, dead_pid());
    ed_start();
    open("a.txt", "one\n");
    ed_keys("\033xrecover-file\r");
    ASSERT_STREQ(curbp->name, "a.txt.recovered");
    ed_keys("typed ");
    Window* first = curwp;
    ed_keys("\030o");
    ASSERT_STREQ(curbp->name, "a.txt");
    ed_keys("\033xrecover-file\ry");
    EXPECT_EQ(ed_buffer_text("a.txt.recovered"), "lost one\n");
    EXPECT_TRUE(exists(copy)) << "the copy stays until the file is saved";
    ASSERT_EQ(first->buffer, curbp);
    EXPECT_EQ(first->top_line, curbp->header->next);
    EXPECT_EQ(ed_row(first->top_row).substr(0, 8), "lost one");
    unlink(copy.c_str());
}

TEST_F(RecoveryCopy, CopyOfRunningEditorNamesItsProcess)
{
    open("a.txt", "one\n");
    ed_keys("X");
    pause();
    std::string copy = recovery_path("a.txt");
    crash_as(copy, getppid());
    std::string kept = get(copy);
    ed_start();
    open("a.txt", "one\n");
    EXPECT_EQ(ed_message(), "[a.txt is being edited by process " + std::to_string(getppid()) + "]");
    ed_keys("Y");
    pause();
    ed_keys("\030\023");
    EXPECT_EQ(get(copy), kept) << "the other editor's copy stays";
    unlink(copy.c_str());
}

TEST_F(RecoveryCopy, EncipheredBufferHasEncipheredCopyAndAsksForKey)
{
    open("s.txt", "");
    curbp->modes |= MDCRYPT;
    std::strcpy(curbp->key, "sesame");
    ed_keys("plain words");
    pause();
    std::string copy = recovery_path("s.txt");
    ASSERT_TRUE(exists(copy));
    EXPECT_EQ(first_line(get(copy)).substr(0, 20), "quelt recovery copy ");
    EXPECT_NE(get(copy).find(" 1 "), std::string::npos);
    EXPECT_EQ(get(copy).find("plain"), std::string::npos);
    crash_as(copy, dead_pid());
    ed_start();
    open("s.txt", "");
    ed_keys("\033xrecover-file\rsesame\r");
    EXPECT_EQ(ed_buffer_text("s.txt.recovered"), "plain words\n");
    unlink(copy.c_str());
}

TEST_F(RecoveryCopy, CopyThatCannotBeWrittenIsReported)
{
    put(state, "a file where the directory should be\n");
    open("a.txt", "one\n");
    ed_keys("X");
    pause();
    EXPECT_EQ(ed_message(), "%Cannot write a recovery copy in " + state + "/quelt");
    EXPECT_EQ(get("a.txt"), "one\n");
}

TEST_F(RecoveryCopy, RecoverWithoutCopySaysSo)
{
    open("a.txt", "one\n");
    ed_keys("\033xrecover-file\r");
    EXPECT_EQ(ed_message(), "%No recovery copy of a.txt");
    EXPECT_EQ(bfind("a.txt.recovered", FALSE, 0), nullptr);
}

// The copy records a check of its text: a wrong key is told, reads
// nothing and changes nothing (no buffer, no window, the copy kept), so
// the user tries again; the right key gives the text back exactly.
TEST_F(RecoveryCopy, WrongKeyIsRefusedAndTheRightOneRecovers)
{
    std::string copy = enciphered_copy_left_behind();
    std::string kept = get(copy);
    for (const char* wrong : {"sesamE", "sesam", "sesame2", "x"}) {
        SCOPED_TRACE(wrong);
        ed_keys(std::string("\033xrecover-file\r") + wrong + "\r");
        EXPECT_EQ(ed_message(), "%Wrong encryption key for the recovery copy of s.txt");
        EXPECT_EQ(bfind("s.txt.recovered", FALSE, 0), nullptr);
        EXPECT_STREQ(curbp->name, "s.txt");
        EXPECT_EQ(wheadp->next, nullptr) << "no window was split";
        EXPECT_EQ(get(copy), kept);
    }
    ed_keys("\033xrecover-file\rsesame\r");
    EXPECT_EQ(ed_message(), "[Recovered 5 lines of s.txt]");
    EXPECT_EQ(ed_buffer_text("s.txt.recovered"), secret_text);
    EXPECT_TRUE(curbp->modes & MDCRYPT) << "saved, it is enciphered with the same key";
    unlink(copy.c_str());
}

// A copy written before copies had a check: read as before, with the key
// given.
TEST_F(RecoveryCopy, CopyWithoutCheckValueIsStillRecovered)
{
    std::string copy = enciphered_copy_left_behind();
    std::string text = get(copy), head = first_line(text);
    // "quelt recovery copy PID 1 CHECK PATH" as older editors wrote it.
    std::size_t flag = head.find(" 1 ");
    ASSERT_NE(flag, std::string::npos);
    ASSERT_EQ(head[flag + 3 + 16], ' ');
    put(copy, head.substr(0, flag + 3) + head.substr(flag + 3 + 17) + "\n" + after_first_line(text));
    ed_keys("\033xrecover-file\rsesame\r");
    EXPECT_EQ(ed_buffer_text("s.txt.recovered"), secret_text);
    unlink(copy.c_str());
}

// A line terminator set by the user is for saving: the copy keeps one
// line per line, plain or enciphered, and reads back exactly.
TEST_F(RecoveryCopy, LineTerminatorDoesNotSpoilTheCopy)
{
    for (bool enciphered : {false, true}) {
        SCOPED_TRACE(enciphered ? "enciphered" : "plain");
        open("t.txt", "");
        if (enciphered) {
            ed_keys("\033xset-encryption-key\rsesame\r");
            curbp->modes |= MDCRYPT;
        }
        ed_keys("\030A$lterm\r~\r");
        fill("one\ntwo\n");
        pause();
        std::string copy = recovery_path("t.txt");
        crash_as(copy, dead_pid());
        ed_start();
        open("t.txt", "");
        ed_keys(enciphered ? "\033xrecover-file\rsesame\r" : "\033xrecover-file\r");
        EXPECT_EQ(ed_buffer_text("t.txt.recovered"), "one\ntwo\n");
        unlink(copy.c_str());
        ed_stop();
        ed_start();
    }
}

// Two editors on one file each keep a copy: the second one's, typed while
// the first still runs (faked by its parent's process id), is written
// beside the first one's and outlives a kill; a third editor is pointed at
// it and recovers its text, and saving removes only the copies that editor
// owns.
TEST_F(RecoveryCopy, SecondEditorOnAFileKeepsACopyOfItsOwn)
{
    open("two.txt", "one\n");
    ed_keys("A edit ");
    pause();
    std::string first = recovery_path("two.txt");
    crash_as(first, getppid()); // editor A, still running
    std::string kept = get(first);

    ed_start(); // editor B
    open("two.txt", "one\n");
    EXPECT_EQ(ed_message(), "[two.txt is being edited by process " + std::to_string(getppid()) + "]");
    ed_keys("B edit ");
    pause();
    ASSERT_EQ(copies_in(state).size(), 2u);
    EXPECT_EQ(get(first), kept) << "A's copy is never replaced";
    std::string second = copy_holding(state, "B edit one\n");
    ASSERT_NE(second, "");
    EXPECT_EQ(first_line(get(second)), "quelt recovery copy " + std::to_string(getpid()) + " 0 " + dir.file("two.txt"));
    EXPECT_EQ(mode_of(second), 0600u);
    // Deleting the buffer and reading the file again: B's copy goes, A's stays.
    ed_keys("\030bmain\r\030ktwo.txt\ry");
    EXPECT_FALSE(exists(second));
    EXPECT_EQ(get(first), kept);
    open("two.txt", "one\n");
    ed_keys("B edit ");
    pause();
    second = copy_holding(state, "B edit one\n");
    ASSERT_NE(second, "");
    crash_as(second, dead_pid()); // kill -9 on B
    std::string lost = get(second);
    ASSERT_EQ(copies_in(state).size(), 2u);

    ed_start(); // editor C: the dead editor's copy comes first
    open("two.txt", "one\n");
    EXPECT_EQ(ed_message(), "[Recovery copy of two.txt exists: M-X recover-file]");
    ed_keys("C edit ");
    pause();
    ASSERT_EQ(copies_in(state).size(), 3u);
    EXPECT_EQ(get(second), lost);
    ed_keys("\033xrecover-file\r");
    EXPECT_EQ(ed_buffer_text("two.txt.recovered"), "B edit one\n");
    ASSERT_EQ(swbuffer(bfind("two.txt", FALSE, 0)), TRUE);
    ed_keys("\030\023");
    EXPECT_EQ(get("two.txt"), "C edit one\n");
    auto left = copies_in(state);
    ASSERT_EQ(left.size(), 1u) << "C's own copy and the one it recovered are gone";
    EXPECT_EQ(left.begin()->first, first);
    EXPECT_EQ(get(first), kept);
    unlink(first.c_str());
}

// Copies of dead editors are kept until one is recovered, whatever this
// editor saves; recover-file takes the newest. A copy naming this very
// process id, which this editor never wrote, is a dead editor's too (ids
// come round again after a reboot).
TEST_F(RecoveryCopy, DeadEditorsCopiesStayAndTheNewestIsRecovered)
{
    open("a.txt", "one\n");
    ed_keys("older ");
    pause();
    std::string older = recovery_path("a.txt");
    crash_as(older, dead_pid());
    ed_start();
    open("a.txt", "one\n");
    ed_keys("newer ");
    pause();
    std::string newer = copy_holding(state, "newer one\n");
    ASSERT_NE(newer, "");
    ASSERT_NE(newer, older);
    crash_as(newer, getpid());
    set_age(older, 60);
    set_age(newer, 30);

    ed_start();
    open("a.txt", "one\n");
    EXPECT_EQ(ed_message(), "[Recovery copy of a.txt exists: M-X recover-file]");
    ed_keys("saved ");
    pause();
    ed_keys("\030\023");
    EXPECT_EQ(get("a.txt"), "saved one\n");
    auto left = copies_in(state);
    EXPECT_EQ(left.size(), 2u) << "no dead editor's copy goes unrecovered";
    EXPECT_EQ(after_first_line(get(older)), "older one\n");
    EXPECT_EQ(after_first_line(get(newer)), "newer one\n");

    ed_keys("\033xrecover-file\r");
    EXPECT_EQ(ed_buffer_text("a.txt.recovered"), "newer one\n");
    // Made the newest, the other one is taken next.
    set_age(older, 0);
    ASSERT_EQ(swbuffer(bfind("a.txt", FALSE, 0)), TRUE);
    ed_keys("\033xrecover-file\ry");
    EXPECT_EQ(ed_buffer_text("a.txt.recovered"), "older one\n");
    ed_stop();
    EXPECT_TRUE(copies_in(state).empty()) << "both were recovered: leaving removes them";
    ed_start();
}

} // namespace
