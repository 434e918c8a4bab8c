// File commands through their keys: reading, finding, inserting, writing,
// appending and saving, buffer names from file names, and the safe save
// with each of its steps made to fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "command/undocmd.h"
#include "display/memterm.h"
#include "display/mlwrite.h"
#include "display/screen.h"
#include "file/filecmd.h"
#include "file/fileio.h"
#include "harness.h"
#include "keys.h"
#include "text/alloc.h"
#include "text/buffer.h"
#include "text/flags.h"
#include "text/kill.h"
#include "text/undo.h"

namespace {

using namespace std::string_literals;

// Serves as both user and group number. The calls that take it want plain numbers, so no account
// of that name has to exist.
constexpr uid_t NOBODY = 65534;

// Owns one fresh directory and removes it with all its contents when it goes out of scope. It must
// not be copied, since both copies would remove the same directory.
struct TempDir {
    std::string path;
    TempDir()
    {
        // mkdtemp overwrites the X's in place, so the template has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/quelt-filecmd-XXXXXX";
        path = mkdtemp(tmpl);
        // mkdtemp makes the directory for its owner only. Without the search right for others,
        // every file in it would be out of reach once AsNobody has dropped root, whatever the
        // file's own mode says.
        chmod(path.c_str(), 0755);
    }
    // Directories made read-only by a test are opened up again first.
    ~TempDir() { (void)!std::system(("chmod -R u+rwx '" + path + "'; rm -rf '" + path + "'").c_str()); }
    std::string file(const std::string& name) const { return path + "/" + name; }
    // Lists the names without "." and "..", in the order readdir gives them, which is not sorted.
    // Callers therefore compare the count or a list of one name, or look at each name in turn.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        DIR* d = opendir(path.c_str());
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                names.push_back(e->d_name);
        closedir(d);
        return names;
    }
};

// Creates or overwrites a file with exactly these bytes. The unnamed stream is destroyed at the
// end of its statement, so the bytes are written and the file closed before the mode changes. The
// mode is set by chmod because the umask would trim one given at creation; 0666 would commonly
// become 0644.
void put(const std::string& path, const std::string& bytes, mode_t mode = 0644)
{
    std::ofstream(path, std::ios::binary) << bytes;
    chmod(path.c_str(), mode);
}

