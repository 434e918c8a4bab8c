// Name completion at the prompts: command names, buffer names, file names.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "command/complete.h"
#include "display/keyseq.h"
#include "display/memterm.h"
#include "harness.h"
#include "text/buffer.h"
#include "text/records.h"

// Runs complete() with the given keys queued; returns its answer or "<null>".
static std::string answer(const std::string& keys, int kind, const char* defval = nullptr)
{
    memterm_keys(keys);
    const char* r = complete(": ", defval, kind, kind == CMP_FILENAME ? 256 : 128);
    return r ? std::string(r) : std::string("<null>");
}

TEST_F(EditorTest, CommandNamesExtendAsFarAsTheyAgree)
{
    struct {
        const char* keys;
        const char* want;
    } cases[] = {
        {"describe-b ", "describe-bindings"}, // unique: returned at once
        {"describe-k\t", "describe-key"},
        {"forward-char\x1b", "forward-character"}, // escape completes like blank
        {"help\r", "help"},
        {"\r", ""},                  // nothing typed, no default
        {"xyz\x7f\x7f\x7fhelp\r", "help"}, // rubbed out
        {"abc\x15help\r", "help"},         // ^U erases the reply
        {"he\x07", "<null>"},              // abort
    };
    for (auto& c : cases)
        EXPECT_EQ(answer(c.keys, CMP_COMMAND), c.want) << c.keys;
}

TEST_F(EditorTest, AmbiguousNameShowsTheCandidates)
{
    // "desc" stops at "describe-" and lists the describe commands; "k" and
    // a blank then complete describe-key.
    EXPECT_EQ(answer("desc k ", CMP_COMMAND), "describe-key");
    std::string list = ed_buffer_text("[Completion list]");
    EXPECT_NE(list.find("describe-bindings\n"), std::string::npos) << list;
    EXPECT_NE(list.find("describe-key\n"), std::string::npos) << list;
    EXPECT_EQ(list.find("help"), std::string::npos) << list;
}

TEST_F(EditorTest, NameThatIsAPrefixOfOthersIsNotExtended)
{
    // "set-mark" and friends exist beside the longer names: "set-m" is
    // unique, "apro" completes, "insert-s" stops at the shared prefix.
    EXPECT_EQ(answer("set-m ", CMP_COMMAND), "set-mark");
    EXPECT_EQ(answer("insert-s \r", CMP_COMMAND), "insert-s"); // -space or -string
    EXPECT_TRUE(memterm.keys.empty());
}

TEST_F(EditorTest, BufferNamesCompleteAndDefault)
{
    bfind("alpha", TRUE, 0);
    bfind("alphabet", TRUE, 0);
    bfind("beta", TRUE, 0);
    EXPECT_EQ(answer("b ", CMP_BUFFER), "beta");
    EXPECT_EQ(answer("alpha \r", CMP_BUFFER), "alpha"); // ambiguous: typed text kept
    EXPECT_EQ(answer("\r", CMP_BUFFER, "main"), "main");
    EXPECT_EQ(answer("m\r", CMP_BUFFER, "beta"), "m");
}

class FileCompletion : public EditorTest {
protected:
    std::string dir;
    void SetUp() override
    {
        EditorTest::SetUp();
        char tmpl[] = "/tmp/qcompXXXXXX";
        dir = mkdtemp(tmpl);
        mkdir((dir + "/subdir").c_str(), 0700);
        std::ofstream(dir + "/subdir/only.txt") << "x\n";
        std::ofstream(dir + "/notes.txt") << "x\n";
        std::ofstream(dir + "/notebook") << "x\n";
    }
    void TearDown() override
    {
        std::string cmd = "rm -rf '" + dir + "'";
        if (std::system(cmd.c_str()) != 0)
            ADD_FAILURE() << "cleanup failed";
        EditorTest::TearDown();
    }
};

TEST_F(FileCompletion, UniqueDirectoryStaysOpenAndUniqueFileReturns)
{
    // The directory gets its "/" and typing goes on; the only file inside
    // then completes and returns at once.
    EXPECT_EQ(answer(dir + "/s o ", CMP_FILENAME), dir + "/subdir/only.txt");
}

