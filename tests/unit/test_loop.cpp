/*
 * Feeds keys to the command loop through an in-memory terminal and checks the text, messages,
 * screen and exit state that result. The first group covers numeric arguments, typing modes,
 * keyboard macros, pastes and leaving the editor; small commands bound to keys or hooks record how
 * they were called in file-level variables, which tests reset before reading. The second group
 * hands whole command lines to dcline, with real files in a scratch directory that also serves as
 * HOME. Many settings are globals, so rounds within a test set them anew or restart the editor.
 */
#include "harness.h"
#include "keys.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "command/bind.h"
#include "command/describe.h"
#include "display/input.h"
#include "command/loop.h"
#include "display/keyseq.h"
#include "display/memterm.h"
#include "display/mlwrite.h"
#include "macro/cmdline.h"
#include "edit/word.h"
#include "macro/vars.h"
#include "search/search.h"
#include "text/alloc.h"
#include "text/buffer.h"

namespace {

// What probe saw last. These outlive a test, so a test that reads them sets them back first.
int calls, seen_f, seen_n;
int probe(int f, int n)
{
    ++calls;
    seen_f = f;
    seen_n = n;
    return TRUE;
}

std::vector<std::string> replies;
// Prompts and notes the outcome: the text of an accepted reply, or the status in angle brackets,
// such as "<0>" for status 0, so that a refused prompt cannot pass for an empty answer.
int ask(int, int)
{
    char buf[NSTRING];
    int s = mlreply("Name: ", buf, sizeof buf);
    replies.push_back(s == TRUE ? buf : "<" + std::to_string(s) + ">");
    return s;
}

int hook_calls;
// An exit hook that calls the exit off: clearing GFL_EXIT is what keeps the editor running, not
// the returned status. Its partner let_go returns the same TRUE but leaves the flag set.
int keep_running(int, int)
{
    ++hook_calls;
    gflags &= ~GFL_EXIT;
    return TRUE;
}
int let_go(int, int)
{
    ++hook_calls;
    return TRUE;
}

constexpr int ctl(char c) { return KEY_CTRL | c; }

} // namespace

using LoopTest = EditorTest;

TEST_F(LoopTest, TypedTextIsInsertedAndShown)
{
    ed_keys("hello");
    EXPECT_EQ(ed_show(), "hello|");
    EXPECT_SCREEN({"hello"});
}

// ^U means 4 and a further ^U multiplies by 4, so "^U 5 ^U" gives 20. A lone minus counts as -1
// after ^U but as 0 after the meta key. In the last case fifteen ^U reach 4^15, the sixteenth
// would overflow and gives 1, and two more lead to 16.
TEST_F(LoopTest, NumericArguments)
{
    addbind(ctl('T'), BIND_COMMAND, (void*)probe);
    // With the minus key bound to a command, the cases can tell a minus that is part of an
    // argument from one that runs as a key.
    addbind('-', BIND_COMMAND, (void*)probe);
    addbind(KEY_META | 'F', BIND_COMMAND, (void*)probe);
    addbind(KEY_CTLX | 'F', BIND_COMMAND, (void*)probe);

    struct Case {
        std::string keys;
        int f, n;
    } cases[] = {
        {"^T", FALSE, 1},
        {"^U ^T", TRUE, 4},
        {"^U ^U ^T", TRUE, 16},
        {"^U 12 ^T", TRUE, 12},
        {"^U - ^T", TRUE, -1},
        {"^U -5 ^T", TRUE, -5},
        {"^U 5-", TRUE, 5}, // the "-" after a digit is the command key
        {"^U 5 ^U ^T", TRUE, 20},
        {"^U 0 ^T", TRUE, 0},
        {"M-5 ^T", TRUE, 5},
        {"M-- ^T", TRUE, 0},
        {"M-- 5 ^T", TRUE, -5},
        {"M-1 2 ^T", TRUE, 12},
        {"^U 3 M-f", TRUE, 3}, // prefix keeps the argument; f upper-cased
        {"^U 3 ^Xf", TRUE, 3},
        {[] { std::string k; for (int i = 0; i < 18; ++i) k += "^U "; return k + "^T"; }(), TRUE, 16}, // 4^16 overflows: back to 1, then 4, 16
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        calls = 0;
        // Values no case expects, so a command that never ran cannot look like a match.
        seen_f = seen_n = -99;
        ed_keys(keys(c.keys));
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(seen_f, c.f);
        EXPECT_EQ(seen_n, c.n);
    }
    // None of the digits and minus signs may have ended up in the text.
    EXPECT_EQ(ed_show(), "|");
}