// Returns the whole file byte for byte. A file that cannot be opened gives an empty string, so
// only a comparison with non-empty text also proves that the file is there.
std::string get(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Uses lstat, so a symbolic link is reported as itself and not as its target;
// SaveThroughASymbolicLink depends on that. On failure the test is marked as failed and goes on
// with an all-zero result.
struct stat status(const std::string& path)
{
    struct stat sb {};
    EXPECT_EQ(lstat(path.c_str(), &sb), 0) << path;
    return sb;
}

// Runs a stretch of a test as an ordinary user, so permissions count.
struct AsNobody {
    // Read before the constructor body changes the effective user, so the destructor still knows
    // whether there is anything to restore. For a test run by an ordinary user the whole object
    // does nothing.
    bool was_root = geteuid() == 0;
    AsNobody()
    {
        if (was_root) {
            // The group goes first: once the effective user is no longer root, the system would
            // refuse to change the group. Only the effective IDs change, which is what lets the
            // destructor go back.
            EXPECT_EQ(setegid(NOBODY), 0);
            EXPECT_EQ(seteuid(NOBODY), 0);
        }
    }
    ~AsNobody()
    {
        if (was_root) {
            // The reverse order of the constructor: the user must be root again before the group
            // may be set.
            EXPECT_EQ(seteuid(0), 0);
            EXPECT_EQ(setegid(0), 0);
        }
    }
};

// Keys: ^X^F find, ^X^V view, ^X^R read, ^X^I insert, ^X^W write,
// ^X^A append, ^X^S save, ^XN change the file name.
std::string key_find(const std::string& f) { return "\x18\x06" + f + "\r"; }
// A control key is the letter's code less 0x40, so ^V is 0x56 - 0x40 = 0x16. The name answers the
// file prompt and the carriage return ends it; anything a test adds after that answers later
// questions.
std::string key_view(const std::string& f) { return "\x18\x16" + f + "\r"; }
std::string key_read(const std::string& f) { return "\x18\x12" + f + "\r"; }
std::string key_insert(const std::string& f) { return "\x18\x09" + f + "\r"; }
std::string key_write(const std::string& f) { return "\x18\x17" + f + "\r"; }
std::string key_append(const std::string& f) { return "\x18\x01" + f + "\r"; }
// No name and no return here: saving uses the buffer's own file name. A test adds "y" or "n" when
// it expects a question, or adds nothing to stop at the question and look at it with ed_prompt.
const std::string key_save = "\x18\x13";

// Gives each test an editor and an empty directory of its own. The directory is a member, so it
// outlives the test body, including any AsNobody in it, and is removed with the rights the test
// started with.
class FileCmd : public EditorTest {
protected:
    TempDir dir;
    void TearDown() override
    {
        // A test that leaves early at a failed ASSERT may still have a fault armed; it must not
        // reach the teardown or the next test.
        io_fail_off();
        EditorTest::TearDown();
    }
    // Loads text into the current buffer as if read from path, changed.
    void edited(const std::string& text, const std::string& path)
    {
        ed_load(text);
        // strcpy checks no length, so the path must fit in file_name.
        std::strcpy(curbp->file_name, path.c_str());
        // Without this flag a save returns success and writes nothing, as SaveFileCases shows, and
        // a test would wait in vain for its effect.
        curbp->flags |= BUF_CHANGED;
    }
    // Returns a copy, so a report kept in a variable stays the same when later commands put out
    // other messages.
    std::string message() const { return lastmesg; }
};

// The bar in the shown text is the cursor. An empty file and one holding a single newline show the
// same, so only the count tells them apart. A carriage return before a newline is dropped, and a
// last line without a newline counts: "n\0ul\n\xff" is two lines. The s suffix keeps the text
// after the NUL.
TEST_F(FileCmd, ReadReports)
{
    struct Case {
        std::string bytes;
        std::string report;
        std::string shown;
    } cases[] = {
        {"", "[Read 0 line]", "|"},
        {"\n", "[Read 1 line]", "|"},
        {"one\n", "[Read 1 line]", "|one"},
        {"a\nb\nc\n", "[Read 3 lines]", "|a\nb\nc"},
        {"dos\r\nlines\r\n", "[Read 2 lines]", "|dos\nlines"},
        {"n\0ul\n\xff"s, "[Read 2 lines]", "|n\0ul\n\xff"s},
    };
    int i = 0;
    for (const auto& c : cases) {
        // Each case gets a name of its own, r0, r1 and so on. Finding a name that is already
        // loaded would only switch to its buffer and read nothing.
        std::string path = dir.file("r");
        path += std::to_string(i++);
        put(path, c.bytes);
        ed_keys(key_find(path));
        EXPECT_EQ(message(), c.report) << path;
        EXPECT_EQ(ed_show(), c.shown) << path;
        EXPECT_EQ(std::string(curbp->file_name), path);
        EXPECT_FALSE(curbp->flags & BUF_CHANGED);
    }
}

TEST_F(FileCmd, MissingFileGivesAnEmptyNamedBuffer)
{
    std::string path = dir.file("new.txt");
    ed_keys(key_find(path));
    EXPECT_EQ(message(), "[New file]");
    EXPECT_EQ(std::string(curbp->name), "new.txt");
    EXPECT_EQ(std::string(curbp->file_name), path);
    // The lines form a ring through the header, so a header that points to itself means a buffer
    // without lines.
    EXPECT_EQ(curbp->header->next, curbp->header);
    // Finding a missing file succeeds with an empty buffer, while the plain read underneath
    // reports FALSE.
    EXPECT_EQ(readin(path.c_str(), TRUE), FALSE);
}

TEST_F(FileCmd, FindingAFileAgainSwitchesWithoutReading)
{
    std::string path = dir.file("same");
    put(path, "before\n");
    ed_keys(key_find(path));
    Buffer* bp = curbp;
    // The file changes behind the loaded buffer. If the second find read it again, the text would
    // be "after"; the old text proves that the buffer was only brought back.
    put(path, "after\n");
    // This file does not exist, which is enough to make another buffer current, so that the next
    // find has something to switch from.
    ed_keys(key_find(dir.file("other")));
    ed_keys(key_find(path));
    EXPECT_EQ(curbp, bp);
    EXPECT_EQ(message(), "[Old buffer]");
    EXPECT_EQ(ed_show(), "|before");
}

TEST_F(FileCmd, SameBaseNameProposesNumberedBuffers)
{
    for (const char* d : {"d1", "d2", "d3"}) {
        mkdir(dir.file(d).c_str(), 0755);
        put(dir.file(d) + "/a.c", std::string(d) + "\n");
    }
    ed_keys(key_find(dir.file("d1/a.c")));
    EXPECT_EQ(std::string(curbp->name), "a.c");

    ed_keys(key_find(dir.file("d2/a.c"))); // the keys run out at the question
    EXPECT_EQ(ed_prompt(), "Buffer name[a.c0]:");
    // With the question still open nothing has been switched: the first buffer stays current until
    // a name is settled.
    EXPECT_EQ(std::string(curbp->name), "a.c");
    ed_keys(key_find(dir.file("d2/a.c")) + "\r"); // take the proposal
    EXPECT_EQ(std::string(curbp->name), "a.c0");
    EXPECT_EQ(ed_show(), "|d2");

    // Both a.c and a.c0 are taken by now, so the proposal moves on to a.c1.
    ed_keys(key_find(dir.file("d3/a.c")));
    EXPECT_EQ(ed_prompt(), "Buffer name[a.c1]:");
    // A typed answer replaces the proposal as a whole and is not added to it.
    ed_keys(key_find(dir.file("d3/a.c")) + "mine\r");
    EXPECT_EQ(std::string(curbp->name), "mine");
    EXPECT_EQ(ed_show(), "|d3");
}

// The prompt is shown as it is: a "%" in the name is no directive.
TEST_F(FileCmd, ProposedNameIsShownLiterally)
{
    mkdir(dir.file("d1").c_str(), 0755);
    mkdir(dir.file("d2").c_str(), 0755);
    put(dir.file("d1/50%s"), "a\n");
    put(dir.file("d2/50%s"), "b\n");
    ed_keys(key_find(dir.file("d1/50%s")));
    ed_keys(key_find(dir.file("d2/50%s")));
    EXPECT_EQ(ed_prompt(), "Buffer name[50%s0]:");
}

// makename fills in the buffer name and returns the offset at which the base name starts: in
// "/tmp/a.c" that is 5, just after the last slash, and without a slash it is 0. A semicolon and
// what follows it are left out. A fully bracketed name gets a 0 at its end; if it already has
// NBUFN - 1 characters, the 0 takes the place of the closing bracket.
TEST_F(FileCmd, BufferNamesFromFileNames)
{
    struct Case {
        std::string file;
        std::string name;
        int base;
    } cases[] = {
        {"/tmp/a.c", "a.c", 5},
        {"plain", "plain", 0},
        {"dir/file.txt;3", "file.txt", 4},
        {"dir/", "", 4},
        {"/x/[proc]", "[proc]0", 3},     // never the name of a stored procedure
        {"[Buffers]", "[Buffers]0", 0},
        {"[half", "[half", 0},
        {std::string(300, 'n'), std::string(NBUFN - 1, 'n'), 0},
        {"[" + std::string(NBUFN - 3, 'p') + "]", "[" + std::string(NBUFN - 3, 'p') + "0", 0},
        {"[" + std::string(200, 'p') + "]", "[" + std::string(NBUFN - 2, 'p'), 0}, // cut: no longer bracketed
    };
    for (const auto& c : cases) {
        char bname[NBUFN];
        EXPECT_EQ(makename(bname, c.file.c_str()), c.base) << c.file;
        EXPECT_EQ(std::string(bname), c.name) << c.file;
    }
}

// unqname changes the name until no buffer has it. A last digit below 9 is counted up, and
// anything else gets a 0 added: x, x0, up to x9, then x90 and x91. A name already NBUFN - 1 long
// has no room, so its last character becomes the 0.
TEST_F(FileCmd, UniqueNames)
{
    struct Case {
        std::vector<std::string> taken;
        std::string name;
        std::string unique;
    } cases[] = {
        {{}, "x", "x"},
        {{"x"}, "x", "x0"},
        {{"x", "x0"}, "x", "x1"},
        {{"x", "x0", "x1", "x2", "x3", "x4", "x5", "x6", "x7", "x8", "x9"}, "x", "x90"},
        {{"x", "x0", "x1", "x2", "x3", "x4", "x5", "x6", "x7", "x8", "x9", "x90"}, "x", "x91"},
        {{"f8"}, "f8", "f9"},
        {{"f9"}, "f9", "f90"},
        {{std::string(NBUFN - 1, 'L')}, std::string(NBUFN - 1, 'L'), std::string(NBUFN - 2, 'L') + "0"},
    };
    for (const auto& c : cases) {
        // A fresh editor for each case, or the names taken by earlier cases would still be in use
        // and shift the result.
        ed_stop();
        ed_start();
        for (const auto& t : c.taken)
            ASSERT_NE(bfind(t.c_str(), TRUE, 0), nullptr);
        char name[NBUFN];
        // unqname works in place and may lengthen the name, so it needs a buffer of the full NBUFN
        // bytes.
        std::strcpy(name, c.name.c_str());
        unqname(name);
        EXPECT_EQ(std::string(name), c.unique);
    }
}

TEST_F(FileCmd, VersionNumberIsNotPartOfTheBufferName)
{
    std::string path = dir.file("notes.txt;12");
    put(path, "v\n");
    ed_keys(key_find(path));
    EXPECT_EQ(std::string(curbp->name), "notes.txt");
}

TEST_F(FileCmd, ProcedureLookingFileCannotDefineAProcedure)
{
    std::string path = dir.file("[hook]");
    put(path, "write-message \"owned\"\n");
    ed_keys(key_find(path));
    EXPECT_EQ(std::string(curbp->name), "[hook]0");
    // With FALSE bfind only looks and creates nothing, so the check does not itself make the
    // buffer it asks about.
    EXPECT_EQ(bfind("[hook]", FALSE, 0), nullptr);
}

TEST_F(FileCmd, PermissionsDecideViewMode)
{
    std::string ro = dir.file("ro"), rw = dir.file("rw"), secret = dir.file("secret");
    put(ro, "read only\n", 0444);
    put(rw, "writable\n", 0666);
    put(secret, "hidden\n", 0000); // unreadable to its owner as well
    // Placed after the files are made and in force to the end of the test. Root is not held back
    // by mode bits and would open all three files.
    AsNobody user;
    ed_keys(key_find(ro));
    EXPECT_TRUE(curbp->modes & MDVIEW);
    EXPECT_EQ(message(), "[Read 1 line]");
    ed_keys(key_find(rw));
    EXPECT_FALSE(curbp->modes & MDVIEW);

    // An existing file we may not read is not a new file: an empty buffer
    // saved over it would destroy it.
    ed_keys(key_find(secret));
    EXPECT_EQ(message(), "%Cannot read file");
    EXPECT_TRUE(curbp->modes & MDVIEW);
    // Set by hand so that the save has something to write. It then has to be view mode that stops
    // it, not the lack of changes.
    curbp->flags |= BUF_CHANGED;
    ed_keys(key_save);
    EXPECT_EQ(message(), "[Key illegal in VIEW mode]");
}

// The directory takes a new file, so a rename could replace the file; its
// permissions still say no.
TEST_F(FileCmd, UnwritableTargetIsReported)
{
    // A directory of its own is needed, because the fixture's belongs to whoever runs the test.
    // Under root it is handed to the ordinary user, who can then create files in it; otherwise
    // that user owns it already.
    std::string open_dir = dir.file("open");
    mkdir(open_dir.c_str(), 0755);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(open_dir.c_str(), NOBODY, NOBODY), 0);
    }
    std::string ro = open_dir + "/ro";
    put(ro, "keep\n", 0444);
    ino_t inode = status(ro).st_ino;
    AsNobody user;
    edited("changed", ro);
    // View mode would refuse the save earlier with another message. With it off, the file's
    // permissions are what decides.
    curbp->modes &= ~MDVIEW;
    ed_keys(key_save);
    EXPECT_EQ(message(), "Cannot open file for writing");
    EXPECT_TRUE(curbp->flags & BUF_CHANGED);
    EXPECT_EQ(get(ro), "keep\n");
    // The same inode together with the same text shows that the file was neither rewritten nor
    // replaced by a rename.
    EXPECT_EQ(status(ro).st_ino, inode);
    DIR* d = opendir(open_dir.c_str());
    int entries = 0;
    while (dirent* e = readdir(d))
        entries += e->d_name[0] != '.';
    closedir(d);
    EXPECT_EQ(entries, 1) << "no temporary file left behind";
}