TEST_F(FileCompletion, SharedPrefixExtendsOnlyThatFar)
{
    EXPECT_EQ(answer(dir + "/no \r", CMP_FILENAME), dir + "/note");
    EXPECT_EQ(answer(dir + "/notes ", CMP_FILENAME), dir + "/notes.txt");
    EXPECT_TRUE(memterm.keys.empty());
}

TEST_F(FileCompletion, HomeAndVariableExpansion)
{
    setenv("HOME", dir.c_str(), 1);
    setenv("QCOMP_DIR", (dir + "/subdir").c_str(), 1);
    EXPECT_EQ(answer("~/notes ", CMP_FILENAME), dir + "/notes.txt");
    EXPECT_EQ(answer("$QCOMP_DIR/o ", CMP_FILENAME), dir + "/subdir/only.txt");
    // An unknown user is taken to live beside one's own home.
    std::string parent = dir.substr(0, dir.rfind('/') + 1);
    EXPECT_EQ(answer("~nosuchuserhere/\r", CMP_FILENAME), parent + "nosuchuserhere/");
}

namespace {

// The quote key makes the next character part of the reply, a blank too,
// at every completing prompt; a blank typed without it still completes.
TEST_F(FileCompletion, QuotedBlankIsPartOfTheName)
{
    std::ofstream(dir + "/new file.txt") << "x\n";
    EXPECT_EQ(answer(dir + "/new\x11 file.txt\r", CMP_FILENAME), dir + "/new file.txt");
    EXPECT_EQ(answer(dir + "/new\x11 f ", CMP_FILENAME), dir + "/new file.txt");
    EXPECT_EQ(answer(dir + "/fresh\x11 one\r", CMP_FILENAME), dir + "/fresh one");
    EXPECT_EQ(answer("my\x11 buf\r", CMP_BUFFER), "my buf");
    EXPECT_EQ(answer("a\x11\x01" "b\r", CMP_BUFFER), "ab"); // a control character is refused
    EXPECT_TRUE(memterm.keys.empty());
}

// Found through a file prompt on the real command.
TEST_F(FileCompletion, FileWithABlankIsFound)
{
    std::ofstream(dir + "/new file.txt") << "inside\n";
    ed_keys("\x18\x06" + dir + "/new\x11 file.txt\r"); // ^X^F find-file
    EXPECT_EQ(std::string(curbp->file_name), dir + "/new file.txt");
    EXPECT_EQ(ed_show(), "|inside");
}

// A file name prompt takes names as long as a file name may be; a full
// reply beeps for what it cannot take, at every completing prompt, and a
// paste that does not fit beeps too (what fits is kept).
TEST_F(FileCompletion, LongNamesAreTakenAndAFullReplyBeeps)
{
    std::string path = dir + "/" + std::string(200 - dir.size() - 1, 'd');
    ASSERT_EQ(path.size(), 200u);
    std::ofstream(path) << "long\n";
    ed_keys("\x18\x06" + path + "\r"); // ^X^F find-file
    EXPECT_EQ(std::string(curbp->file_name), path);
    EXPECT_EQ(ed_show(), "|long");

    struct Case {
        const char* label;
        int kind;
        int limit;
        bool pasted;
    } cases[] = {
        {"file name typed", CMP_FILENAME, NFILEN - 1, false},
        {"file name pasted", CMP_FILENAME, NFILEN - 1, true},
        {"buffer name typed", CMP_BUFFER, NBUFN - 1, false},
        {"buffer name pasted", CMP_BUFFER, NBUFN - 1, true},
        {"command name typed", CMP_COMMAND, NSTRING - 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string name = "/" + std::string(c.limit + 3, 'n'); // four too many
        long before = memterm.beeps;
        if (c.pasted) {
            paste_text = name;
            memterm_code(KEY_PASTE);
        }
        memterm_keys(c.pasted ? "\r" : name + "\r");
        const char* r = complete(": ", nullptr, c.kind, c.limit + 1);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(std::string(r), name.substr(0, c.limit));
        EXPECT_EQ(memterm.beeps - before, c.pasted ? 1 : 4);
    }
}

} // namespace
