// User and environment variables and the variable commands.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "command/bind.h"
#include "display/input.h"
#include "display/display.h"
#include "display/memterm.h"
#include "display/mlwrite.h"
#include "display/term.h"
#include "edit/motion.h"
#include "edit/word.h"
#include "harness.h"
#include "keys.h"
#include "macro/cmdline.h"
#include "macro/eval.h"
#include "macro/exec.h"
#include "macro/vars.h"
#include "search/search.h"
#include "text/buffer.h"
#include "text/line.h"

namespace {

using VarsTest = EditorTest;

// Finds or creates the named buffer and makes the given strings its whole text. A name in
// brackets, such as "[own]", lets the tests run the buffer as a command by its bare name, "own";
// other buffers are handed to dobuf().
Buffer* macro_buffer(const char* name, const std::vector<std::string>& lines)
{
    Buffer* bp = bfind(name, TRUE, 0);
    EXPECT_NE(bp, nullptr);
    // An earlier run may have left lines under this name. Without the clear, addline() would put
    // the new macro after them.
    bclear(bp);
    for (const std::string& l : lines)
        EXPECT_EQ(addline(bp, l.c_str()), TRUE);
    return bp;
}

// Returns a copy of the buffer's text, one string for each line, without line ends.
std::vector<std::string> buffer_lines(Buffer* bp)
{
    std::vector<std::string> v;
    // The lines form a ring through the header, which holds no text of its own. The walk ends on
    // coming back to it, so an empty buffer gives an empty vector. Each length comes from
    // lp->used, not from a terminating null.
    for (Line* lp = bp->header->next; lp != bp->header; lp = lp->next)
        v.emplace_back(lp->text, lp->used);
    return v;
}

// Runs first: other tests change the editor's settings, which outlive a test.
TEST_F(VarsTest, EnvironmentVariablesStartFromTheEditorState)
{
    const std::pair<const char*, const char*> initial[] = {
        {"fillcol", "72"}, {"wraphook", "wrap-word"}, {"progname", "Pellinorax"}, {"version", "4.00"},
        {"rval", "0"},     {"debug", "FALSE"},        {"status", "TRUE"},        {"ram", "0"},
        {"sterm", "^["},   {"hardtab", "8"},          {"deskcolor", "BLACK"},    {"flicker", "TRUE"},
    };
    for (auto& [var, value] : initial)
        EXPECT_STREQ(gtenv(var), value) << var;
    // Adding or removing a table entry changes this count, so the number has to be updated
    // together with the table.
    EXPECT_EQ(nevars, 96); // $utf8, $recover, $altscreen and $esctime joined the table
}

TEST_F(VarsTest, UserVariablesSetAndRead)
{
    ed_load("");
    EXPECT_EQ(docmd("set %x 5"), TRUE);
    EXPECT_EQ(docmd("insert-string %x"), TRUE);
    EXPECT_EQ(ed_show(), "5|");
    // &add is evaluated before the assignment: %x is 5, so %y becomes 6.
    EXPECT_EQ(docmd("set %y &add %x 1"), TRUE);
    EXPECT_STREQ(gtusr("y"), "6");
    // A name that was never set reads as the text "ERROR", not as a null pointer.
    EXPECT_STREQ(gtusr("never"), "ERROR");

    // Names are cut to 16 characters, and compared exactly.
    EXPECT_EQ(docmd("set %abcdefghijklmnopqrst 1"), TRUE);
    // The 20 letters given above were stored as the first 16, a to p.
    EXPECT_STREQ(gtusr("abcdefghijklmnop"), "1");
    // The lookup cuts its argument too: these 19 characters shrink to the same 16 and find the
    // same variable.
    EXPECT_STREQ(gtusr("abcdefghijklmnopXYZ"), "1");
    // Only the lower-case %x was set, so a match that ignored case would wrongly find it here.
    EXPECT_STREQ(gtusr("X"), "ERROR");

    // Indirection: the name is the value of the next argument.
    EXPECT_EQ(docmd("set %p \"%target\""), TRUE);
    // The quotes above kept "%target" as plain text in %p. &ind reads that text and uses it as the
    // name, so the 9 goes to %target and %p is unchanged.
    EXPECT_EQ(docmd("set &ind %p 9"), TRUE);
    EXPECT_STREQ(gtusr("target"), "9");

    // Storing "ERROR" keeps the value but fails the command.
    EXPECT_EQ(docmd("set %e ERROR"), FALSE);
    // gtusr() gives "ERROR" both for a missing variable and for one holding that text, so it can't
    // show that %e exists. findvar() can: it reports TK_VAR.
    VarDesc vd;
    findvar("%e", &vd, NVSIZE + 1, 0);
    EXPECT_EQ(vd.kind, TK_VAR);

    EXPECT_EQ(docmd("set bogus 1"), FALSE);
    EXPECT_EQ(std::string(lastmesg), "%No such variable as 'bogus'");
}

TEST_F(VarsTest, SetFromKeysWithACount)
{
    ed_keys(keys("^U 7 ^Xa %n ^M")); // ^U 7 ^XA: only the name is asked
    EXPECT_STREQ(gtusr("n"), "7");
    // Without a count there are two prompts, the name and then the value, each ended by ^M.
    ed_keys(keys("^Xa %m ^M hello ^M"));
    EXPECT_STREQ(gtusr("m"), "hello");
    ed_keys(keys("^Xg %m ^M")); // ^XG
    EXPECT_EQ(ed_message(), "%m = hello");
    // An indirection needs a command line to take the name from.
    ed_keys(keys("^Xa &ind ^M"));
    EXPECT_EQ(ed_message(), "%No such variable as '&ind'");
    // %p holds the text "%m", so the indirect set below changes %m from hello to bye.
    EXPECT_EQ(docmd("set %p \"%m\""), TRUE);
    EXPECT_EQ(docmd("set &ind %p bye"), TRUE);
    EXPECT_STREQ(gtusr("m"), "bye");
}

TEST_F(VarsTest, GlobalTableHolds512Variables)
{
    // All 512 names have to fit, so the table must be empty when the test starts; a variable left
    // by another test would take a slot and make a late one fail.
    for (int i = 0; i < 512; ++i) {
        std::string cline = "set %v" + std::to_string(i) + " " + std::to_string(i);
        ASSERT_EQ(docmd(cline.c_str()), TRUE) << cline;
    }
    // v0 to v511 fill the 512 slots, so this is the first name that finds no room. It fails with
    // the same message as a badly formed name.
    EXPECT_EQ(docmd("set %v512 1"), FALSE);
    EXPECT_EQ(std::string(lastmesg), "%No such variable as '%v512'");
    EXPECT_STREQ(gtusr("v511"), "511");
    // Setting a known name needs no free slot, so a full table doesn't prevent it.
    EXPECT_EQ(docmd("set %v3 x"), TRUE) << "existing variables can still be set";
}

TEST_F(VarsTest, LocalsHideAndCallersShare)
{
    ed_load("");
    EXPECT_EQ(docmd("set %x global"), TRUE);
    // This macro has its own %x, so its set must leave the %x of whoever runs it alone.
    macro_buffer("[own]", {"local %x", "set %x mine", "insert-string %x"});
    // With no local of its own, this macro reads the %x of the nearest run around it, or the
    // global one.
    macro_buffer("[peek]", {"insert-string %x"});
    // The expected text follows these lines: peek inserts the caller's "caller", own inserts its
    // "mine", then come "/" and the caller's own %x, still "caller". Together that is
    // "callermine/caller".
    Buffer* caller =
        macro_buffer("caller", {"local %x", "set %x caller", "peek", "own", "insert-string /", "insert-string %x"});

    EXPECT_EQ(docmd("own"), TRUE);
    EXPECT_EQ(docmd("peek"), TRUE);
    // Run outside any macro, own inserts "mine" and peek falls through to the global value.
    EXPECT_EQ(ed_show(), "mineglobal|");
    EXPECT_STREQ(gtusr("x"), "global");

    ed_load("");
    EXPECT_EQ(dobuf(caller), TRUE) << lastmesg;
    EXPECT_EQ(ed_show(), "callermine/caller|");
    EXPECT_STREQ(gtusr("x"), "global");
    // uv_head is the innermost table. It must be the global one again once the runs have ended, or
    // later lookups would start in the table of a finished macro.
    EXPECT_EQ(uv_head, uv_global);

    // Outside any run the global table is the innermost.
    EXPECT_EQ(docmd("local %z"), TRUE);
    // A declaration alone creates the variable with an empty value, which differs from the "ERROR"
    // of an unknown name.
    EXPECT_STREQ(gtusr("z"), "");
    EXPECT_EQ(docmd("global %g"), TRUE);
    EXPECT_STREQ(gtusr("g"), "");
    // A local table has a slot per "local" line: one line declaring two
    // names runs out of room.
    Buffer* full = macro_buffer("full", {"set %nm \"%one\"", "*again", "local &ind %nm",
                                         "!if &sequal %nm \"%two\"", "!return", "!endif",
                                         "set %nm \"%two\"", "!goto again"});
    EXPECT_EQ(dobuf(full), FALSE);
    EXPECT_EQ(std::string(lastmesg), "\n%%Macro Failed in < full> at line 3");
    // %nm was never declared local, so it outlives the run. Its value also proves that the failure
    // came on the second pass.
    EXPECT_STREQ(gtusr("nm"), "%two") << "set creates globals";
}

// One step of the range test: cline is run and must return status, after which gtenv(var) must
// give value.
struct EnvCase {
    const char* cline;
    const char* var;
    const char* value;
    // This is the result of the set command, not a sign that the value was taken: out-of-range and
    // read-only settings still return TRUE. Only the unknown $nosuch expects FALSE.
    int status;
};

TEST_F(VarsTest, EnvironmentVariablesCheckTheirRanges)
{
    // The rows run in order and build on each other: "$hardtab -1" is ignored, so it reads back
    // the 4 of the row before. Bad values are treated differently by variable: $hjump 500 is
    // limited to 79, $searchpnt 3 falls back to 0, and $seed -7 loses its sign. $wchars comes back
    // in character order, so "ba_" reads "_ab".
    const EnvCase cases[] = {
        {"set $fillcol 60", "fillcol", "60", TRUE},
        {"set $hardtab 4", "hardtab", "4", TRUE},
        {"set $hardtab -1", "hardtab", "4", TRUE},
        {"set $hilight 12", "hilight", "12", TRUE},
        {"set $hilight 17", "hilight", "255", TRUE},
        {"set $hjump 0", "hjump", "1", TRUE},
        {"set $hjump 500", "hjump", "79", TRUE},
        {"set $searchpnt 2", "searchpnt", "2", TRUE},
        {"set $searchpnt 3", "searchpnt", "0", TRUE},
        {"set $seed -7", "seed", "7", TRUE},
        {"set $mmove 9", "mmove", "2", TRUE},
        {"set $mmove -1", "mmove", "0", TRUE},
        {"set $fcol -5", "fcol", "0", TRUE},
        {"set $version 5", "version", "4.00", TRUE},
        {"set $language x", "language", "english", TRUE},
        {"set $popflag FALSE", "popflag", "FALSE", TRUE},
        {"set $discmd 0", "discmd", "FALSE", TRUE},
        {"set $discmd TRUE", "discmd", "TRUE", TRUE},
        {"set $wchars ba_", "wchars", "_ab", TRUE},
        {"set $wchars \"\"", "wchars", "", TRUE},
        {"set $rval abc", "rval", "abc", TRUE},
        {"set $isterm ^C", "isterm", "^C", TRUE},
        {"set $cbufname other", "cbufname", "other", TRUE},
        {"set $cbflags 255", "cbflags", "3", TRUE},
        {"set $wraphook \"\"", "wraphook", "", TRUE},
        {"set $cmdhook no-such-command", "cmdhook", "nop", TRUE},
        {"set $cmdhook forward-character", "cmdhook", "forward-character", TRUE},
        {"set $search abc", "search", "abc", TRUE},
        {"set $replace xyz", "replace", "xyz", TRUE},
        {"set $lterm ~r", "lterm", "\r", TRUE},
        {"set $lterm \"\"", "lterm", "", TRUE},
        {"set $gmode 4", "gmode", "4", TRUE},
        {"set $gmode 0", "gmode", "0", TRUE},
        {"set $nosuch 1", "nosuch", "ERROR", FALSE},
        {"set $xpos 2147483647", "xpos", "1048576", TRUE},
        {"set $ypos -2147483648", "ypos", "-1048576", TRUE},
        {"set $ypos 40", "ypos", "40", TRUE},
        {"set $acount -2147483648", "acount", "0", TRUE},
        {"set $asave -1", "asave", "0", TRUE},
    };
    for (const EnvCase& c : cases) {
        EXPECT_EQ(docmd(c.cline), c.status) << c.cline;
        EXPECT_STREQ(gtenv(c.var), c.value) << c.cline;
    }
    // Names of environment variables are matched with case, so the upper-case form is unknown.
    EXPECT_STREQ(gtenv("FILLCOL"), "ERROR");
    // $search and $replace write to the editor's own pattern strings, not to a separate copy.
    EXPECT_STREQ(pat, "abc");
    EXPECT_STREQ(rpat, "xyz");
    EXPECT_EQ(docmd("set $time x"), TRUE);
    EXPECT_EQ(cmdhook.kind, BIND_COMMAND);
}

TEST_F(VarsTest, WrapHookCanBeSwitchedOff)
{
    ed_load("");
    EXPECT_EQ(docmd("set $fillcol 10"), TRUE);
    EXPECT_EQ(docmd("add-mode wrap"), TRUE);
    // "aaaa bbbb " ends at column 10 and "cccc" runs past it. The space typed after it triggers
    // the wrap, which moves "cccc" to a new line in place of the blank before it.
    ed_keys("aaaa bbbb cccc ");
    EXPECT_EQ(ed_show(), "aaaa bbbb\ncccc |");
    ed_load("");
    EXPECT_EQ(docmd("set $wraphook \"\""), TRUE);
    // An empty name is a valid hook of its own kind, and with it the same typing stays on one
    // line.
    EXPECT_EQ(wraphook.kind, BIND_EMPTY);
    ed_keys("aaaa bbbb cccc ");
    EXPECT_EQ(ed_show(), "aaaa bbbb cccc |");
}

TEST_F(VarsTest, PointVariablesMoveAndEdit)
{
    ed_load("one\nt|wo\nthree\nfour\nfive");
    // $curline counts from 1 but $curcol from 0: the point is on the second line, after one
    // character.
    EXPECT_STREQ(gtenv("curline"), "2");
    EXPECT_STREQ(gtenv("curcol"), "1");
    EXPECT_STREQ(gtenv("curchar"), "119"); // w
    EXPECT_STREQ(gtenv("line"), "two");
    EXPECT_STREQ(gtenv("lwidth"), "3");

    // 87 is 'W'. It replaces the character at the point, and the point stays in front of it.
    EXPECT_EQ(docmd("set $curchar 87"), TRUE);
    EXPECT_EQ(ed_show(), "one\nt|Wo\nthree\nfour\nfive");
    EXPECT_EQ(docmd("set $curcol 3"), TRUE);
    // Column 3 is the length of "tWo", so no character is left there and the line end reads as 13,
    // a carriage return.
    EXPECT_STREQ(gtenv("curchar"), "13") << "end of line";
    EXPECT_EQ(docmd("set $line \"new text\""), TRUE);
    EXPECT_STREQ(gtenv("line"), "new text");

    EXPECT_EQ(docmd("set $curline 4"), TRUE);
    EXPECT_STREQ(gtenv("curline"), "4");
    ed_load("a\nb\nc\nd\ne");
    int expect = gotoline(TRUE, 10);
    ed_load("a\nb\nc\nd\ne");
    EXPECT_EQ(docmd("set $curline 10"), expect);

    ed_load("\xe9|");
    ed_keys(keys("^B")); // back onto the byte 0xE9
    // The byte is read as a signed char: 0xE9 is 233, and 233 - 256 = -23.
    EXPECT_STREQ(gtenv("curchar"), "-23");
}

TEST_F(VarsTest, DebugTraceOfSettings)
{
    // Each traced setting waits for a key, so two spaces are queued: one for $debug and one for
    // the first %a.
    memterm_keys("  "); // the setting of $debug is traced already
    EXPECT_EQ(docmd("set $debug TRUE"), TRUE);
    EXPECT_EQ(docmd("set %a 1"), TRUE);
    EXPECT_EQ(std::string(lastmesg), "(((%a <- 1)))");
    memterm_keys(keys("^G"));
    // ^G at the trace aborts the command, where a space lets it go on.
    EXPECT_EQ(docmd("set %a 2"), FALSE);
    EXPECT_EQ(std::string(lastmesg), "[Macro aborted]");
    memterm_keys(" ");
    EXPECT_EQ(docmd("global %q"), TRUE);
    EXPECT_EQ(std::string(lastmesg), "(((Globally declare %q)))");
    // %track is never traced: no key is read for it.
    EXPECT_EQ(docmd("set %track 5"), TRUE);
    EXPECT_STREQ(gtusr("track"), "5");
    // Settings outlive a test, and with tracing left on, the set commands of later tests would
    // wait for keys.
    macbug = FALSE;
}

TEST_F(VarsTest, DisplayAndDescribe)
{
    EXPECT_EQ(docmd("set %x 5"), TRUE);
    EXPECT_EQ(docmd("display %x"), TRUE);
    EXPECT_EQ(std::string(lastmesg), "%x = 5");
    EXPECT_EQ(docmd("display $language"), TRUE);
    EXPECT_EQ(std::string(lastmesg), "$language = english");
    EXPECT_EQ(docmd("display %unset"), FALSE);
    EXPECT_EQ(std::string(lastmesg), "%No such variable as '%unset'");

    // describe-variables runs inside the procedure, while the tables of lst and def are both in
    // use. The arguments 9 and 8 arrive as %a and %b.
    Buffer* def = macro_buffer("def", {"store-procedure lst %a %b", "local %l", "set %l inner",
                                       "describe-variables", "!endm", "lst 9 8"});
    EXPECT_EQ(dobuf(def), TRUE) << lastmesg;
    Buffer* bp = bfind("Variable list", FALSE, 0);
    ASSERT_NE(bp, nullptr);
    EXPECT_TRUE(bp->flags & BUF_INVISIBLE);
    std::vector<std::string> lines = buffer_lines(bp);
    // The loop below indexes lines up to nevars - 1, so a shorter list has to stop the test here.
    ASSERT_GT(lines.size(), (size_t)nevars);
    for (int i = 0; i < nevars; ++i) {
        char head[32] = "$";
        std::strcat(head, envars[i].name);
        // Names are padded to 14 columns, where the value starts: "$abbell" is followed by seven
        // blanks.
        pad(head, 14);
        EXPECT_EQ(lines[i].substr(0, 14), head) << i;
    }
    EXPECT_EQ(lines[0], "$abbell       FALSE");
    // The value is read now instead of being written out, because other tests change $fillcol and
    // the setting lasts.
    EXPECT_EQ(lines[29], std::string("$fillcol      ") + gtenv("fillcol"));
    std::vector<std::string> tail(lines.begin() + nevars, lines.end());
    // The sections run from the innermost table out to the global one. def's section is empty
    // because it declares no locals: %l belongs to lst.
    std::vector<std::string> expect = {"",
                                       "----- Defined in [lst](%a, %b) -----",
                                       "%a            9",
                                       "%b            8",
                                       "%l            inner",
                                       "",
                                       "----- Defined in def -----",
                                       "",
                                       "----- Global User Variables -----",
                                       "%x            5"};
    EXPECT_EQ(tail, expect);
}

TEST_F(VarsTest, TargetKeepsTheGoalColumnOfLineMotion)
{
    // Reading $target right after a line motion remembers that motion, so
    // setting it makes the next line motion use the goal that was set.
    ed_load("abcdef|gh\nabcdefgh\nab\nabcdefgh");
    // The first next-line moves from column 6 to column 6, so %g gets 6. With the goal set to 3,
    // the next motion lands on "ab", too short for it, and the last one reaches column 3. Ending
    // there, not at column 2, shows that the goal survived the short line.
    Buffer* bp = macro_buffer("tgt", {"next-line", "set %g $target", "set $target 3", "next-line",
                                      "next-line"});
    EXPECT_EQ(dobuf(bp), TRUE) << lastmesg;
    EXPECT_STREQ(gtusr("g"), "6");
    EXPECT_STREQ(gtenv("target"), "3");
    EXPECT_EQ(ed_show(), "abcdefgh\nabcdefgh\nab\nabc|defgh");
}

TEST_F(VarsTest, WindowAndScreenVariables)
{
    ed_load("|1\n2\n3\n4\n5\n6\n7\n8\n9\n10");
    EXPECT_STREQ(gtenv("numwind"), "1");
    EXPECT_STREQ(gtenv("curwind"), "1");
    EXPECT_STREQ(gtenv("pagelen"), "24");
    EXPECT_STREQ(gtenv("curwidth"), "80");
    EXPECT_STREQ(gtenv("wline"), std::to_string(curwp->rows).c_str());
    EXPECT_STREQ(gtenv("cwline"), "1");
    EXPECT_STREQ(gtenv("scrname"), "MAIN");

    // $cwline moves the point to a row of the window.
    EXPECT_EQ(docmd("set $cwline 4"), TRUE);
    EXPECT_STREQ(gtenv("curline"), "4");
    EXPECT_STREQ(gtenv("cwline"), "4");

    // Two windows: $curwind picks one, $wline resizes the current one.
    EXPECT_EQ(docmd("split-current-window"), TRUE);
    EXPECT_STREQ(gtenv("numwind"), "2");
    Window* top = wheadp;
    Window* bottom = wheadp->next;
    ASSERT_NE(bottom, nullptr);
    // Windows are numbered from 1 in list order, so 2 is the one after wheadp.
    EXPECT_EQ(docmd("set $curwind 2"), TRUE);
    EXPECT_EQ(curwp, bottom);
    EXPECT_STREQ(gtenv("curwind"), "2");
    EXPECT_EQ(docmd("set $curwind 1"), TRUE);
    EXPECT_EQ(curwp, top);
    // The upper window has just been made current again, so it is the one resized.
    EXPECT_EQ(docmd("set $wline 5"), TRUE);
    EXPECT_EQ(top->rows, 5);
    EXPECT_STREQ(gtenv("wline"), "5");
    EXPECT_EQ(docmd("delete-other-windows"), TRUE);
    EXPECT_STREQ(gtenv("numwind"), "1");

    // $fcol scrolls the window sideways and asks for a full redraw.
    curwp->flags = 0;
    EXPECT_EQ(docmd("set $fcol 3"), TRUE);
    EXPECT_EQ(curwp->first_col, 3);
    // Both bits must be set; a plain truth test of the masked value would pass with only one.
    EXPECT_EQ(curwp->flags & (WIN_HARD | WIN_MODE), WIN_HARD | WIN_MODE);
    EXPECT_EQ(docmd("set $fcol 0"), TRUE);

    // The terminal's size.
    EXPECT_EQ(docmd("set $pagelen 20"), TRUE);
    // $pagelen counts one row more than term.rows, so 20 is stored as 19.
    EXPECT_EQ(term.rows, 19);
    EXPECT_STREQ(gtenv("pagelen"), "20");
    EXPECT_EQ(docmd("set $curwidth 60"), TRUE);
    EXPECT_EQ(term.cols, 60);
    EXPECT_STREQ(gtenv("curwidth"), "60");

    // $scrname brings a screen to the front; an unknown name changes nothing.
    EXPECT_EQ(docmd("find-screen second"), TRUE);
    EXPECT_STREQ(gtenv("scrname"), "second");
    EXPECT_EQ(docmd("set $scrname MAIN"), TRUE);
    EXPECT_STREQ(gtenv("scrname"), "MAIN");
    // The unknown name isn't reported as an error, so only reading $scrname back shows that
    // nothing changed.
    EXPECT_EQ(docmd("set $scrname nowhere"), TRUE);
    EXPECT_STREQ(gtenv("scrname"), "MAIN");
}

TEST_F(VarsTest, SettingsReadBackWhatWasSet)
{
    // Each setting is read back, then the old value is put back: settings
    // outlive a test.
    const std::pair<const char*, const char*> cases[] = {
        {"abcap", "TRUE"},         {"abquick", "TRUE"},     {"abbell", "TRUE"},
        {"acount", "17"},          {"asave", "300"},        {"diagflag", "TRUE"},
        {"disinp", "FALSE"},       {"dispundo", "TRUE"},    {"hscrlbar", "FALSE"},
        {"msflag", "FALSE"},       {"newscreen", "TRUE"},   {"popwait", "FALSE"},
        {"ssave", "FALSE"},        {"sscroll", "TRUE"},     {"vscrlbar", "FALSE"},
        {"yankflag", "TRUE"},      {"gflags", "0"},         {"overlap", "5"},
        {"tpause", "3"},           {"xpos", "12"},          {"ypos", "7"},
        {"lastkey", "65"},         {"fmtlead", ".#"},       {"paralead", "x"},
        {"timeflag", "TRUE"},      {"posflag", "TRUE"},     {"modeflag", "FALSE"},
        {"undoflag", "FALSE"},     {"flicker", "FALSE"},    {"status", "FALSE"},
        {"readhook", "forward-character"},                  {"writehook", "backward-character"},
        {"exbhook", "next-line"},  {"bufhook", "previous-line"},
        {"exithook", "beginning-of-line"},
    };
    for (auto& [var, value] : cases) {
        // The old value is copied into a string because it must still be there after the variable
        // has been changed and read again.
        std::string old = gtenv(var);
        ASSERT_NE(old, "ERROR") << var;
        VarDesc vd;
        // findvar() and svar() are called directly, so values such as ".#" reach the variable as
        // they stand, without being parsed as part of a command line.
        findvar((std::string("$") + var).c_str(), &vd, NSTRING, 0);
        ASSERT_EQ(vd.kind, TK_ENV) << var;
        EXPECT_EQ(svar(&vd, value), TRUE) << var;
        EXPECT_STREQ(gtenv(var), value) << var;
        // Putting the old value back goes through svar() too, so each variable must also accept
        // the text that gtenv() gave for it.
        EXPECT_EQ(svar(&vd, old.c_str()), TRUE) << var;
        EXPECT_EQ(gtenv(var), old) << var;
    }
}

TEST_F(VarsTest, SettingsChangeTheEditor)
{
    ed_load("ab|c\ndef");
    // Buffer fields.
    curwp->flags = 0;
    EXPECT_EQ(docmd("set $cmode 4"), TRUE);
    // $cmode sets the whole mode word of the current buffer, and the window is flagged so that its
    // mode line gets redrawn.
    EXPECT_EQ(curbp->modes, 4u);
    EXPECT_TRUE(curwp->flags & WIN_MODE);
    EXPECT_EQ(docmd("set $cmode 0"), TRUE);
    EXPECT_EQ(docmd("set $cfname /tmp/elsewhere.txt"), TRUE);
    EXPECT_STREQ(curbp->file_name, "/tmp/elsewhere.txt");
    EXPECT_STREQ(gtenv("cfname"), "/tmp/elsewhere.txt");

    // The region, the kill buffer and the last match.
    EXPECT_STREQ(gtenv("region"), "ERROR");
    EXPECT_EQ(docmd("set-mark"), TRUE);
    // The leading 2 is the command's count. The point passes the "c" and then the line end, which
    // counts as one character and appears as "\r" in $region and $kill.
    EXPECT_EQ(docmd("2 forward-character"), TRUE);
    EXPECT_STREQ(gtenv("region"), "c\r");
    EXPECT_EQ(docmd("kill-region"), TRUE);
    EXPECT_STREQ(gtenv("kill"), "c\r");
    // The killed text included the line end, so the two lines are now one.
    EXPECT_EQ(ed_show(), "ab|def");
    EXPECT_EQ(docmd("set $kill x"), TRUE);
    // Writing to $kill returns TRUE but leaves the text as it was.
    EXPECT_STREQ(gtenv("kill"), "c\r") << "read-only";
    EXPECT_EQ(docmd("search-forward e"), TRUE);
    EXPECT_STREQ(gtenv("match"), "e");

    // Switching undo recording on or off drops the records made so far.
    EXPECT_NE(curbp->undo_head, nullptr);
    EXPECT_EQ(docmd("set $undoflag TRUE"), TRUE);
    EXPECT_NE(curbp->undo_head, nullptr) << "no change, nothing dropped";
    // The kill above left undo records, and this real change from on to off discards them.
    EXPECT_EQ(docmd("set $undoflag FALSE"), TRUE);
    EXPECT_EQ(curbp->undo_head, nullptr);
    // Recording is switched on again because the setting would carry over into later tests.
    EXPECT_EQ(docmd("set $undoflag TRUE"), TRUE);

    // Horizontal scrolling starts again from the left edge.
    lbound = 5;
    EXPECT_EQ(docmd("set $hscroll TRUE"), TRUE);
    EXPECT_EQ(lbound, 0);

    // The message line.
    mlwrite("hello");
    EXPECT_STREQ(gtenv("lastmesg"), "hello");

    // Keys waiting.
    EXPECT_STREQ(gtenv("pending"), "FALSE");
    // $pending reports a waiting key without taking it: tgetc() below still gets the "q", and only
    // then does it read FALSE.
    memterm_keys("q");
    EXPECT_STREQ(gtenv("pending"), "TRUE");
    EXPECT_EQ(tgetc(), (int)'q');
    EXPECT_STREQ(gtenv("pending"), "FALSE");

    // The palette keeps 48 characters.
    std::string longpal = "\"" + std::string(60, 'p') + "\"";
    EXPECT_EQ(docmd(("set $palette " + longpal).c_str()), TRUE);
    // Of the 60 characters given, the first 48 are kept, and the command still succeeds.
    EXPECT_EQ(std::string(gtenv("palette")), std::string(48, 'p'));
    EXPECT_EQ(docmd("set $palette \"\""), TRUE);
}

} // namespace
