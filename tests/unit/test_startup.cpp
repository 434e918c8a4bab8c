// Looking up startup, help and macro files on disk.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "macro/startup.h"
#include "display/memterm.h"
#include "display/mlwrite.h"
#include "harness.h"
#include "text/records.h"

// Builds a private tree with a home, two PATH directories and a working directory, then checks
// which file flook and startup_path choose. The result depends on process-wide state: HOME, PATH,
// the current directory and the path given to set_program_path. SetUp therefore saves what it
// replaces, and TearDown puts it back. Tests create candidates step by step and look again after a
// change, so each answer shows which place wins.
class Lookup : public EditorTest {
protected:
    std::string root, cwd;
    std::string home, bin1, bin2;
    std::string oldpath, oldhome;
    void SetUp() override
    {
        EditorTest::SetUp();
        // mkdtemp fills in the X's in place, so the template must be a writable array.
        char tmpl[] = "/tmp/qlookXXXXXX";
        root = mkdtemp(tmpl);
        home = root + "/home";
        bin1 = root + "/bin1";
        bin2 = root + "/bin2";
        for (auto& d : {home, bin1, bin2, root + "/work"})
            mkdir(d.c_str(), 0700);
        char buf[4096];
        cwd = getcwd(buf, sizeof buf);
        if (chdir((root + "/work").c_str()) != 0)
            ADD_FAILURE() << "chdir";
        oldpath = getenv("PATH") ? getenv("PATH") : "";
        oldhome = getenv("HOME") ? getenv("HOME") : "";
        setenv("HOME", home.c_str(), 1);
        // bin2 is given a trailing slash on purpose: results are expected as bin2 + "/x.cmd", so
        // the lookup must not add a second one.
        setenv("PATH", (bin1 + ":" + bin2 + "/").c_str(), 1);
    }
    void TearDown() override
    {
        if (chdir(cwd.c_str()) != 0)
            ADD_FAILURE() << "chdir back";
        // PATH has to be restored before the cleanup below, as the shell needs it to find rm.
        setenv("PATH", oldpath.c_str(), 1);
        setenv("HOME", oldhome.c_str(), 1);
        // The program path outlives a test, and a leftover one would add another place to search.
        set_program_path("");
        std::string cmd = "rm -rf '" + root + "'";
        if (std::system(cmd.c_str()) != 0)
            ADD_FAILURE() << "cleanup";
        EditorTest::TearDown();
    }
    // The mode given at creation is cut by the umask, so chmod sets the exact bits afterwards. An
    // existing file is truncated.
    static void touch(const std::string& path, mode_t mode = 0600)
    {
        std::ofstream(path) << "; a file\n";
        chmod(path.c_str(), mode);
    }
    static std::string look(const char* name, int hflag)
    {
        const char* r = flook(name, hflag);
        return r ? r : "<none>";
    }
};

TEST_F(Lookup, SearchOrderIsHomeThenHereThenPath)
{
    // Files appear from the last place searched to the first, so each new one has to win over
    // those already there.
    touch(bin2 + "/x.cmd");
    EXPECT_EQ(look("x.cmd", TRUE), bin2 + "/x.cmd");
    touch(bin1 + "/x.cmd");
    EXPECT_EQ(look("x.cmd", TRUE), bin1 + "/x.cmd");
    touch("x.cmd");
    EXPECT_EQ(look("x.cmd", TRUE), "x.cmd");
    touch(home + "/x.cmd");
    EXPECT_EQ(look("x.cmd", TRUE), home + "/x.cmd");
    EXPECT_EQ(look("x.cmd", FALSE), "x.cmd"); // home skipped without the flag
    EXPECT_EQ(look("nothere", TRUE), "<none>");
}

TEST_F(Lookup, NameWithASlashIsTriedLiterally)
{
    touch(bin1 + "/z");
    EXPECT_EQ(look("./z", TRUE), "<none>");
    touch("z");
    EXPECT_EQ(look("./z", TRUE), "./z");
}

TEST_F(Lookup, StartupAddsCmdOnlyToNamesWithoutADot)
{
    touch(bin1 + "/x.cmd");
    touch(bin1 + "/y.rc");
    const char* p = startup_path("x");
    // Copied into a string before the next lookup, so the comparison does not depend on how long
    // the returned pointer stays valid.
    EXPECT_EQ(p ? std::string(p) : "<none>", bin1 + "/x.cmd");
    p = startup_path("y.rc");
    EXPECT_EQ(p ? std::string(p) : "<none>", bin1 + "/y.rc");
}