TEST_F(FileCmd, ViewFileSetsViewMode)
{
    std::string path = dir.file("v");
    put(path, "look\n");
    ed_keys(key_view(path));
    EXPECT_TRUE(curbp->modes & MDVIEW);
    ed_keys("x");
    EXPECT_EQ(ed_show(), "|look");
}

// Both files have the base name "same", so the second needs an answer about its buffer name. View
// mode may be set only after that answer; set on whatever buffer is current when the command
// returns, it would lock the first file's buffer.
TEST_F(FileCmd, AbortedViewLeavesTheCurrentBufferWritable)
{
    mkdir(dir.file("d1").c_str(), 0755);
    mkdir(dir.file("d2").c_str(), 0755);
    put(dir.file("d1/same"), "one\n");
    put(dir.file("d2/same"), "two\n");
    ed_keys(key_find(dir.file("d1/same")));
    Buffer* bp = curbp;
    ed_keys(key_view(dir.file("d2/same")) + "\x07"); // ^G at the buffer-name question
    EXPECT_EQ(curbp, bp);
    EXPECT_FALSE(curbp->modes & MDVIEW);
}

TEST_F(FileCmd, ReadFileReplacesTheCurrentBuffer)
{
    std::string path = dir.file("r");
    put(path, "new text\n");
    ed_load("old text");
    Buffer* bp = curbp;
    ed_keys(key_read(path));
    // Unlike finding a file, reading one keeps the same buffer object and swaps its text and file
    // name.
    EXPECT_EQ(curbp, bp);
    EXPECT_EQ(ed_show(), "|new text");
    EXPECT_EQ(std::string(curbp->file_name), path);
}

