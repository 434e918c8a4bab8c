// Rescue of unsaved work when the editor has to end at once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "file/crypt.h"
#include "file/fileio.h"
#include "display/tcap.h"
#include "file/recover.h"
#include "harness.h"
#include "keys.h"
#include "scratch.h"
#include "text/buffer.h"

namespace {

// access follows symbolic links, so a link to a missing target counts as absent.
bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The mask drops the file type bits. sb starts zeroed, so a failed stat yields 0 and cannot pass
// for 0600.
mode_t mode_of(const std::string& path)
{
    struct stat sb {};
    stat(path.c_str(), &sb);
    return sb.st_mode & 07777;
}

// Each test gets its own directory for edited files and another that stands in for HOME.
class Recover : public EditorTest {
protected:
    TempDir dir, home;
    std::string oldhome;
    void SetUp() override
    {
        EditorTest::SetUp();
        if (const char* h = std::getenv("HOME"))
            oldhome = h;
        // Buffers without a file name are rescued into HOME, so it must point at a scratch
        // directory before a test saves anything.
        setenv("HOME", home.path.c_str(), 1);
    }
    void TearDown() override
    {
        setenv("HOME", oldhome.c_str(), 1);
        EditorTest::TearDown();
    }
    // A buffer showing text read from path, then changed.
    Buffer* edited(const char* name, const std::string& text, const std::string& path)
    {
        // TRUE creates the buffer if it does not exist yet. It is made current before the text is
        // loaded into it.
        Buffer* bp = bfind(name, TRUE, 0);
        swbuffer(bp);
        ed_load(text);
        // The name is only attached and nothing is read from path. The changed flag is set by
        // hand, because a buffer without it is not rescued.
        std::strcpy(bp->file_name, path.c_str());
        bp->flags |= BUF_CHANGED;
        return bp;
    }
};

TEST_F(Recover, ChangedBuffersGoToNewPrivateFiles)
{
    std::string f = dir.file("notes");
    put(f, "original\n");
    edited("notes", "edited\ntext", f);
    edited("scratch", "no file", "");
    Buffer* same = edited("same", "unchanged", dir.file("same"));
    same->flags &= ~BUF_CHANGED;
    Buffer* hidden = edited("[proc]", "hidden", dir.file("proc"));
    hidden->flags |= BUF_INVISIBLE;

    std::string report;
    // Two of four: "notes" goes beside its file and "scratch", which has none, to HOME. "same" is
    // unchanged, and "[proc]" is a hidden buffer of the editor's own.
    EXPECT_EQ(emergency_save(&report), 2);
    EXPECT_EQ(get(f), "original\n");
    EXPECT_EQ(get(f + ".save"), "edited\ntext\n");
    EXPECT_EQ(mode_of(f + ".save"), 0600u);
    EXPECT_EQ(get(home.file("scratch.save")), "no file\n");
    EXPECT_EQ(mode_of(home.file("scratch.save")), 0600u);
    EXPECT_FALSE(exists(dir.file("same.save")));
    EXPECT_FALSE(exists(dir.file("proc.save")));
    EXPECT_NE(report.find(f + ".save"), std::string::npos) << report;
    EXPECT_NE(report.find(home.file("scratch.save")), std::string::npos) << report;
}

// A buffer the user hid still holds the user's text; the editor's own
// "[...]" buffers do not.
TEST_F(Recover, HiddenBuffersWithUserTextAreRescued)
{
    std::string f = dir.file("a.txt");
    Buffer* hidden = edited("a.txt", "typed then hidden", f);
    hidden->flags |= BUF_INVISIBLE;
    Buffer* nameless = edited("notes", "no file either", "");
    nameless->flags |= BUF_INVISIBLE;
    // Changed, hidden and without a file, just like "notes" above; only the bracketed name sets it
    // apart.
    Buffer* own = edited("[Completion list]", "a list", "");
    own->flags |= BUF_INVISIBLE;
    std::string report;
    EXPECT_EQ(emergency_save(&report), 2);
    EXPECT_EQ(get(f + ".save"), "typed then hidden\n");
    EXPECT_EQ(get(home.file("notes.save")), "no file either\n");
    EXPECT_FALSE(exists(home.file("[Completion list].save")));
}

// A copy that cannot be written whole (a full disk) is removed, and the
// next place is tried: HOME, then TMPDIR; the report says where the text
// went, or that it could not be saved.
TEST_F(Recover, CopyCutShortIsRemovedAndTheNextPlaceTried)
{
    TempDir tmp;
    std::string oldtmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    setenv("TMPDIR", tmp.path.c_str(), 1);
    std::string f = dir.file("f.txt");
    struct Case {
        const char* what;
        bool home_usable;
        std::string where; // "" when nowhere
    } cases[] = {
        {"beside the file fails", true, home.file("f.txt.save")},
        {"HOME fails too", false, tmp.file("f.txt.save")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        edited("f.txt", "last words", f);
        // No directory can be created under /proc, so this path fails even for a privileged user.
        setenv("HOME", c.home_usable ? home.path.c_str() : "/proc/no/such/home", 1);
        // The failure hits the copy beside the file, so the first case ends in HOME. In the second
        // HOME cannot be opened either, which leaves TMPDIR.
        io_fail(IO_WRITE, 1); // the first copy meets a full disk
        std::string report;
        EXPECT_EQ(emergency_save(&report), 1);
        io_fail_off();
        EXPECT_FALSE(exists(f + ".save"));
        EXPECT_EQ(get(c.where), "last words\n");
        EXPECT_NE(report.find("Saved buffer f.txt in " + c.where), std::string::npos) << report;
        unlink(c.where.c_str());
        // A buffer still marked as changed would be rescued again after the loop and spoil the
        // count of 0 expected there.
        bfind("f.txt", FALSE, 0)->flags &= ~BUF_CHANGED;
    }
    // Nowhere to write at all.
    edited("lost", "nowhere to go", "/proc/no/such/file");
    setenv("HOME", "/proc/no/such/home", 1);
    setenv("TMPDIR", "/proc/no/such/tmp", 1);
    std::string report;
    EXPECT_EQ(emergency_save(&report), 0) << report;
    EXPECT_NE(report.find("Could not save buffer lost"), std::string::npos) << report;
    // An empty oldtmp stands for a variable that was not set, so it is removed instead of being
    // set to an empty string.
    if (oldtmp.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", oldtmp.c_str(), 1);
}

TEST_F(Recover, NeverOverwritesAnExistingFile)
{
    std::string f = dir.file("doc");
    put(f, "original\n");
    put(f + ".save", "older rescue\n");
    put(f + ".save1", "another\n");
    // A symbolic link occupies its name like a file does, so the rescue passes over .save, .save1
    // and .save2 and settles on .save3.
    ASSERT_EQ(symlink("/etc/passwd", (f + ".save2").c_str()), 0);
    edited("doc", "newest", f);
    std::string report;
    EXPECT_EQ(emergency_save(&report), 1);
    EXPECT_EQ(get(f + ".save"), "older rescue\n");
    EXPECT_EQ(get(f + ".save1"), "another\n");
    EXPECT_EQ(get(f + ".save3"), "newest\n");
    EXPECT_NE(report.find(f + ".save3"), std::string::npos) << report;
}

TEST_F(Recover, UnwritableDirectoryFallsBackToHome)
{
    // The file's directory does not exist, so the copy goes to HOME under the buffer's name, not
    // the file's.
    edited("nowhere", "kept", "/proc/no/such/file");
    std::string report;
    EXPECT_EQ(emergency_save(&report), 1);
    EXPECT_EQ(get(home.file("nowhere.save")), "kept\n");
}

TEST_F(Recover, FileReadWithCrLfIsRescuedWithCrLf)
{
    std::string f = dir.file("dos");
    Buffer* bp = edited("dos", "one\ntwo", f);
    // The lines in memory hold no carriage returns; this flag makes the writer end each one with
    // CR LF.
    bp->crlf = 1;
    std::string report;
    EXPECT_EQ(emergency_save(&report), 1);
    EXPECT_EQ(get(f + ".save"), "one\r\ntwo\r\n");
}

TEST_F(Recover, NarrowedBufferIsSavedWhole)
{
    ed_load("one\n|two\nthree\nfour");
    std::strcpy(curbp->file_name, dir.file("n").c_str());
    ed_keys(keys("M-space ^N ^X<")); // mark, down a line, narrow to "two"
    ASSERT_TRUE(curbp->flags & BUF_NARROWED);
    // ed_load is used directly here, so it is this typed X that leaves a change to rescue. It
    // lands in front of "two", and the lines outside the narrowed part must still be written
    // around it.
    ed_keys("X");
    std::string report;
    EXPECT_EQ(emergency_save(&report), 1);
    EXPECT_EQ(get(dir.file("n.save")), "one\nXtwo\nthree\nfour\n");
}

TEST_F(Recover, EncryptedBufferIsSavedEncrypted)
{
    std::string f = dir.file("c");
    Buffer* bp = edited("c", "secret words", f);
    bp->modes |= MDCRYPT;
    char key[] = "pw";
    // A call with a null pointer resets the cipher and the next one feeds it the key. The key is
    // transformed in place, so bp->key receives the encrypted form.
    ecrypt(nullptr, 0);
    ecrypt(key, 2);
    std::strcpy(bp->key, key);
    std::string report;
    EXPECT_EQ(emergency_save(&report), 1);
    std::string raw = get(f + ".save");
    // "secret words" is 12 bytes, and the line's newline makes 13. That last byte is left out of
    // the decryption below.
    ASSERT_EQ(raw.size(), 13u);
    EXPECT_EQ(raw.find("secret"), std::string::npos);
    std::string plain = raw.substr(0, 12);
    // A fresh copy of the key is needed because the first array was overwritten by its own
    // encryption. The same reset, key and text calls then turn the saved bytes back into plain
    // text.
    char typed[] = "pw";
    ecrypt(nullptr, 0);
    ecrypt(typed, 2);
    ecrypt(plain.data(), 12);
    EXPECT_EQ(plain, "secret words");
    EXPECT_EQ(cryptflag, FALSE);
}

TEST_F(Recover, ExitSavesReportsAndEndsWithStatusOne)
{
    std::string f = dir.file("gone");
    edited("gone", "typed before the hang-up", f);
    // The statement runs in a child process, so its exit does not end the test run, while the file
    // it writes is there for the parent to check. The empty pattern accepts any output.
    EXPECT_EXIT(emergency_exit("** Horrible read error occured **"), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(get(f + ".save"), "typed before the hang-up\n");
}

// The report goes to standard output; the child sends it to the error
// stream, where the death test can read it.
TEST_F(Recover, LostTerminalIsReportedUnlessASignalEndedUs)
{
    std::string f = dir.file("lost");
    edited("lost", "text", f);
    hupsig = 0;
    // The extra parentheses keep the comma expression together as one macro argument. With a null
    // reason and no signal, the default message has to come before the list of saved buffers.
    EXPECT_EXIT((dup2(2, 1), emergency_exit(nullptr)), ::testing::ExitedWithCode(1),
                "Horrible read error occured.*\n.*Saved buffer lost in");
    EXPECT_EQ(get(f + ".save"), "text\n");
    hupsig = 1;
    // The ^ requires the output to begin with the list, so no reason was printed. The buffer is
    // still marked as changed here, since the first child altered only its own copy of memory.
    EXPECT_EXIT((dup2(2, 1), emergency_exit(nullptr)), ::testing::ExitedWithCode(1), "^Saved buffer lost in");
    // hupsig is global, so it is cleared for the tests that follow.
    hupsig = 0;
}

} // namespace