TEST_F(Lookup, ImplicitStartupFileMustBeSafe)
{
    // In the current directory: writable by others, it is skipped with a
    // message naming it; made private, it runs.
    touch(".queltrc", 0666);
    chmod(".queltrc", 0666);
    EXPECT_EQ(startup_path(""), nullptr);
    // A null result is not enough: the user has to be told which file was skipped.
    EXPECT_NE(ed_message().find(".queltrc"), std::string::npos) << ed_message();
    chmod(".queltrc", 0600);
    const char* p = startup_path("");
    EXPECT_EQ(p ? std::string(p) : "<none>", ".queltrc");
    // One in HOME is the user's own choice and is taken as it is.
    touch(home + "/.queltrc", 0666);
    chmod((home + "/.queltrc").c_str(), 0666);
    p = startup_path("");
    EXPECT_EQ(p ? std::string(p) : "<none>", home + "/.queltrc");
}

TEST_F(Lookup, OverlongCandidatesAreSkippedNotOverrun)
{
    std::string longdir(300, 'd');
    // The overlong directory comes first, so finding w.cmd proves that the search went on past it.
    setenv("PATH", ("/" + longdir + ":" + bin1).c_str(), 1);
    touch(bin1 + "/w.cmd");
    EXPECT_EQ(look("w.cmd", FALSE), bin1 + "/w.cmd");
    // Here the name itself is too long for each place, HOME included because of the flag.
    std::string longname(400, 'n');
    EXPECT_EQ(look(longname.c_str(), TRUE), "<none>");
}

TEST_F(Lookup, UnsafeStartupFileIsPassedOverForTheNextOne)
{
    // The current directory's file is skipped; the search goes on along
    // PATH and takes a safe one there.
    touch(bin2 + "/.queltrc", 0644);
    // The link's target has mode 0600, so in that case the link itself is the only ground for
    // refusal.
    touch("private", 0600);
    struct Case {
        const char* what;
        // A plain function pointer is enough, because the lambdas capture nothing and touch is
        // static.
        void (*make)();
        bool taken;
    } cases[] = {
        {"writable by others", [] { touch(".queltrc", 0666); chmod(".queltrc", 0666); }, false},
        {"writable by the group", [] { touch(".queltrc", 0620); chmod(".queltrc", 0620); }, false},
        {"a symbolic link", [] { (void)symlink("private", ".queltrc"); }, false},
        {"private", [] { touch(".queltrc", 0644); chmod(".queltrc", 0644); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the link and not its target; otherwise the next touch would write through it
        // into "private".
        unlink(".queltrc");
        // Clears the previous case's message, which also names .queltrc and would satisfy the
        // check below.
        mlerase();
        c.make();
        const char* p = startup_path("");
        std::string got = p ? p : "<none>";
        if (c.taken) {
            EXPECT_EQ(got, ".queltrc");
        } else {
            EXPECT_EQ(got, bin2 + "/.queltrc");
            EXPECT_NE(ed_message().find(".queltrc"), std::string::npos) << ed_message();
        }
    }
    // Named explicitly, a file is run as asked.
    unlink(".queltrc");
    touch("mine.rc", 0666);
    chmod("mine.rc", 0666);
    const char* p = startup_path("mine.rc");
    EXPECT_EQ(p ? std::string(p) : "<none>", "mine.rc");
}

TEST_F(Lookup, HelpBesideTheProgramComesAfterTheUsualPlaces)
{
    // An install under any prefix (or a staging directory, or a moved one):
    // <prefix>/bin/quelt finds <prefix>/share/quelt/.
    std::string prefix = root + "/stage/opt";
    // mkdir makes one level at a time, so parents are listed before their children.
    for (const char* d : {"/stage", "/stage/opt", "/stage/opt/bin", "/stage/opt/share", "/stage/opt/share/quelt"})
        mkdir((root + d).c_str(), 0700);
    // Only the path is used; no program file is created there.
    set_program_path((prefix + "/bin/quelt").c_str());
    EXPECT_EQ(look("quelt.hlp", FALSE), "<none>");
    touch(prefix + "/share/quelt/quelt.hlp");
    // The path is returned with "bin/.." unresolved, so the bin directory has to exist for the
    // file to be reached.
    EXPECT_EQ(look("quelt.hlp", FALSE), prefix + "/bin/../share/quelt/quelt.hlp");
    touch(bin2 + "/quelt.hlp");
    EXPECT_EQ(look("quelt.hlp", FALSE), bin2 + "/quelt.hlp");
    touch("quelt.hlp");
    EXPECT_EQ(look("quelt.hlp", FALSE), "quelt.hlp");
}

TEST_F(Lookup, ProgramInItsBuildTreeTakesTheSourceTreesHelp)
{
    const std::string doc = std::string(QUELT_SOURCE_DIR) + "/doc/quelt.hlp";
    // The macro is joined to the literal beside it, so it must expand to a string literal.
    set_program_path(QUELT_BUILD_DIR "/quelt");
    EXPECT_EQ(look("quelt.hlp", FALSE), doc);
    // Only there: the same program copied elsewhere does not.
    set_program_path((bin1 + "/quelt").c_str());
    EXPECT_EQ(look("quelt.hlp", FALSE), "<none>");
}