// The lines hidden by narrowing belong to the old text and must go with it. If they were kept,
// widening afterwards would put "one" and "three" around the new file's text.
TEST_F(FileCmd, ReadingIntoANarrowedBufferReplacesAllOfIt)
{
    std::string path = dir.file("r");
    put(path, "file\n");
    ed_load("one\n|two\nthree");
    ed_keys(keys("M-space ^N ^X<")); // mark, down a line, narrow to "two"
    ASSERT_TRUE(curbp->flags & BUF_NARROWED);
    ed_keys(key_read(path));
    EXPECT_FALSE(curbp->flags & BUF_NARROWED);
    EXPECT_EQ(curbp->narrow_top, nullptr);
    ed_keys(keys("^X>"));
    EXPECT_EQ(message(), "%This buffer is not narrowed");
    EXPECT_EQ(ed_show(), "|file");
}

TEST_F(FileCmd, ChangedBufferAsksBeforeReading)
{
    std::string path = dir.file("r");
    put(path, "new\n");
    ed_load("mine");
    // Set by hand to stand for an edit. The answer "n" leaves it set, which is why the second
    // attempt asks again.
    curbp->flags |= BUF_CHANGED;
    ed_keys(key_read(path) + "n");
    EXPECT_EQ(ed_show(), "|mine");
    ed_keys(key_read(path) + "y");
    EXPECT_EQ(ed_show(), "|new");
}

// The lines go in above the cursor's line, whatever the column: with the cursor inside "two", the
// new text lands before that line and does not split it. With yankflag off the cursor ends up
// after the insertion, with it on at the first inserted line. At the end of the buffer the text
// follows the last line and the cursor stays at the end.
TEST_F(FileCmd, InsertFilePlacement)
{
    std::string path = dir.file("ins");
    put(path, "A\nB\n");
    struct Case {
        int yank;
        std::string before, after;
    } cases[] = {
        {FALSE, "one\ntw|o\nthree", "one\nA\nB\n|two\nthree"},
        {TRUE, "one\ntw|o\nthree", "one\n|A\nB\ntwo\nthree"},
        {FALSE, "|first", "A\nB\n|first"},
        {TRUE, "fir|st", "|A\nB\nfirst"},
        {FALSE, "end" + EOB, "end\nA\nB" + EOB},
    };
    for (const auto& c : cases) {
        yankflag = c.yank;
        ed_load(c.before);
        ed_keys(key_insert(path));
        EXPECT_EQ(ed_show(), c.after) << c.before << " yank " << c.yank;
        EXPECT_EQ(message(), "[Inserted 2 lines]");
        EXPECT_TRUE(curbp->flags & BUF_CHANGED);
    }
}

TEST_F(FileCmd, InsertedFileIsOneUndoStep)
{
    std::string path = dir.file("ins");
    put(path, "A\nB\n");
    ed_load("x|y\nz");
    // A typed character first, as a step of its own. The first undo must take back both inserted
    // lines and leave the q; the second takes the q.
    ed_keys("q");
    ed_keys(key_insert(path));
    ASSERT_EQ(ed_show(), "A\nB\n|xqy\nz");
    undo(FALSE, 1);
    // Searches for the text and does not compare the whole display, so the cursor position after
    // an undo is left open.
    EXPECT_EQ(ed_show().find("A\nB"), std::string::npos) << ed_show();
    EXPECT_NE(ed_show().find("xqy\nz"), std::string::npos);
    undo(FALSE, 1);
    EXPECT_EQ(ed_show().find('q'), std::string::npos) << ed_show();
}

TEST_F(FileCmd, InsertMissingFile)
{
    ed_load("text");
    ed_keys(key_insert(dir.file("none")));
    EXPECT_EQ(message(), "[No such file]");
    EXPECT_TRUE(curbp->flags & BUF_CHANGED);
    EXPECT_EQ(ed_show(), "|text");
}

TEST_F(FileCmd, InsertRefusedInViewMode)
{
    std::string path = dir.file("ins");
    put(path, "A\n");
    ed_load("text");
    curbp->modes |= MDVIEW;
    ed_keys(key_insert(path));
    EXPECT_EQ(message(), "[Key illegal in VIEW mode]");
    EXPECT_EQ(ed_show(), "|text");
}

TEST_F(FileCmd, WriteAndAppend)
{
    std::string path = dir.file("w");
    ed_load("one");
    curbp->flags |= BUF_CHANGED;
    ed_keys(key_write(path));
    EXPECT_EQ(message(), "[Wrote 1 line]");
    EXPECT_EQ(get(path), "one\n");
    EXPECT_EQ(std::string(curbp->file_name), path);
    EXPECT_FALSE(curbp->flags & BUF_CHANGED);

    ed_load("a\nb\nc");
    // A name different from the target shows the contrast: writing gives the buffer the name of
    // the file written, appending leaves its name alone. Both clear the changed flag.
    std::strcpy(curbp->file_name, "elsewhere");
    curbp->flags |= BUF_CHANGED;
    ino_t inode = status(path).st_ino;
    ed_keys(key_append(path));
    EXPECT_EQ(message(), "[Wrote 3 lines]");
    EXPECT_EQ(get(path), "one\na\nb\nc\n");
    EXPECT_EQ(status(path).st_ino, inode) << "appending never goes through a temporary file";
    EXPECT_EQ(dir.entries().size(), 1u);
    EXPECT_EQ(std::string(curbp->file_name), "elsewhere");
    EXPECT_FALSE(curbp->flags & BUF_CHANGED);
}