// The keys run out while the argument is still open, so the message line shows the state so far.
// After ^U a lone minus already shows its value -1; after the meta key no number appears until a
// digit is typed.
TEST_F(LoopTest, ArgumentIsEchoedWhileTyped)
{
    struct Case {
        const char* keys;
        const char* shown;
    } cases[] = {
        {"^U", "Arg: 4"},
        {"^U ^U", "Arg: 16"},
        {"^U -", "Arg: -1"},
        {"^U -5", "Arg: -5"},
        {"M--", "Arg:"},
        {"M-- 7", "Arg: -7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ed_keys(keys(c.keys));
        EXPECT_EQ(ed_message(), c.shown);
        // Without this the open argument would carry over into the keys of the next case.
        ed_keys(keys("^G")); // abandon the argument
    }
}

// A count of 0 succeeds and inserts nothing, while a negative one is refused. Both leave the text
// alone.
TEST_F(LoopTest, SelfInsertCount)
{
    ed_load("ab|");
    struct Case {
        int n, status;
    } cases[] = {{0, TRUE}, {-1, FALSE}, {-5, FALSE}};
    for (const Case& c : cases) {
        EXPECT_EQ(execute('x', TRUE, c.n), c.status) << c.n;
        EXPECT_EQ(ed_show(), "ab|");
    }
    ed_keys(keys("^U 3x"));
    EXPECT_EQ(ed_show(), "abxxx|");
}

// Called directly, execute reports the unbound key by its FALSE status and one bell; the second
// half sends the same key through the loop and looks at the message and the untouched text.
TEST_F(LoopTest, UnboundControlKeyRingsAndSaysSo)
{
    long beeps = memterm.beeps;
    EXPECT_EQ(execute(KEY_CTLX | ctl('Q'), FALSE, 1), FALSE);
    EXPECT_EQ(memterm.beeps, beeps + 1);
    ed_keys(keys("^X^Q"));
    EXPECT_EQ(ed_message(), "[Key not bound]");
    EXPECT_EQ(ed_show(), "|");
}

// The two modes differ at a tab. At column 0 a tab reaches to column 8, so overwriting puts the
// letter in front of it; after seven letters it fills a single column and is replaced. Replace
// mode swaps the tab for the letter whatever its width.
TEST_F(LoopTest, OverwriteAndReplace)
{
    struct Case {
        unsigned mode;
        const char* before;
        const char* keys;
        const char* after;
    } cases[] = {
        {MDOVER, "ab|cd", "x", "abx|d"},
        {MDOVER, "ab|cd", "^U 5x", "abxxxxx|"}, // two replaced, three inserted
        {MDOVER, "abc|", "x", "abcx|"},
        {MDOVER, "ab|c\nd", "^U 3x", "abxxx|\nd"}, // stops at the line end
        {MDOVER, "|\tz", "x", "x|\tz"},                // the tab is kept ...
        {MDOVER, "abcdefg|\tz", "x", "abcdefgx|z"},    // ... unless it is one column wide
        {MDREP, "|\tz", "x", "x|z"},
        {MDREP, "a|bc", "^U 4y", "ayyyy|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        // Assigned rather than or-ed in, so the mode of the case before is gone.
        curbp->modes = c.mode;
        ed_load(c.before);
        ed_keys(keys(c.keys));
        EXPECT_EQ(ed_show(), c.after);
    }
}

// The hook must run for a blank typed beyond column 5: after "abcdef" the point is at column 6,
// after "abcde" at 5, which is not beyond. A count of 0 still runs it, while a negative count,
// another key, a buffer without wrap mode or one in view mode does not.
TEST_F(LoopTest, BlankPastTheFillColumnRunsTheWrapHook)
{
    fillcol = 5;
    // Puts the counting command in place of the wrap command, so the test sees whether the hook
    // ran and the text is not rewrapped.
    wraphook = KeyBinding{0, BIND_COMMAND, (void*)probe};
    struct Case {
        unsigned mode;
        const char* before;
        const char* keys;
        int runs;
    } cases[] = {
        {MDWRAP, "abcdef|", "space", 1},
        {MDWRAP, "abcde|", "space", 0}, // at the column, not beyond it
        {MDWRAP, "abcdef|", "x", 0},
        {MDWRAP, "abcdef|", "^U 0 space", 1},
        {MDWRAP, "abcdef|", "^U -1 space", 0},
        {0, "abcdef|", "space", 0},
        {MDWRAP | MDVIEW, "abcdef|", "space", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        curbp->modes = c.mode;
        ed_load(c.before);
        calls = 0;
        ed_keys(keys(c.keys));
        EXPECT_EQ(calls, c.runs);
    }
}

// In C mode a pound typed after nothing but blanks pulls itself to the start of the line by
// removing them. With overwriting on, "#" first replaces the "a" of "  ab" and then the two blanks
// go, leaving "#b".
TEST_F(LoopTest, CModeTreatsTypedPound)
{
    struct Case {
        unsigned mode;
        const char* before;
        const char* keys;
        const char* after;
    } cases[] = {
        {MDCMOD, "    |", "#", "#|"},
        {MDCMOD, "    |", "^U 3#", "###|"},
        {0, "    |", "#", "    #|"},
        {MDCMOD | MDOVER, "  |ab", "#", "#|b"}, // overwrite, then the pound rule
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        curbp->modes = c.mode;
        ed_load(c.before);
        ed_keys(keys(c.keys));
        EXPECT_EQ(ed_show(), c.after);
    }
}

// The keys act while they are recorded, so "abc" stands there once before the three replays add
// theirs. The "z" comes after them and shows that the loop has gone back to reading the terminal.
TEST_F(LoopTest, KeyboardMacroRecordsAndReplays)
{
    ed_keys(keys("^X( abc ^X)"));
    EXPECT_EQ(ed_message(), "[End macro]");
    ed_keys(keys("^U 3 ^Xe z"));
    EXPECT_EQ(ed_show(), "abcabcabcabcz|");
    EXPECT_EQ(kbdmode, KBD_STOP);
    EXPECT_SCREEN({"abcabcabcabcz"});
}

// The reply's keys are recorded with the command, so the replayed prompt takes "hi" and the return
// from the macro. If it read the terminal instead, the second answer would be missing or the later
// "z" would be swallowed.
TEST_F(LoopTest, KeyboardMacroReplaysPromptAnswers)
{
    addbind(ctl('T'), BIND_COMMAND, (void*)ask);
    replies.clear();
    ed_keys(keys("^X( ^T hi ^M ^X) ^Xe"));
    EXPECT_EQ(replies, (std::vector<std::string>{"hi", "hi"}));
    EXPECT_TRUE(memterm.keys.empty());
    ed_keys("z");
    EXPECT_EQ(ed_show(), "z|");
}

// Starting a recording twice is refused but leaves the first one running, whereas ^G ends it.
// Ending a recording that was never started is an error too.
TEST_F(LoopTest, KeyboardMacroErrors)
{
    ed_keys(keys("^X)"));
    EXPECT_EQ(ed_message(), "%Macro not active");
    ed_keys(keys("^X( ^X("));
    EXPECT_EQ(ed_message(), "%Macro already active");
    EXPECT_EQ(kbdmode, KBD_RECORD);
    ed_keys(keys("a ^G"));
    EXPECT_EQ(kbdmode, KBD_STOP);
    EXPECT_EQ(ed_message(), "[Aborted]");
    ed_load("");
    ed_keys(keys("^U 0 ^Xe")); // count 0 replays nothing
    EXPECT_EQ(kbdmode, KBD_STOP);
    EXPECT_EQ(ed_show(), "|");
}

// More keys than the recording can hold: it stops by itself with a single bell, having kept NKBDM
// - 1 keys. Those kept stay usable, as the replay into the emptied buffer shows.
TEST_F(LoopTest, FullKeyboardMacroStopsWithBell)
{
    ed_keys(keys("^X("));
    long beeps = memterm.beeps;
    ed_keys(std::string(4100, 'a'));
    EXPECT_EQ(kbdmode, KBD_STOP);
    EXPECT_EQ(memterm.beeps, beeps + 1);
    EXPECT_EQ(kbdend - kbdm, NKBDM - 1);
    ed_load("");
    ed_keys(keys("^Xe"));
    EXPECT_EQ(ed_show(), std::string(NKBDM - 1, 'a') + "|");
}

// A paste is part of the recording with its own text: a replay, counted
// too, inserts exactly what was pasted, as literally as the paste did.
TEST_F(LoopTest, KeyboardMacroReplaysAPasteAsItWasPasted)
{
    // C mode changes what some typed keys do, so it would show if a replay typed the pasted text
    // instead of inserting it.
    ed_keys(keys("^Xm cmode ^M"));
    const std::string pasted = "if (a) {\r\n\tb;\n}\n";
    paste_text = pasted;
    // memterm_keys and memterm_code just queue input; the ed_keys call further down runs the loop
    // over all of it. The paste therefore sits between the recorded "x" and "y", and paste_text
    // has to be set before that call.
    memterm_keys(keys("^X( x"));
    memterm_code(KEY_PASTE);
    ed_keys(keys("y ^X)"));
    const std::string once = "xif (a) {\n\tb;\n}\ny";
    EXPECT_EQ(ed_show(), once + "|");
    paste_text = "a later paste"; // must not change what the macro holds
    ed_keys(keys("^U 2 ^Xe"));
    EXPECT_EQ(ed_show(), once + once + once + "|");
    // Replaying puts the recorded text back into paste_text, over the later paste stored there.
    EXPECT_EQ(paste_text, pasted);

    // Into a reply while recording: its first line, again on replay.
    ed_load("");
    // A reply is one line, so "cd" is dropped and the "!" follows "ab" directly. The text inserted
    // once while recording and once on replay gives "ab!ab!", without a trace of the "zz" set in
    // between.
    paste_text = "ab\r\ncd";
    memterm_keys(keys("^X( M-x insert-string ^M"));
    memterm_code(KEY_PASTE);
    ed_keys(keys("! ^[ ^X)")); // this prompt ends with the meta key
    paste_text = "zz";
    ed_keys(keys("^Xe"));
    EXPECT_EQ(ed_show(), "ab!ab!|");
}

// A paste needs two places in the recording; without them the recording
// stops with the bell, as for a key, and the paste still goes in.
TEST_F(LoopTest, PasteIntoAFullRecordingEndsIt)
{
    ed_keys(keys("^X("));
    long beeps = memterm.beeps;
    // A recording takes NKBDM - 1 keys, so this leaves one free place, one too few for the paste.
    memterm_keys(std::string(NKBDM - 2, 'a'));
    paste_text = "P";
    memterm_code(KEY_PASTE);
    ed_keys("b");
    EXPECT_EQ(kbdmode, KBD_STOP);
    EXPECT_EQ(memterm.beeps, beeps + 1);
    EXPECT_EQ(ed_show(), std::string(NKBDM - 2, 'a') + "Pb|");
    ed_load("");
    // The replay holds neither the paste nor the "b" after it: a recording ends before an entry
    // that does not fit.
    ed_keys(keys("^Xe"));
    EXPECT_EQ(ed_show(), std::string(NKBDM - 2, 'a') + "|");
}

TEST_F(LoopTest, ExitWithoutChanges)
{
    ed_keys(keys("^X^C abc"));
    EXPECT_TRUE(eexitflag);
    EXPECT_EQ(eexitval, 0);
    EXPECT_EQ(memterm.keys.size(), 3u); // nothing runs after the exit
}

// The "x" leaves the buffer changed, which would normally bring up the question. A numeric
// argument skips it and becomes the exit value.
TEST_F(LoopTest, ExitWithArgumentNeverAsks)
{
    ed_keys("x");
    ed_keys(keys("^U 3 ^X^C"));
    EXPECT_TRUE(eexitflag);
    EXPECT_EQ(eexitval, 3);
}

// The first round lets the keys run out at the question to look at its text. Later rounds send
// ^X^C again with an answer: "n" and a meta-y stay in the editor, and a plain "y" leaves with
// value 0.
TEST_F(LoopTest, ExitAsksAboutChangedBuffers)
{
    ed_keys(keys("x ^X^C"));
    EXPECT_EQ(ed_prompt(), "Modified buffers exist. Leave anyway [y/n]?");
    EXPECT_FALSE(eexitflag);
    ed_keys(keys("^X^C n"));
    EXPECT_FALSE(eexitflag);
    EXPECT_EQ(ed_message(), "");
    ed_keys(keys("^X^C M-y")); // ESC y is no "yes"
    EXPECT_FALSE(eexitflag);
    ed_keys(keys("^X^C y"));
    EXPECT_TRUE(eexitflag);
    EXPECT_EQ(eexitval, 0);
}

// A changed buffer counts even when it is hidden, provided it has a file name: without one there
// is no file its changes could be saved to, and the exit goes through unasked.
TEST_F(LoopTest, ExitCountsHiddenChangedFileBuffers)
{
    struct Case {
        const char* file;
        bool asks;
    } cases[] = {{"kept.txt", true}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ed_start();
        Buffer* bp = bfind("hidden", TRUE, BUF_INVISIBLE);
        ASSERT_NE(bp, nullptr);
        bytecopy(bp->file_name, c.file, NFILEN - 1);
        bp->flags |= BUF_CHANGED;
        ed_keys(keys("^X^C"));
        EXPECT_EQ(!eexitflag, c.asks);
    }
}

// The hook runs before the exit takes effect. When it calls the exit off, the rest of the queued
// keys are typed as text; when it lets the exit pass, the argument 7 still arrives as the exit
// value.
TEST_F(LoopTest, ExitHookMayCancelTheExit)
{
    hook_calls = 0;
    exithook = KeyBinding{0, BIND_COMMAND, (void*)keep_running};
    ed_keys(keys("^X^C ab"));
    EXPECT_EQ(hook_calls, 1);
    EXPECT_FALSE(eexitflag);
    EXPECT_EQ(ed_show(), "ab|");

    exithook = KeyBinding{0, BIND_COMMAND, (void*)let_go};
    ed_keys(keys("^U 7 ^X^C"));
    EXPECT_EQ(hook_calls, 2);
    EXPECT_TRUE(eexitflag);
    EXPECT_EQ(eexitval, 7);
}

// While the flag is set, the next key is used up as an acknowledgement and clears it; the key
// after that works as usual.
TEST_F(LoopTest, MacroErrorPausesBeforeNextKey)
{
    exec_error = TRUE;
    ed_keys(" x");
    EXPECT_FALSE(exec_error);
    EXPECT_EQ(ed_show(), "x|"); // the blank only dismissed the pause
}

// Both helpers show a message, ring the bell and return FALSE, so a command can refuse by
// returning their result.
TEST_F(LoopTest, ReadOnlyAndRestrictedReports)
{
    long beeps = memterm.beeps;
    EXPECT_EQ(rdonly(), FALSE);
    EXPECT_EQ(ed_message(), "[Key illegal in VIEW mode]");
    EXPECT_EQ(resterr(), FALSE);
    EXPECT_EQ(ed_message(), "[That command is RESTRICTED]");
    EXPECT_EQ(memterm.beeps, beeps + 2);
}

// Start-up from a command line, with real files in a scratch directory.
class CommandLineTest : public EditorTest {
protected:
    std::string dir;
    void SetUp() override
    {
        EditorTest::SetUp();
        // A writable array, not a string literal, because mkdtemp replaces the X's in place.
        char tmpl[] = "/tmp/quelt-cmdline-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // Start-up looks for the user's startup file: keep the real one out.
        const char* home = std::getenv("HOME");
        // Remembers whether HOME was set at all, because putting back an empty value would differ
        // from leaving it unset.
        had_home = home != nullptr;
        saved_home = home ? home : "";
        // Start-up finds its default file through HOME, so tests place a .queltrc in the scratch
        // directory to have it run.
        setenv("HOME", dir.c_str(), 1);
        write("one.txt", "first\nsecond line\nthird\n");
        write("two.txt", "other\n");
        mkdir((dir + "/sub").c_str(), 0700);
        write("sub/one.txt", "same name\n");
    }
    // Stops the editor first, then restores the environment and removes the scratch directory, so
    // nothing is deleted while the editor still runs.
    void TearDown() override
    {
        EditorTest::TearDown();
        if (had_home)
            setenv("HOME", saved_home.c_str(), 1);
        else
            unsetenv("HOME");
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    bool had_home = false;
    std::string saved_home;
    // Creates or empties a file below the scratch directory. A name such as "sub/one.txt" needs
    // its directory made beforehand. A failed assertion leaves just this helper, not the test that
    // called it.
    void write(const std::string& name, const std::string& text)
    {
        FILE* fp = std::fopen((dir + "/" + name).c_str(), "w");
        ASSERT_NE(fp, nullptr);
        std::fputs(text.c_str(), fp);
        std::fclose(fp);
    }
    int run(std::vector<std::string> args)
    {
        // The program name goes in before pointers are taken, since inserting moves the strings.
        // The pointers lead into this call's own copy of the arguments and are good until it
        // returns.
        args.insert(args.begin(), "quelt");
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        return dcline((int)argv.size(), argv.data());
    }
    std::string path(const char* name) { return dir + "/" + name; }
};

// The first file named is shown and read; the others wait as inactive buffers with an empty line
// list. Two files with the same last name part get different buffer names, the second with a 0
// appended.
TEST_F(CommandLineTest, FilesBecomeBuffersReadWhenShown)
{
    // -v puts the files after it into view mode until -c ends that, so one.txt is read-only and
    // two.txt is not.
    ASSERT_EQ(run({"-v", path("one.txt"), "-c", path("two.txt"), path("sub/one.txt")}), TRUE);
    EXPECT_STREQ(curbp->name, "one.txt");
    EXPECT_TRUE(curbp->active);
    EXPECT_TRUE(curbp->modes & MDVIEW);
    EXPECT_EQ(ed_show(), "|first\nsecond line\nthird");
    EXPECT_EQ(bfind(mainbuf, FALSE, 0), nullptr);
    EXPECT_NE(ed_message(), ""); // the read report survives the first redraw

    Buffer* two = bfind("two.txt", FALSE, 0);
    ASSERT_NE(two, nullptr);
    EXPECT_FALSE(two->active);
    EXPECT_FALSE(two->modes & MDVIEW);
    EXPECT_EQ(std::string(two->file_name), path("two.txt"));
    EXPECT_EQ(two->header->next, two->header); // not read yet

    Buffer* again = bfind("one.txt0", FALSE, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(std::string(again->file_name), path("sub/one.txt"));
}

// The stored name keeps its first NFILEN - 1 bytes, leaving one for the closing null. The long
// name comes second, so its missing file is not read here.
TEST_F(CommandLineTest, LongFileNameIsCut)
{
    std::string name = "/nowhere/" + std::string(400, 'n');
    ASSERT_EQ(run({path("one.txt"), name}), TRUE);
    Buffer* bp = nullptr;
    // Looks the buffer up by the start of its file name, whose nine bytes "/nowhere/" survive the
    // cut.
    for (Buffer* b = bheadp; b; b = b->next)
        if (b->file_name[0] == '/' && std::strncmp(b->file_name, "/nowhere/", 9) == 0)
            bp = b;
    ASSERT_NE(bp, nullptr);
    EXPECT_EQ(std::string(bp->file_name), name.substr(0, NFILEN - 1));
}

// A directory named on the command line becomes no buffer: the editor
// starts on the next file, else on "main", and says why.
TEST_F(CommandLineTest, DirectoryBecomesNoBuffer)
{
    struct Case {
        std::vector<std::string> args;
        const char* front; // the buffer in front afterwards
    } cases[] = {
        {{path("sub")}, "main"},
        {{path("sub") + "/"}, "main"},
        {{path("sub"), path("two.txt")}, "two.txt"},
        {{path("two.txt"), path("sub")}, "two.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        ed_stop();
        ed_start();
        ASSERT_EQ(run(c.args), TRUE);
        EXPECT_STREQ(curbp->name, c.front);
        EXPECT_EQ(curwp->buffer, curbp);
        // Picks the argument that is the directory, since the message must name that one wherever
        // it stands on the command line.
        std::string named = c.args[0].find("sub") != std::string::npos ? c.args[0] : c.args[1];
        EXPECT_EQ(ed_message(), "%Not a regular file: " + named);
        for (Buffer* bp = bheadp; bp; bp = bp->next) {
            EXPECT_EQ(std::string(bp->file_name).find("sub"), std::string::npos) << bp->name;
            EXPECT_NE(bp->name[0], 0) << "a buffer without a name";
        }
        ed_keys("typed");
        // The point starts at the top of the buffer, so typed text comes first whether the buffer
        // was empty or holds a file.
        EXPECT_EQ(ed_show().substr(0, 6), "typed|") << "the editor goes on";
    }
}

TEST_F(CommandLineTest, GoToLineAndPosition)
{
    struct Case {
        std::vector<std::string> opts;
        const char* shown;
        const char* message;
    } cases[] = {
        {{"-g2"}, "first\n|second line\nthird", ""},
        {{"+3"}, "first\nsecond line\n|third", ""},
        {{"-G2", "-p4"}, "first\nsec|ond line\nthird", ""},
        {{"-g0"}, nullptr, "[Bogus goto argument]"},
        {{"-g2", "-sline"}, nullptr, "[Can not search and goto at the same time!]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opts[0]);
        ed_start();
        std::vector<std::string> args = c.opts;
        args.push_back(path("one.txt"));
        ASSERT_EQ(run(args), TRUE);
        if (c.shown) {
            EXPECT_EQ(ed_show(), c.shown);
        }
        if (*c.message) {
            EXPECT_EQ(ed_message(), c.message);
        }
    }
}

TEST_F(CommandLineTest, RestrictedAndNoFiles)
{
    ASSERT_EQ(run({"-r", "-x"}), TRUE); // unknown letters are ignored
    EXPECT_TRUE(restflag);
    EXPECT_STREQ(curbp->name, mainbuf);
}

// In restricted mode the startup files named at start-up run, but nothing
// reads, writes or lists a file other than the buffers' own, runs a
// program or tells about the environment.
TEST_F(CommandLineTest, RestrictedModeKeepsToTheBuffersOwnFiles)
{
    write("start.cmd", "set %ran yes\n");
    ASSERT_EQ(run({"-r", "@" + path("start.cmd"), path("one.txt")}), TRUE);
    EXPECT_STREQ(gtusr("ran"), "yes");
    ASSERT_STREQ(curbp->name, "one.txt");
    // A copy to compare with later, because the first refused command tries to give the buffer
    // another file name.
    const std::string own = curbp->file_name;
    const std::string refused[] = {
        "set $cfname " + path("elsewhere.txt"), "execute-file " + path("start.cmd"), "source start",
        "show-files /etc/", "find-file " + path("two.txt"), "insert-file " + path("two.txt"),
        "write-file " + path("copy.txt"), "shell-command true", "filter-buffer cat", "i-shell",
    };
    for (const std::string& cline : refused) {
        memterm.beeps = 0;
        EXPECT_EQ(docmd(cline.c_str()), FALSE) << cline;
        EXPECT_EQ(std::string(lastmesg), "[That command is RESTRICTED]") << cline;
    }
    EXPECT_EQ(std::string(curbp->file_name), own);
    // The functions refuse in their own way: the command around them still succeeds, but the value
    // it inserts is "ERROR".
    for (const char* fn : {"&find .queltrc", "&exist /etc/passwd", "&env HOME"}) {
        ed_load("");
        EXPECT_EQ(docmd((std::string("insert-string ") + fn).c_str()), TRUE) << fn;
        EXPECT_EQ(ed_show(), "ERROR|") << fn;
    }
    // Its own file is still saved.
    ed_load("kept");
    curbp->flags |= BUF_CHANGED;
    EXPECT_EQ(docmd("save-file"), TRUE);
    FILE* fp = std::fopen(own.c_str(), "r");
    ASSERT_NE(fp, nullptr);
    char line[16] = "";
    EXPECT_NE(std::fgets(line, sizeof line, fp), nullptr);
    std::fclose(fp);
    EXPECT_STREQ(line, "kept\n");
}

// A startup file may delete or edit the buffers of the command line
// before the first is shown: the editor starts on what is left.
TEST_F(CommandLineTest, StartupFilesMayDeleteOrEditCommandLineBuffers)
{
    write(".queltrc", "delete-buffer one.txt\n");
    // HOME is the scratch directory, so this .queltrc runs. With the first file's buffer gone the
    // editor shows "main", not the next file, though two.txt keeps its buffer.
    ASSERT_EQ(run({path("one.txt"), path("two.txt")}), TRUE);
    EXPECT_EQ(bfind("one.txt", FALSE, 0), nullptr);
    EXPECT_STREQ(curbp->name, mainbuf);
    EXPECT_NE(bfind("two.txt", FALSE, 0), nullptr);

    ed_start();
    write("del.cmd", "delete-buffer two.txt\n");
    write(".queltrc", "");
    ASSERT_EQ(run({path("two.txt"), "@" + path("del.cmd"), path("one.txt")}), TRUE);
    EXPECT_EQ(bfind("two.txt", FALSE, 0), nullptr);
    EXPECT_STREQ(curbp->name, mainbuf);

    // A read hook that edits runs on the buffer being read, in its window.
    ed_start();
    write(".queltrc", "set $readhook insert-space\n");
    ASSERT_EQ(run({path("two.txt")}), TRUE);
    EXPECT_STREQ(curbp->name, "two.txt");
    EXPECT_EQ(curwp->buffer, curbp);
    EXPECT_EQ(ed_show(), "| \nother") << "what the hook typed, then the file";
    EXPECT_EQ(bfind(mainbuf, FALSE, 0), nullptr) << "main gave way to the file";
}

// The first file gets the edit, and the quick exit must write it out before leaving. It may visit
// other buffers to save them but has to end on the one that was shown.
TEST_F(CommandLineTest, QuickExitSavesChangedBuffersFirst)
{
    ASSERT_EQ(run({path("two.txt"), path("one.txt")}), TRUE);
    ed_keys("new ");
    Buffer* shown = curbp;
    ed_keys(keys("^U 3 M-z"));
    EXPECT_TRUE(eexitflag);
    EXPECT_EQ(eexitval, 3);
    EXPECT_EQ(curbp, shown);
    FILE* fp = std::fopen(path("two.txt").c_str(), "r");
    ASSERT_NE(fp, nullptr);
    char line[64] = "";
    std::fgets(line, sizeof line, fp);
    std::fclose(fp);
    EXPECT_STREQ(line, "new other\n");
}

// A changed buffer without a file name cannot be saved. That must call the exit off and bring the
// user back to the buffer that was in front, with the reason on the message line.
TEST_F(CommandLineTest, QuickExitStopsAtAFailedSave)
{
    ASSERT_EQ(run({path("two.txt")}), TRUE);
    Buffer* shown = curbp;
    Buffer* nofile = bfind("scratch", TRUE, 0);
    ASSERT_NE(nofile, nullptr);
    nofile->flags |= BUF_CHANGED;
    ed_keys(keys("M-z"));
    EXPECT_FALSE(eexitflag);
    EXPECT_EQ(curbp, shown);
    EXPECT_EQ(ed_message(), "No file name");
}

// gacount runs down by one for each key and starts again from gasave. After "ab" one key is left
// and the file is still untouched; "c" brings the save, clears the changed flag and sets the count
// back to 3.
TEST_F(CommandLineTest, AutoSaveAfterSoManyKeys)
{
    ASSERT_EQ(run({path("two.txt")}), TRUE);
    curbp->modes |= MDASAVE;
    gacount = gasave = 3;
    auto text = [&] {
        FILE* fp = std::fopen(path("two.txt").c_str(), "r");
        char line[64] = "";
        if (fp) {
            std::fgets(line, sizeof line, fp);
            std::fclose(fp);
        }
        return std::string(line);
    };
    ed_keys("ab");
    EXPECT_EQ(text(), "other\n");
    ed_keys("c");
    EXPECT_EQ(text(), "abcother\n");
    EXPECT_FALSE(curbp->flags & BUF_CHANGED);
    EXPECT_EQ(gacount, 3);
}

// Like -v, the key works from its place on the command line onwards: the file named before it
// stays plain, the one after it gets crypt mode and a key.
TEST_F(CommandLineTest, KeyAppliesToLaterFiles)
{
    ASSERT_EQ(run({path("one.txt"), "-ksecret", path("two.txt")}), TRUE);
    Buffer* before = bfind("one.txt", FALSE, 0);
    Buffer* after = bfind("two.txt", FALSE, 0);
    ASSERT_TRUE(before && after);
    EXPECT_FALSE(before->modes & MDCRYPT);
    EXPECT_TRUE(after->modes & MDCRYPT);
    EXPECT_NE(after->key[0], 0);
}

// Refuses memory from the first allocation on, then from the second, and so on, until start-up
// gets through. This visits one failure point after another; the limit of 1000 keeps the loop from
// running on if start-up never succeeds. It does without the fixture because it starts the editor
// itself.
TEST(StartUpTest, RefusedMemoryEndsStartUpWithStatusOne)
{
    for (long skip = 0;; ++skip) {
        ASSERT_LT(skip, 1000);
        memterm_install(24, 80);
        alloc_fail(skip, -1);
        int status = quelt_init();
        alloc_fail_off();
        int val = eexitval;
        // Runs after failed and successful starts alike, so what a half-finished start has set up
        // is cleared before the next round.
        clean();
        if (status == TRUE)
            break;
        EXPECT_EQ(val, 1) << "allocation " << skip;
    }
}

TEST_F(CommandLineTest, StartupFileModesReachOnlyTheFirstFile)
{
    write("modes.cmd", "add-global-mode wrap\n");
    // The name is given without its ending, and start-up finds modes.cmd.
    ASSERT_EQ(run({path("one.txt"), path("two.txt"), "@" + path("modes")}), TRUE);
    unsigned global = gmode;
    // Reset before the assertions, because a failed ASSERT_NE leaves the test at once and a later
    // reset would be skipped.
    gmode = 0;
    EXPECT_TRUE(global & MDWRAP);
    EXPECT_TRUE(curbp->modes & MDWRAP); // the shown first file
    Buffer* two = bfind("two.txt", FALSE, 0);
    ASSERT_NE(two, nullptr);
    EXPECT_FALSE(two->modes & MDWRAP); // made before the startup file ran
}

// Wrap can come just from .queltrc and overwrite just from other.cmd, so the resulting modes tell
// which file ran. Naming a startup file with "@" keeps the default one from running, even when the
// named file does not exist.
TEST_F(CommandLineTest, DefaultStartupFileRunsUnlessOneDid)
{
    const char* home = std::getenv("HOME");
    std::string saved = home ? home : "";
    setenv("HOME", dir.c_str(), 1);
    write(".queltrc", "add-global-mode wrap\n");
    write("other.cmd", "add-global-mode over\n");

    struct Case {
        std::vector<std::string> args;
        unsigned modes;
    } cases[] = {
        {{path("one.txt")}, MDWRAP},
        {{"@" + path("other.cmd"), path("one.txt")}, MDOVER},
        {{"@" + path("missing.cmd"), path("one.txt")}, 0}, // nothing to run counts as run
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        ed_start();
        ASSERT_EQ(run(c.args), TRUE);
        EXPECT_EQ(gmode & (MDWRAP | MDOVER), c.modes);
        EXPECT_EQ(curbp->modes & (MDWRAP | MDOVER), c.modes);
        gmode = 0;
    }
    if (home)
        setenv("HOME", saved.c_str(), 1);
    else
        unsetenv("HOME");
}

// After -i and a name the next argument is the value, blanks included. If the name is unknown, no
// value is taken and the following argument is treated as usual, here as a file to open.
TEST_F(CommandLineTest, VariablesFromTheCommandLine)
{
    ASSERT_EQ(run({"-i%greeting", "hello there", "-i$nosuchvar", path("two.txt")}), TRUE);
    EXPECT_STREQ(gtusr("greeting"), "hello there");
    // the argument after an unknown name is an ordinary one: here a file
    EXPECT_STREQ(curbp->name, "two.txt");

    ed_start();
    ASSERT_EQ(run({"-i$nosuchvar"}), TRUE);
    EXPECT_EQ(ed_message(), "%No such variable as '$nosuchvar'");
}

// A match leaves the point behind the found text; without one it stays at the start of the file.
// Either way the pattern is kept for later searches, compared here with the option less its "-s".
TEST_F(CommandLineTest, SearchFromTheCommandLine)
{
    struct Case {
        const char* opt;
        const char* shown;
    } cases[] = {
        {"-sline", "first\nsecond line|\nthird"},
        {"-snowhere", "|first\nsecond line\nthird"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opt);
        ed_start();
        ASSERT_EQ(run({c.opt, path("one.txt")}), TRUE);
        EXPECT_EQ(ed_show(), c.shown);
        EXPECT_STREQ(pat, c.opt + 2);
    }
}
