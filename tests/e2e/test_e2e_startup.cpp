// The startup file in the user's home directory runs before the first key,
// with command-line variables already set; an "@" file replaces it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "pty_harness.h"

namespace {

const std::string quelt = QUELT_BINARY;

// A home directory holding the given startup file.
struct Home {
    std::string path;
    DirGuard guard;
    explicit Home(const std::string& rc)
    {
        char tmpl[] = "/tmp/quelt-home-XXXXXX";
        path = mkdtemp(tmpl);
        guard.path = path;
        write(".queltrc", rc);
    }
    void write(const std::string& name, const std::string& text) const
    {
        std::ofstream(path + "/" + name) << text;
    }
};

TEST(Startup, HomeStartupFileRunsWithCommandLineVariables)
{
    Home home("store-procedure greet %who\n"
              "insert-string hello\n"
              "insert-string %who\n"
              "!endm\n"
              "!if &equal $fillcol 72\n"
              "greet %name\n"
              "!endif\n"
              "macro-to-key greet M-1\n");
    PtySession s;
    ASSERT_TRUE(s.start({quelt, "-i%name", "-world"}, 24, 80, "xterm", {"HOME=" + home.path}));
    ASSERT_TRUE(s.wait_text("hello-world")) << s.dump();
    EXPECT_EQ(s.row(0), "hello-world");

    // The procedure it bound to a key asks for its argument.
    s.send("\0331");
    ASSERT_TRUE(s.wait_text("Argument:")) << s.dump();
    s.send("-again\r");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(0) == "hello-worldhello-again"; })) << s.dump();

    s.send("\030\003y"); // ^X^C, leave the changed buffer unsaved
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    EXPECT_TRUE(s.modes_restored());
}

TEST(Startup, AtFileReplacesTheDefault)
{
    Home home("insert-string default\n");
    home.write("other.cmd", "insert-string other\n");
    PtySession s;
    ASSERT_TRUE(s.start({quelt, "@" + home.path + "/other"}, 24, 80, "xterm", {"HOME=" + home.path}));
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(0) == "other"; })) << s.dump();
    s.send("\030\003y");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
}

// A startup file whose command line calls a procedure goes on reading that
// line after the call: the value and the rest of the line are both there.
TEST(Startup, AtFileLineGoesOnAfterACall)
{
    Home home("");
    home.write("t.cmd", "store-procedure ret\n!return 42\n!endm\n"
                        "store-procedure e\n!return mid\n!endm\n"
                        "insert-string &cat &call ret \"X\"\n"
                        "!if &equal &call ret 42\ninsert-string \" yes\"\n!else\ninsert-string \" no\"\n!endif\n"
                        "insert-string &cat \" [\" &cat &call e \"]\"\n");
    PtySession s;
    ASSERT_TRUE(s.start({quelt, "@" + home.path + "/t.cmd"}, 24, 80, "xterm", {"HOME=" + home.path}));
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(0) == "42X yes [mid]"; })) << s.dump();
    s.send("\030\003y");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
}

TEST(Startup, FailingStartupFilePausesBeforeTheFirstKey)
{
    // The report names the failing line, also when the first file is read
    // (and reports itself) after the startup file ran.
    struct Case {
        const char* rc;
        const char* file;
        const char* first_row;
    } cases[] = {
        {"insert-string a\nno-such-command\ninsert-string b\n", "", "a"},
        {"set %a 1\nno-such-command\nset %b 2\n", "doc.txt", "text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rc);
        Home home(c.rc);
        home.write("doc.txt", "text\n");
        std::vector<std::string> args{quelt};
        if (c.file[0])
            args.push_back(home.path + "/" + c.file);
        PtySession s;
        ASSERT_TRUE(s.start(args, 24, 80, "xterm", {"HOME=" + home.path}));
        ASSERT_TRUE(s.wait_text("--- Press any key to Continue ---")) << s.dump();
        EXPECT_EQ(s.row(22), "%%Macro Failed in < .queltrc> at line 2") << s.dump();
        s.send(" ");
        std::string first = c.first_row;
        ASSERT_TRUE(s.wait_for([&](const PtySession& p) { return p.row(0) == first; })) << s.dump();
        s.send("\030\003y");
        ASSERT_TRUE(s.wait_exit()) << s.dump();
    }
}

} // namespace