TEST_F(FileCmd, SaveFileCases)
{
    ed_load("x");
    // The buffer has no file name either, so success here means that the changed flag is looked at
    // first. With the flag set, the same save stops at the missing name.
    EXPECT_EQ(filesave(FALSE, 1), TRUE) << "nothing changed";
    curbp->flags |= BUF_CHANGED;
    ed_keys(key_save);
    EXPECT_EQ(message(), "No file name");
    std::string path = dir.file("s");
    edited("saved\ntext", path);
    ed_keys(key_save);
    EXPECT_EQ(message(), "[Wrote 2 lines]");
    EXPECT_EQ(get(path), "saved\ntext\n");
    EXPECT_FALSE(curbp->flags & BUF_CHANGED);
}

// The flags are set by hand on a complete buffer, so the question depends on the flag alone. Each
// command runs twice: without an answer to see the question, then with "n" to see that the file
// and the changed flag stay.
TEST_F(FileCmd, PartialBuffersAskBeforeReplacingTheFile)
{
    std::string path = dir.file("p");
    put(path, "whole file\n");
    struct Case {
        unsigned flag;
        std::string keys;
        std::string question;
    } cases[] = {
        {BUF_NARROWED, key_save, "Narrowed Buffer..write it out [y/n]?"},
        {BUF_TRUNCATED, key_save, "Truncated file..write it out [y/n]?"},
        {BUF_NARROWED, key_write(path), "Narrowed Buffer..write it out [y/n]?"},
        {BUF_TRUNCATED, key_append(path), "Truncated file..write it out [y/n]?"},
    };
    for (const auto& c : cases) {
        edited("part", path);
        curbp->flags |= c.flag;
        ed_keys(c.keys);
        EXPECT_EQ(ed_prompt(), c.question);
        ed_keys(c.keys + "n");
        EXPECT_EQ(message(), "[Aborted]");
        EXPECT_EQ(get(path), "whole file\n");
        EXPECT_TRUE(curbp->flags & BUF_CHANGED);
        // Cleared so that the next case is asked about its own flag only.
        curbp->flags &= ~c.flag;
    }
    edited("part", path);
    curbp->flags |= BUF_NARROWED;
    ed_keys(key_save + "y");
    EXPECT_EQ(get(path), "part\n");
}

// Where the save command would put a question, the automatic one gives up, returns FALSE and
// leaves the file alone. Each obstacle is removed in turn, and the last call, with nothing left to
// ask, writes the file.
TEST_F(FileCmd, AutoSaveNeverAsks)
{
    std::string path = dir.file("a");
    put(path, "orig\n");
    edited("typed", path);
    curbp->flags |= BUF_NARROWED;
    EXPECT_EQ(autosave(), FALSE);
    EXPECT_EQ(message(), "[Auto-save skipped: buffer narrowed]");
    EXPECT_EQ(get(path), "orig\n");

    curbp->flags &= ~BUF_NARROWED;
    curbp->modes |= MDCRYPT; // no key: saving would ask for one
    EXPECT_EQ(autosave(), FALSE);
    EXPECT_EQ(get(path), "orig\n");

    curbp->modes &= ~MDCRYPT;
    EXPECT_EQ(autosave(), TRUE);
    EXPECT_EQ(get(path), "typed\n");
}

TEST_F(FileCmd, AutoSaveSkipsWhenOnlyAnInPlaceWriteIsPossible)
{
    std::string path = dir.file("a");
    put(path, "orig\n");
    edited("typed", path);
    // Makes the temporary file fail to open. The save command would now ask whether to write in
    // place; the automatic save takes that as a no.
    io_fail(IO_OPEN);
    EXPECT_EQ(autosave(), FALSE);
    EXPECT_EQ(get(path), "orig\n");
}

TEST_F(FileCmd, OddBytesAndLongLinesSurviveASave)
{
    std::string big;
    for (int i = 0; i < 100000; ++i)
    {
        // The bytes run from 1 to 250 and start over, so NUL does not occur. Where i is 9 the
        // value is 10, a newline, and becomes x, which keeps the text a single line. The last byte
        // is 250, since 99999 % 250 is 249, so no carriage return stands before the newline that
        // would drop it.
        char c = (char)(1 + i % 250);
        big += c == '\n' ? 'x' : c;
    }
    // Saving ends each line with a bare newline: "a\r\nb" comes back as "a\nb\n". An empty file
    // has no lines and stays empty. The other bytes must pass unchanged, NUL and those above 127
    // included.
    struct Case {
        std::string bytes, saved;
    } cases[] = {
        {"", ""},
        {"\n", "\n"},
        {"a\r\nb", "a\nb\n"},
        {"n\0ul\n\x80\xff\n"s, "n\0ul\n\x80\xff\n"s},
        {big + "\n", big + "\n"},
        {"x\n" + big, "x\n" + big + "\n"},
    };
    int i = 0;
    for (const auto& c : cases) {
        std::string path = dir.file("b");
        path += std::to_string(i++);
        put(path, c.bytes);
        ed_keys(key_find(path));
        curbp->flags |= BUF_CHANGED;
        ed_keys(key_save);
        // Compared inside EXPECT_TRUE, so a failure prints the path and the message and not 100000
        // bytes of text.
        EXPECT_TRUE(get(path) == c.saved) << path << " " << message();
    }
}

