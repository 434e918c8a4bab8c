// Looking words up in tags files: jumping to definitions in other files
// and the same file, further entries, going back, the index by initial,
// one tags file per directory, and tags files with bad or long lines.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "command/loop.h"
#include "display/interrupt.h"
#include "display/memterm.h"
#include "display/term.h"
#include "display/mlwrite.h"
#include "file/filecmd.h"
#include "harness.h"
#include "keys.h"
#include "system/tags.h"
#include "text/alloc.h"
#include "text/records.h"

namespace fs = std::filesystem;

namespace {

void spit(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

const std::string long_line = "static const char banner[] = \"0123456789012345678901234567890123456789\"; /* tail in file */";

const std::string main_c =
    "#include \"util.h\"\n"
    "static int helper(void);\n"
    "int beta;\n"
    "int main()\n"
    "{\n"
    "    return helper();\n"
    "}\n"
    "static int helper(void)\n"
    "{ return 0; }\n";

const std::string util_c =
    "/* calls main and beta */\n"
    "int beta(int x)\n"
    "char *p = \"a/b\";\n" +
    long_line + "\n"
    "void mainloop(void) {}\n";

// Sorted as such files are: byte order, so "_" comes between the capitals
// and the small letters.
const std::string tags =
    "Alpha\tutil.c\t/^int Alpha;$/\n"
    "_init\tutil.c\t/^static void _init(void)$/\n"
    "bad\tonlyafile\n"
    "banner\tutil.c\t/^" + long_line.substr(0, 70) + " but the tags line says otherwise$/\n"
    "beta\tutil.c\t/^int beta(int x)$/\n"
    "beta\tmain.c\t/^int beta;$/\n"
    "gone\tmain.c\t/^int gone()$/\n"
    "helper\tmain.c\t/^static int helper(void)$/\n"
    "main\tmain.c\t/^int main()$/\n"
    "mainloop\tutil.c\t/^void mainloop(void) {}$/\n"
    "p\tutil.c\t/^char *p = \"a\\/b\";$/\n"
    "zzz\tnowhere.c\t/^x$/\n";

class TagsTest : public ::testing::Test {
protected:
    std::string root, src, oldcwd;

    void SetUp() override
    {
        char tmpl[] = "/tmp/quelt-tags-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        src = root + "/src";
        fs::create_directory(src);
        spit(src + "/main.c", main_c);
        spit(src + "/util.c", util_c);
        spit(src + "/tags", tags);
        oldcwd = fs::current_path().string();
        fs::current_path(root);
        ed_start();
    }

    void TearDown() override
    {
        tags_free();
        ed_stop();
        fs::current_path(oldcwd);
        fs::remove_all(root);
    }

    void open(const std::string& path) { ASSERT_NE(getfile(path.c_str(), TRUE), ABORT); }

    // Point at the first character of the first occurrence of text.
    void put_point(const std::string& text)
    {
        for (Line* lp = curbp->header->next; lp != curbp->header; lp = lp->next) {
            std::string s(lp->text, lp->used);
            std::size_t at = s.find(text);
            if (at != std::string::npos) {
                curwp->point_line = lp;
                curwp->point_off = (int)at;
                return;
            }
        }
        FAIL() << "no " << text << " in " << curbp->name;
    }

    // The point's line with "|" at the point.
    std::string here() const
    {
        const char* t = curwp->point_line->text;
        std::string s(t, curwp->point_off);
        s += '|';
        s.append(t + curwp->point_off, curwp->point_line->used - curwp->point_off);
        return s;
    }

    std::string file() const { return curbp->file_name; }
};

TEST_F(TagsTest, JumpToOtherFileAndBack)
{
    open(src + "/util.c");
    put_point("ain and");  // inside the word main
    EXPECT_EQ(tagword(FALSE, 1), TRUE);
    EXPECT_EQ(file(), src + "/main.c");
    EXPECT_EQ(here(), "int |main()");

    EXPECT_EQ(backtagword(FALSE, 1), TRUE);
    EXPECT_EQ(file(), src + "/util.c");
    EXPECT_EQ(here(), "/* calls m|ain and beta */");
    // Only one return per lookup.
    open(src + "/main.c");
    EXPECT_EQ(backtagword(FALSE, 1), TRUE);
    EXPECT_EQ(file(), src + "/main.c");
}

TEST_F(TagsTest, JumpInSameFileUsesMark)
{
    open(src + "/main.c");
    put_point("helper();");
    EXPECT_EQ(tagword(FALSE, 1), TRUE);
    EXPECT_EQ(here(), "static int |helper(void);"); // the first line matching the pattern
    ASSERT_NE(curwp->mark_line[0], nullptr);
    EXPECT_EQ(std::string(curwp->mark_line[0]->text, curwp->mark_line[0]->used), "    return helper();");
    EXPECT_EQ(backtagword(FALSE, 1), TRUE);
    EXPECT_EQ(here(), "    return |helper();");
}

TEST_F(TagsTest, FurtherEntriesThenBackToStart)
{
    open(src + "/util.c");
    put_point("beta */");
    EXPECT_EQ(tagword(FALSE, 1), TRUE);
    EXPECT_EQ(file(), src + "/util.c");
    EXPECT_EQ(here(), "int |beta(int x)");
    EXPECT_EQ(retagword(FALSE, 1), TRUE);
    EXPECT_EQ(file(), src + "/main.c");
    EXPECT_EQ(here(), "int |beta;");
    EXPECT_EQ(retagword(FALSE, 1), FALSE);
    EXPECT_EQ(ed_message(), "[No additional tag entry for 'beta' found]");
    EXPECT_EQ(file(), src + "/util.c");
}

TEST_F(TagsTest, WordsWithoutEntry)
{
    struct Case {
        const char* typed;
        const char* word;
    } cases[] = {
        {"mainl\r", "mainl"},         // a prefix of mainloop only
        {"zzzz\r", "zzzz"},           // after every name
        {"9lives\r", "9lives"},       // no initial class
        {"Zeta\r", "Zeta"},           // a class with no names
        {"aaa\r", "aaa"},             // before the first small-letter name
        {"helpe\r", "helpe"},
    };
    open(src + "/util.c");
    put_point("{}"); // not in a word: the word is asked for
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        memterm_keys(c.typed);
        EXPECT_EQ(tagword(FALSE, 1), FALSE);
        EXPECT_EQ(ed_message(), std::string("[No tag entry for '") + c.word + "' found]");
        EXPECT_EQ(file(), src + "/util.c");
        EXPECT_EQ(retagword(FALSE, 1), FALSE); // nothing to continue
    }
    memterm_keys(keys("^G"));
    EXPECT_EQ(tagword(FALSE, 1), FALSE);
    inputgone = 0;
}

// A tag-word that fails, however early, leaves nothing for re-tag-word to
// go on with: not the word it failed on, nor the one found before.
TEST_F(TagsTest, FailedLookupLeavesNothingToContinue)
{
    fs::create_directory(root + "/bare");
    spit(root + "/bare/x.c", "int x;\n");
    struct Case {
        const char* file; // where the failing tag-word runs
        const char* typed;
        const char* message;
    } cases[] = {
        {"/src/main.c", "9lives\r", "[No tag entry for '9lives' found]"}, // no initial class
        {"/src/main.c", "Zeta\r", "[No tag entry for 'Zeta' found]"},     // nothing with that initial
        {"/src/main.c", "\007", "[Aborted]"},                              // the prompt aborted
        {"/bare/x.c", "", "[Sorry, can't find any 'tags']"},               // no tags file there
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        open(src + "/util.c");
        put_point("beta */");
        ASSERT_EQ(tagword(FALSE, 1), TRUE);

        open(root + c.file);
        put_point(";"); // not in a word: the word is asked for
        memterm_keys(c.typed);
        mlerase();
        EXPECT_EQ(tagword(FALSE, 1), FALSE);
        inputgone = 0;
        EXPECT_EQ(ed_message(), c.message);

        EXPECT_EQ(retagword(FALSE, 1), FALSE);
        EXPECT_EQ(file(), root + c.file);
        EXPECT_EQ(ed_message(), c.message);
    }
}

TEST_F(TagsTest, PatternConversion)
{
    struct Case {
        const char* pattern;
        std::string text;
    } cases[] = {
        {"/^int main()$/", "int main()"},
        {"/^no anchor at end/", "no anchor at end"},
        {"?^x$?", "x"},
        {"/^a\\/b \\\\ c\\$/", "a/b \\ c"},
        {"/^$/", ""},
        {"/^", ""},
        {"/^0123456789012345678901234567890123456789012345678901234567890123456789$/",
         "0123456789012345678901234567890123456789012345678901234567890123"},
    };
    for (const Case& c : cases) {
        char buf[128];
        std::strcpy(buf, c.pattern);
        alterpattern(buf);
        EXPECT_EQ(buf, c.text) << c.pattern;
    }
}

TEST_F(TagsTest, EscapedAndOverlongPatterns)
{
    open(src + "/main.c");
    memterm_keys(keys("p ^M"));
    put_point("{");
    EXPECT_EQ(tagword(FALSE, 1), TRUE);
    EXPECT_EQ(here(), "char *|p = \"a/b\";");
    EXPECT_EQ(backtagword(FALSE, 1), TRUE);

    // Only the first 64 characters of the pattern count.
    put_point("{");
    memterm_keys(keys("banner ^M"));
    EXPECT_EQ(tagword(FALSE, 1), TRUE);
    EXPECT_EQ(here(), "static const char |banner[] = \"0123456789012345678901234567890123456789\"; /* tail in file */");
}

TEST_F(TagsTest, DefinitionMissingFromFile)
{
    open(src + "/util.c");
    put_point("{}");
    memterm_keys(keys("gone ^M"));
    EXPECT_EQ(tagword(FALSE, 1), FALSE);
    EXPECT_EQ(ed_message(), "[Failed to tag 'gone']");
    EXPECT_EQ(file(), src + "/util.c");
    EXPECT_EQ(here(), "void mainloop(void) |{}");

    open(src + "/main.c");
    put_point("{ return");
    memterm_keys(keys("gone ^M"));
    EXPECT_EQ(tagword(FALSE, 1), FALSE);
    EXPECT_EQ(ed_message(), "[Failed to tag 'gone']");
    EXPECT_EQ(here(), "|{ return 0; }");
}

TEST_F(TagsTest, OneTagsFilePerDirectory)
{
    std::string other = root + "/other";
    fs::create_directory(other);
    spit(other + "/b.c", "int only_here;\n");
    spit(other + "/tags", "only_here\tb.c\t/^int only_here;$/\n");
    fs::create_directory(root + "/bare");
    spit(root + "/bare/x.c", "main\n");

    auto count = [] {
        int n = 0;
        for (TagsFile* t = tag_head; t; t = t->next)
            ++n;
        return n;
    };
    for (int round = 0; round < 2; ++round) {
        open(src + "/util.c");
        put_point("beta */");
        EXPECT_EQ(tagword(FALSE, 1), TRUE);
        EXPECT_EQ(file(), src + "/util.c");
        open(other + "/b.c");
        put_point("only_here");
        EXPECT_EQ(tagword(FALSE, 1), TRUE);
        EXPECT_EQ(here(), "int |only_here;");
        // The other directory's names are not found here.
        memterm_keys(keys("main ^M"));
        curwp->point_off = 3; // the blank
        EXPECT_EQ(tagword(FALSE, 1), FALSE);
        EXPECT_EQ(ed_message(), "[No tag entry for 'main' found]");
    }
    EXPECT_EQ(count(), 2);

    open(root + "/bare/x.c");
    EXPECT_EQ(tagword(FALSE, 1), FALSE);
    EXPECT_EQ(ed_message(), "[Sorry, can't find any 'tags']");
    EXPECT_EQ(count(), 2);
}

TEST_F(TagsTest, CurrentDirectoryTags)
{
    fs::current_path(src);
    open("util.c");
    put_point("main and");
    EXPECT_EQ(tagword(FALSE, 1), TRUE);
    EXPECT_EQ(file(), "main.c");
    ASSERT_NE(tag_current, nullptr);
    EXPECT_STREQ(tag_current->dir, "./");
    EXPECT_EQ(backtagword(FALSE, 1), TRUE);
    EXPECT_EQ(file(), "util.c");
}

TEST_F(TagsTest, LongAndMalformedLines)
{
    std::string dir = root + "/odd";
    fs::create_directory(dir);
    std::string fline = "int name_with_long_pattern; /* " + std::string(50, 'c') + " */";
    spit(dir + "/f.c", "int target;\n" + fline + "\n");
    std::string huge(3000, 'a');
    spit(dir + "/tags",
         huge + "\tf.c\t/^x$/\n" +                                    // a name longer than any buffer
         "bad\tonlyafile\n"                                            // no pattern
         "longfile\t" + std::string(400, 'f') + "\t/^int target;$/\n" + // no file name fits
         "name_with_long_pattern\tf.c\t/^" + fline + std::string(2000, 'x') + "$/\n" +
         "short\tf.c\t/\n" // too short to hold a pattern
         "target\tf.c\t/^int target;$/\n");

    open(dir + "/f.c");
    struct Case {
        const char* word;
        int status;
        std::string message; // when the word is not found
        std::string line;    // where the point lands when it is
    } cases[] = {
        {"bad", FALSE, "[Bad 'tags' entry for 'bad']", ""},
        {"longfile", FALSE, "[Bad 'tags' entry for 'longfile']", ""},
        {"short", FALSE, "[Bad 'tags' entry for 'short']", ""},
        {"target", TRUE, "", "int |target;"},
        {"name_with_long_pattern", TRUE, "", "int |" + fline.substr(4)},
        {"aaaa", FALSE, "[No tag entry for 'aaaa' found]", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        curwp->point_line = curbp->header->next;
        curwp->point_off = 3;
        memterm_keys(std::string(c.word) + "\r");
        EXPECT_EQ(tagword(FALSE, 1), c.status);
        if (c.status == TRUE) {
            EXPECT_EQ(here(), c.line);
        } else {
            EXPECT_EQ(ed_message(), c.message);
        }
    }
}

TEST_F(TagsTest, NoMemoryForTheRecord)
{
    open(src + "/util.c");
    put_point("main and");
    alloc_fail(0, -1);
    EXPECT_EQ(tagword(FALSE, 1), FALSE);
    alloc_fail_off();
    EXPECT_EQ(ed_message(), "[Sorry, can't find any 'tags']");
    EXPECT_EQ(tag_head, nullptr);
    EXPECT_EQ(tagword(FALSE, 1), TRUE);
    EXPECT_EQ(here(), "int |main()");
}

TEST_F(TagsTest, NothingToContinueOrReturnTo)
{
    EXPECT_EQ(retagword(FALSE, 1), FALSE);
    EXPECT_EQ(backtagword(FALSE, 1), TRUE);

    restflag = TRUE;
    for (auto fn : {tagword, retagword, backtagword}) {
        memterm.keys.clear();
        mlerase();
        EXPECT_EQ(fn(FALSE, 1), FALSE);
        EXPECT_EQ(ed_message(), "[That command is RESTRICTED]");
    }
    EXPECT_EQ(tag_head, nullptr);
}

} // namespace

namespace {

// A tags file that is no regular file is refused at once: a FIFO would
// block the open, a device could be endless.
TEST_F(TagsTest, OnlyARegularFileIsATagsFile)
{
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        {"an endless device", [](const std::string& p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); }},
        {"a directory", [](const std::string& p) { fs::create_directory(p); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string d = root + "/odd" + std::to_string(n);
        std::string a = d + "/a" + std::to_string(n++) + ".c";
        fs::create_directory(d);
        spit(a, "int main;\n");
        c.make(d + "/tags");
        open(a);
        put_point("main");
        EXPECT_EQ(tagword(FALSE, 1), FALSE);
        EXPECT_EQ(ed_message(), "%Not a regular file: " + d + "/tags");
        EXPECT_EQ(file(), a);
    }
}

// The abort key stops the indexing of a long tags file; the next lookup
// indexes it whole.
TEST_F(TagsTest, IndexingStopsAtTheAbortKey)
{
    std::string d = root + "/big";
    fs::create_directory(d);
    std::string many;
    for (int i = 0; i < 20000; ++i)
        many += "aaa" + std::to_string(i) + "\ta.c\t/^x$/\n";
    spit(d + "/tags", many + "zeta\ta.c\t/^int zeta;$/\n");
    spit(d + "/a.c", "int zeta;\n");
    open(d + "/a.c");
    put_point("zeta");
    intr_period_ms = 0;
    int looks = 0;
    memterm.busy_abort = [&] { return ++looks == 3; };
    EXPECT_EQ(tagword(FALSE, 1), ABORT);
    EXPECT_EQ(ed_message(), "[Aborted]");
    EXPECT_EQ(looks, 3);
    intr_reset();
    EXPECT_EQ(tagword(FALSE, 1), TRUE);
    EXPECT_EQ(here(), "int |zeta;");
    memterm.busy_abort = nullptr;
    intr_period_ms = 5;
}

// A regular file can still be endless in effect: one line of many
// megabytes (as a broken tool leaves one) is read under the abort key
// too, both when indexing and when looking a word up.
TEST_F(TagsTest, OneEndlessLineStopsAtTheAbortKey)
{
    std::string d = root + "/endless";
    fs::create_directory(d);
    spit(d + "/a.c", "int zeta;\n");
    spit(d + "/tags", std::string(16 << 20, 'z') + "\n");
    open(d + "/a.c");
    put_point("zeta");
    intr_period_ms = 0;
    int looks = 0;
    memterm.busy_abort = [&] { return ++looks == 3; };
    ASSERT_EQ(lookup(), TRUE);
    EXPECT_EQ(fix_index(), ABORT);
    EXPECT_EQ(ed_message(), "[Aborted]");
    EXPECT_EQ(looks, 3);
    // Indexed whole without the abort key, the line is read once more
    // by the lookup, which stops at the abort key as well.
    intr_reset();
    ASSERT_EQ(fix_index(), TRUE);
    looks = 0;
    intr_reset();
    EXPECT_EQ(tagword(FALSE, 1), ABORT);
    EXPECT_EQ(ed_message(), "[Aborted]");
    EXPECT_EQ(looks, 3);
    memterm.busy_abort = nullptr;
    intr_period_ms = 5;
}

} // namespace