TEST_F(FileCmd, ReadStoppedByMemoryKeepsLinesAndGuardsTheFile)
{
    std::string path = dir.file("big");
    put(path, "1\n2\n3\n4\n5\n");
    // A complete read is counted first, so that the failure can be placed by line without knowing
    // how many blocks the stream needs.
    long before = alloc_calls();
    ASSERT_EQ(readin(path.c_str(), TRUE), TRUE);
    long per_read = alloc_calls() - before; // the stream's blocks, then one per line

    // Taking off the five lines leaves the stream's own blocks, and three lines are added. If a
    // read made 7 calls, 2 would be the stream's and 5 would pass before the fourth line fails.
    // This holds only while the stream allocates first and each line takes one block.
    alloc_fail(per_read - 5 + 3, -1); // the fourth line finds no memory
    // Running out of memory still counts as a successful read: the lines so far are kept, and the
    // truncated flag carries the warning.
    EXPECT_EQ(readin(path.c_str(), TRUE), TRUE);
    alloc_fail_off();
    EXPECT_EQ(message(), "[OUT OF MEMORY, Read 3 lines]");
    EXPECT_EQ(ed_show(), "|1\n2\n3");
    EXPECT_TRUE(curbp->flags & BUF_TRUNCATED);

    curbp->flags |= BUF_CHANGED;
    ed_keys(key_save + "n");
    EXPECT_EQ(message(), "[Aborted]");
    EXPECT_EQ(get(path), "1\n2\n3\n4\n5\n");

    // A changed buffer is asked about before it is read over, and no key is waiting here to
    // answer.
    curbp->flags &= ~BUF_CHANGED;
    ASSERT_EQ(readin(path.c_str(), TRUE), TRUE);
    EXPECT_FALSE(curbp->flags & BUF_TRUNCATED) << "a whole read makes the buffer whole again";
}

// Opening a pipe for reading waits until someone opens it for writing, so the refusal has to come
// before the open or the editor would hang. Writing to the pipe is refused with a different
// message.
TEST_F(FileCmd, NonRegularFilesAreRefused)
{
    std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ed_keys(key_find(fifo));
    EXPECT_EQ(message(), "%Not a regular file: " + fifo);
    ed_keys(key_insert(fifo));
    EXPECT_EQ(message(), "%Not a regular file: " + fifo);
    ed_load("x");
    ed_keys(key_write(fifo));
    EXPECT_EQ(message(), "Cannot open file for writing");
    ed_keys(key_find(dir.path));
    EXPECT_EQ(message(), "%Not a regular file: " + dir.path);
}

// A directory (or another file that is not a regular one) named to a
// command that reads a file: the command says so and changes nothing, no
// buffer is made, the current one stays in front with its text and name.
TEST_F(FileCmd, CommandsRefuseADirectoryAndKeepTheCurrentBuffer)
{
    std::string sub = dir.file("sub");
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* command;
        // The builder of the command's key sequence, so that one loop can drive all four commands
        // through their prompts.
        std::string (*keys)(const std::string&);
    };
    const Case commands[] = {
        {"find-file", key_find}, {"view-file", key_view}, {"read-file", key_read}, {"insert-file", key_insert}};
    for (const Case& c : commands)
        for (const std::string& target : {sub, sub + "/", fifo}) {
            SCOPED_TRACE(std::string(c.command) + " " + target);
            // Starts over with one loaded file, so the count of buffers and the state of the
            // current one do not depend on earlier rounds.
            ed_stop();
            ed_start();
            put(dir.file("a.txt"), "kept\n");
            ASSERT_EQ(getfile(dir.file("a.txt").c_str(), TRUE), TRUE);
            Buffer* before = curbp;
            int buffers = 0;
            for (Buffer* bp = bheadp; bp; bp = bp->next)
                ++buffers;
            ed_keys(c.keys(target));
            EXPECT_EQ(message(), "%Not a regular file: " + target);
            EXPECT_EQ(curbp, before);
            // The window is checked as well as the current buffer: a command that switched and
            // came back halfway could leave the two apart.
            EXPECT_EQ(curwp->buffer, before);
            EXPECT_EQ(curbp->file_name, dir.file("a.txt"));
            EXPECT_EQ(ed_show(), "|kept");
            // Matters for view-file, which must not lock the buffer that was current when its own
            // target is refused.
            EXPECT_FALSE(curbp->modes & MDVIEW);
            EXPECT_FALSE(curbp->flags & BUF_CHANGED);
            int after = 0;
            for (Buffer* bp = bheadp; bp; bp = bp->next)
                ++after;
            EXPECT_EQ(after, buffers) << "no buffer was made";
        }
}

TEST_F(FileCmd, SafeSaveKeepsOwnerGroupAndMode)
{
    // Root can keep another user's ownership; anyone else keeps their own.
    uid_t owner = geteuid() == 0 ? NOBODY : geteuid();
    // Under root the file gets a foreign owner and group, so keeping them takes a real change of
    // ownership on the new file. An ordinary user may only "change" the file to the IDs it already
    // has.
    gid_t group = geteuid() == 0 ? NOBODY : getegid();
    std::string path = dir.file("owned");
    put(path, "old\n", 0640);
    ASSERT_EQ(chown(path.c_str(), owner, group), 0);
    ino_t inode = status(path).st_ino;
    edited("new\nlines\nhere", path);
    ed_keys(key_save);
    EXPECT_EQ(message(), "[Wrote 3 lines]");
    struct stat sb = status(path);
    EXPECT_EQ(get(path), "new\nlines\nhere\n");
    // A new inode means that a different file now bears the name. Its owner, group and mode
    // therefore had to be carried over from the old one.
    EXPECT_NE(sb.st_ino, inode) << "replaced by a rename";
    EXPECT_EQ(sb.st_uid, owner);
    EXPECT_EQ(sb.st_gid, group);
    EXPECT_EQ(sb.st_mode & 07777, 0640u);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"owned"});
}

TEST_F(FileCmd, SafeSaveOffWritesInPlace)
{
    std::string path = dir.file("inplace");
    put(path, "old\n");
    ino_t inode = status(path).st_ino;
    // With safe saving off the file is overwritten directly, and the unchanged inode below shows
    // it.
    ssave = FALSE;
    edited("new", path);
    ed_keys(key_save);
    EXPECT_EQ(get(path), "new\n");
    EXPECT_EQ(status(path).st_ino, inode);
}

TEST_F(FileCmd, SaveThroughASymbolicLink)
{
    mkdir(dir.file("real").c_str(), 0755);
    std::string target = dir.file("real/file");
    std::string link = dir.file("link");
    put(target, "old\n", 0604);
    // The link's text is relative and is resolved from the directory the link is in, not from the
    // working directory of the test.
    ASSERT_EQ(symlink("real/file", link.c_str()), 0);
    ed_keys(key_find(link));
    ed_keys("x");
    ed_keys(key_save);
    EXPECT_EQ(message(), "[Wrote 1 line]");
    // A rename onto the link's own name would have replaced the link by a regular file and left
    // the target with the old text.
    EXPECT_TRUE(S_ISLNK(status(link).st_mode));
    EXPECT_EQ(get(target), "xold\n");
    EXPECT_EQ(status(target).st_mode & 07777, 0604u);
    EXPECT_EQ(dir.entries().size(), 2u) << "the temporary file was made next to the real file";
}

// Every step of the safe save made to fail in turn: the original stays
// as it was, a partial temporary file is removed, a complete one is kept,
// named by the report and readable by nobody else.
TEST_F(FileCmd, SafeSaveFailures)
{
    struct Case {
        IoStep step;
        std::string report_start;
        bool temp_left;
    } cases[] = {
        {IO_WRITE, "%Write I/O error, ", false},
        {IO_FSYNC, "%Write I/O error, ", false},
        {IO_CLOSE, "%Error closing file, ", false},
        {IO_RENAME, "[Wrote 2 lines, saved as ", true},
    };
    for (const auto& c : cases) {
        // A directory for each case, because the failed rename leaves a file behind that would
        // upset the next count.
        TempDir d;
        std::string path = d.file("orig");
        put(path, "original\ntext\n", 0644);
        edited("edited\ntext", path);
        io_fail(c.step);
        ed_keys(key_save);
        std::string report = message();
        EXPECT_EQ(report.compare(0, c.report_start.size(), c.report_start), 0) << report;
        EXPECT_EQ(get(path), "original\ntext\n") << report;
        // This includes the failed rename, whose report speaks of lines written: they went to
        // another name, so the buffer still differs from its own file.
        EXPECT_TRUE(curbp->flags & BUF_CHANGED) << report;
        auto names = d.entries();
        ASSERT_EQ(names.size(), c.temp_left ? 2u : 1u) << report;
        for (const auto& n : names) {
            if (n == "orig")
                continue;
            EXPECT_NE(report.find(d.file(n)), std::string::npos) << "report names " << n << ": " << report;
            // The original is readable by everyone, but the copy left behind must give group and
            // others no rights at all.
            EXPECT_EQ(status(d.file(n)).st_mode & 077, 0u) << n;
            if (c.step == IO_RENAME) {
                EXPECT_EQ(get(d.file(n)), "edited\ntext\n");
            }
        }
        io_fail_off();
    }
}

// A write that goes straight to the file (an append, or a file that did
// not exist) and fails after its first block, as on a full disk: no half
// text is left behind, and the buffer stays changed.
TEST_F(FileCmd, DirectWriteFailingHalfWayLeavesNoPartialText)
{
    std::string big;
    for (int i = 0; i < 20000; ++i)
        big += "line " + std::to_string(i) + "\n"; // several write blocks
    // The loaded text separates its lines by newlines, and saving adds the last one itself.
    big.pop_back();
    struct Case {
        const char* name;
        bool exists;
        std::string command; // its keys, before the file name
    } cases[] = {
        {"append to a file", true, "\x18\x01"},
        {"append to a new file", false, "\x18\x01"},
        {"write a new file", false, "\x18\x17"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        std::string path = d.file("target");
        if (c.exists)
            put(path, "kept\n", 0644);
        edited(big, d.file("elsewhere"));
        // Lets the first block through and fails the second. By then part of the text is already
        // in the target, which is the state that has to be undone.
        io_fail(IO_WRITE, 2);
        ed_keys(c.command + path + "\r");
        io_fail_off();
        // rfind with start 0 can match only at the beginning, so this checks a prefix; the
        // system's reason may follow the path.
        EXPECT_EQ(message().rfind("%Write I/O error, " + path, 0), 0u) << message();
        // What undoing means depends on the start: a file that existed is cut back to its old
        // content, a new one is removed.
        if (c.exists)
            EXPECT_TRUE(get(path) == "kept\n") << get(path).size() << " bytes";
        else
            EXPECT_NE(access(path.c_str(), F_OK), 0) << "a partial new file is left";
        EXPECT_TRUE(curbp->flags & BUF_CHANGED);
        // Writing under another name renames the buffer only when it succeeds.
        EXPECT_EQ(std::string(curbp->file_name), d.file("elsewhere"));
    }
}

TEST_F(FileCmd, NoTemporaryFileAsksBeforeWritingInPlace)
{
    std::string path = dir.file("orig");
    put(path, "original\n");
    ino_t inode = status(path).st_ino;
    edited("edited", path);
    io_fail(IO_OPEN);
    ed_keys(key_save);
    EXPECT_EQ(ed_prompt(), "Cannot make a temporary file..write the file in place [y/n]?");
    EXPECT_EQ(get(path), "original\n");

    // The fault is armed again for each attempt and stops a single open. That is why the write in
    // place after "y" can still open the file itself.
    io_fail(IO_OPEN);
    ed_keys(key_save + "n");
    EXPECT_EQ(message(), "[Not written, " + path + " unchanged]");
    EXPECT_EQ(get(path), "original\n");

    io_fail(IO_OPEN);
    ed_keys(key_save + "y");
    EXPECT_EQ(message(), "[Wrote 1 line]");
    EXPECT_EQ(get(path), "edited\n");
    // The same inode shows that "y" overwrote the existing file and did not replace it.
    EXPECT_EQ(status(path).st_ino, inode);
}

TEST_F(FileCmd, UnwritableDirectoryWritableFile)
{
    mkdir(dir.file("locked").c_str(), 0755);
    std::string path = dir.file("locked/f");
    put(path, "original\n", 0666);
    // Locked only after the file is in it. No new file can be made here, so the temporary one
    // fails for real and not by an injected fault, while mode 0666 still allows writing in place.
    chmod(dir.file("locked").c_str(), 0555);
    AsNobody user;
    edited("edited", path);
    ed_keys(key_save + "n");
    EXPECT_EQ(get(path), "original\n");
    ed_keys(key_save + "y");
    EXPECT_EQ(get(path), "edited\n");
}

// A rename would hand the file to us: it is written in place instead, so
// owner, group, mode and set-ID bits all stay.
TEST_F(FileCmd, OwnerThatCannotBeKeptIsSavedInPlace)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs a file of another owner";
    std::string path = dir.file("tool");
    put(path, "old\n");
    ASSERT_EQ(chown(path.c_str(), NOBODY, NOBODY), 0);
    // Set after the change of owner, because chown can clear the set-ID bits.
    ASSERT_EQ(chmod(path.c_str(), 06755), 0);
    ino_t inode = status(path).st_ino;
    edited("new", path);
    // Simulates a system that will not let the new file take over the old owner. Renaming it into
    // place would then change who owns the file.
    io_fail(IO_CHOWN);
    ed_keys(key_save);
    EXPECT_EQ(message(), "[Wrote 1 line]");
    struct stat sb = status(path);
    EXPECT_EQ(get(path), "new\n");
    EXPECT_EQ(sb.st_ino, inode);
    EXPECT_EQ(sb.st_uid, NOBODY);
    EXPECT_EQ(sb.st_gid, NOBODY);
    EXPECT_EQ(sb.st_mode & 07777, 06755u);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"tool"}) << "the private copy is gone";
}

TEST_F(FileCmd, FilePromptsCompleteAndOfferTheBuffersFile)
{
    std::string path = dir.file("unique-name.txt");
    put(path, "found\n");
    put(dir.file("other"), "");
    // The Tab completes the name and also ends the prompt, so no return follows. The file "other"
    // does not start with "uni" and leaves the match unique.
    ed_keys("\x18\x06" + dir.path + "/uni\t"); // a unique name completes and is taken
    EXPECT_EQ(std::string(curbp->file_name), path);
    EXPECT_EQ(ed_show(), "|found");

    ed_keys(keys("^X^W"));
    EXPECT_EQ(ed_prompt(), "Write file[" + path + "]:");
    ed_keys(keys("x ^X^W ^M")); // an empty answer takes the offered name
    EXPECT_EQ(message(), "[Wrote 1 line]");
    EXPECT_EQ(get(path), "xfound\n");
}

TEST_F(FileCmd, ChangeFileName)
{
    ed_load("x");
    curbp->modes |= MDVIEW;
    ed_keys(keys("^Xn some/name ^M"));
    EXPECT_EQ(std::string(curbp->file_name), "some/name");
    EXPECT_FALSE(curbp->modes & MDVIEW);
    // An empty answer clears the name here, whereas at the write prompt it takes the offered one.
    ed_keys(keys("^Xn ^M"));
    EXPECT_EQ(std::string(curbp->file_name), "");
}

TEST_F(FileCmd, RestrictedModeRefusesFileCommands)
{
    std::string path = dir.file("r");
    put(path, "x\n");
    restflag = TRUE;
    // Refused before any prompt: find, view, read, insert, write, append,
    // change the file name.
    for (const char* keys : {"\x18\x06", "\x18\x16", "\x18\x12", "\x18\x09", "\x18\x17", "\x18\x01", "\x18n"}) {
        ed_load("mine");
        // Only the command keys are sent. A command that prompted before checking would stop at
        // its question and not give the refusal.
        ed_keys(keys);
        EXPECT_EQ(message(), "[That command is RESTRICTED]") << keys[1];
        EXPECT_EQ(ed_show(), "|mine");
    }
    EXPECT_EQ(std::string(curbp->file_name), "");
    EXPECT_EQ(get(path), "x\n");
}

TEST_F(FileCmd, ShowFilesListsADirectory)
{
    mkdir(dir.file("sub").c_str(), 0755);
    put(dir.file("plain"), "");
    // The answer is queued before the call, because showfiles is called directly and reads its
    // directory name from the keyboard.
    memterm_keys(dir.path + "/\r");
    EXPECT_EQ(showfiles(FALSE, 1), TRUE);
    Buffer* bp = bfind("File List", FALSE, 0);
    ASSERT_NE(bp, nullptr);
    std::vector<std::string> lines;
    for (Line* lp = bp->header->next; lp != bp->header; lp = lp->next)
        lines.emplace_back(lp->text, lp->used);
    // Directory order is not fixed, so the lines are sorted before comparing. "/../" comes before
    // "/./" because a dot sorts before a slash. Directories are listed with a slash at the end,
    // plain files without.
    std::sort(lines.begin(), lines.end());
    std::vector<std::string> want = {dir.path + "/../", dir.path + "/./", dir.path + "/plain", dir.path + "/sub/"};
    EXPECT_EQ(lines, want);
}

TEST_F(FileCmd, NewScreenPerFile)
{
    std::string path = dir.file("scr");
    put(path, "s\n");
    newscreenflag = TRUE;
    ed_keys(key_find(path));
    ASSERT_NE(first_screen, nullptr);
    EXPECT_STREQ(first_screen->name, "scr");
    // The find opens a screen named after the buffer, and the file must be shown in that one
    // window only, not in the old screen as well.
    EXPECT_EQ(curbp->window_count, 1);
    EXPECT_EQ(ed_show(), "|s");
}

} // namespace

namespace {

// Saving a narrowed buffer writes only what is shown: the buffer stays
// changed, so widening and leaving still warn that the rest is unsaved.
TEST_F(FileCmd, SavingANarrowedBufferKeepsItChanged)
{
    std::string path = dir.file("n");
    put(path, "one\ntwo\nthree\n");
    ed_keys(key_find(path));
    ed_keys(keys("^N M-space ^N ^X<")); // down, mark, down, narrow to "two"
    ASSERT_TRUE(curbp->flags & BUF_NARROWED);
    ed_keys(keys("space ^X^S y")); // change it, save, answer the narrowed question
    // The file now holds a single line. "one" and "three" exist only in the buffer, so clearing
    // the changed flag at this point would let the editor quit and lose them without a word.
    EXPECT_EQ(get(path), " two\n");
    EXPECT_TRUE(curbp->flags & BUF_CHANGED);
    ed_keys(keys("^X> ^X^C")); // widen, leave: the question comes
    EXPECT_NE(ed_prompt().find("Modified buffers exist"), std::string::npos) << ed_prompt();
}

} // namespace
