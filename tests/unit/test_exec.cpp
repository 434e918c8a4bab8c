// Running buffers and files as macros: directives, stored procedures,
// error reports, the file and procedure commands and procedure keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "command/bind.h"
#include "command/loop.h"
#include "display/memterm.h"
#include "display/mlwrite.h"
#include "display/term.h"
#include "edit/motion.h"
#include "edit/region.h"
#include "harness.h"
#include "keys.h"
#include "macro/cmdline.h"
#include "macro/exec.h"
#include "macro/vars.h"
#include "text/alloc.h"
#include "text/buffer.h"
#include "text/line.h"

namespace {

// A buffer holding the given macro lines.
Buffer* macro_buffer(const char* name, const std::vector<std::string>& lines)
{
    Buffer* bp = bfind(name, TRUE, 0);
    EXPECT_NE(bp, nullptr);
    // Table-driven tests use one name for row after row, so the lines of the row before are
    // dropped first.
    bclear(bp);
    for (const std::string& l : lines)
        EXPECT_EQ(addline(bp, l.c_str()), TRUE);
    return bp;
}

std::string buffer_text(Buffer* bp)
{
    std::string s;
    // The lines form a ring through header, which marks both ends and is not a line of the text
    // itself. Each text is taken by its length in used, with no reliance on a closing zero.
    for (Line* lp = bp->header->next; lp != bp->header; lp = lp->next) {
        if (!s.empty())
            s += "\n";
        s += std::string(lp->text, lp->used);
    }
    return s;
}

std::string report(const char* mesg, const char* bname, int line)
{
    return std::string("\n") + mesg + " in < " + bname + "> at line " + std::to_string(line);
}

// A scratch directory holding macro files, removed afterwards.
struct TempDir {
    std::string path;
    TempDir()
    {
        // mkdtemp writes the chosen name over the X's, so it needs an array of its own rather than
        // a literal.
        char tmpl[] = "/tmp/quelt-exec-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string write(const char* name, const std::string& text)
    {
        std::string file = path + "/" + name;
        FILE* fp = std::fopen(file.c_str(), "w");
        std::fputs(text.c_str(), fp);
        std::fclose(fp);
        return file;
    }
};

using ExecTest = EditorTest;

struct DirectiveCase {
    const char* what;
    std::vector<std::string> lines;
    const char* text; // the current buffer afterwards
};

TEST_F(ExecTest, DirectivesSteerTheRun)
{
    // The expected texts can be traced. In the break row %i goes through 1, 2 and 3 with an x
    // each, and !break comes at 4 before the fourth x, so xxxE. In the goto row loop2 begins with
    // loop and stands first, so the run lands there, inserts 2 and returns before it gets to
    // *loop.
    const DirectiveCase cases[] = {
        {"while runs while its condition holds",
         {"set %i 0", "!while &less %i 3", "  insert-string x", "  set %i &add %i 1", "!endwhile"},
         "xxx|"},
        {"break inside an if leaves the loop",
         {"set %i 0", "!while TRUE", "set %i &add %i 1", "!if &equal %i 4", "!break", "!endif",
          "insert-string x", "!endwhile", "insert-string E"},
         "xxxE|"},
        {"nested loops: a break leaves only the inner one",
         {"set %i 0", "!while &less %i 2", "set %i &add %i 1", "!while TRUE", "insert-string i",
          "!break", "!endwhile", "insert-string o", "!endwhile"},
         "ioio|"},
        {"only the else part runs; nested ifs are counted while skipping",
         {"!if FALSE", "insert-string a", "!if TRUE", "insert-string b", "!endif", "insert-string c",
          "!else", "insert-string d", "!endif", "insert-string e"},
         "de|"},
        {"a true if skips its else part",
         {"!if 7", "insert-string t", "!else", "insert-string f", "!endif"},
         "t|"},
        {"a loop in a skipped part is passed over whole",
         {"!if FALSE", "!while TRUE", "!endwhile", "insert-string a", "!endif", "insert-string b"},
         "b|"},
        {"goto compares only the label's own characters",
         {"!goto loop", "insert-string no", "*loop2 comment", "insert-string 2", "!return", "*loop",
          "insert-string 1"},
         "2|"},
        {"goto inside a loop jumps backwards",
         {"set %i 0", "*again", "insert-string g", "set %i &add %i 1", "!if &less %i 3", "!goto again",
          "!endif"},
         "ggg|"},
        {"a forced failing line does not stop the run",
         {"!force no-such-command", "insert-string ok"},
         "ok|"},
        {"comments, empty lines and labels are passed over",
         {"; a comment", "", "   ", "*label", "insert-string z"},
         "z|"},
        {"a directive word only has to begin with the name",
         {"!iffy FALSE", "insert-string a", "!endifs", "insert-string b"},
         "b|"},
        {"return ends the run",
         {"insert-string a", "!return", "insert-string b"},
         "a|"},
        {"an unevaluable condition ends the run with success",
         {"insert-string a", "!if", "insert-string b"},
         "a|"},
    };
    for (const DirectiveCase& c : cases) {
        ed_load("");
        // A run takes its lines from bp without making it current, so the commands act on the
        // buffer that was current before; that must still hold afterwards.
        Buffer* mainbp = curbp;
        Buffer* bp = macro_buffer("m", c.lines);
        EXPECT_EQ(dobuf(bp), TRUE) << c.what << ": " << lastmesg;
        EXPECT_EQ(curbp, mainbp) << c.what;
        EXPECT_EQ(ed_show(), c.text) << c.what;
        // Both counts must be back at 0 however the run left its blocks, by !break, !goto or
        // !return included.
        EXPECT_EQ(execlevel, 0) << c.what;
        EXPECT_EQ(bp->exec_count, 0) << c.what;
    }
}

struct ErrorCase {
    std::vector<std::string> lines;
    const char* mesg;
    int line;
};

TEST_F(ExecTest, FailuresAreReportedAtTheirLine)
{
    const ErrorCase cases[] = {
        {{"insert-string a", "!break"}, "%%!BREAK outside of any !WHILE loop", 2},
        {{"!endwhile"}, "%%!ENDWHILE with no preceding !WHILE", 1},
        {{"!while TRUE", "insert-string a"}, "%%!WHILE with no matching !ENDWHILE", 3},
        {{"insert-string a", "!bogus"}, "%%Unknown Directive", 2},
        {{"!goto nowhere"}, "%%No such label", 1},
        {{"  *lost", "!goto lost"}, "%%No such label", 2},
        {{"insert-string a", "", "no-such-command"}, "%%Macro Failed", 3},
    };
    for (const ErrorCase& c : cases) {
        exec_error = FALSE;
        Buffer* bp = macro_buffer("bad", c.lines);
        EXPECT_EQ(dobuf(bp), FALSE) << c.mesg;
        EXPECT_EQ(std::string(lastmesg), report(c.mesg, "bad", c.line));
        EXPECT_TRUE(exec_error) << c.mesg;
        EXPECT_EQ(bp->exec_count, 0) << c.mesg;
        EXPECT_EQ(uv_head, uv_global) << "a failed run leaves its locals behind: " << c.mesg;
    }
}

TEST_F(ExecTest, FailingLineSetsThePointOfWindowsOnTheBuffer)
{
    Buffer* bp = macro_buffer("bad", {"end-of-line", "no-such-command", "insert-string b"});
    swbuffer(bp); // shown in the current window
    Buffer* mainbp = bfind(mainbuf, FALSE, 0);
    ASSERT_NE(mainbp, nullptr);
    EXPECT_EQ(dobuf(bp), FALSE);
    EXPECT_EQ(curwp->point_line, bp->header->next->next);
    EXPECT_EQ(curwp->point_off, 0);
    EXPECT_TRUE(curwp->flags & WIN_HARD);
    EXPECT_EQ(bp->point_line, curwp->point_line);
}

// Everything written to the terminal while a capture is on.
std::string written;
int (*plain_write)(int);
int capture_write(int c)
{
    written += (char)c;
    return plain_write(c);
}

TEST_F(ExecTest, NestedFailuresReportEachLevelInnermostFirst)
{
    macro_buffer("[inner]", {"insert-string x", "no-such-command"});
    macro_buffer("[middle]", {"inner"});
    Buffer* outer = macro_buffer("outer", {"; top", "middle"});
    exec_error = FALSE;
    ed_load("");
    written.clear();
    plain_write = term.write_char;
    term.write_char = capture_write;
    // Only this call is captured, and the output function is put back before the checks. lastmesg
    // would not do here, as it holds one message and three reports are expected.
    int s = dobuf(outer);
    term.write_char = plain_write;
    EXPECT_EQ(s, FALSE);
    EXPECT_TRUE(exec_error);
    std::size_t at = 0;
    for (const char* level : {"< [inner]> at line 2", "< [middle]> at line 1", "< outer> at line 2"}) {
        // Each search starts where the last match was found, so a report that comes out of order
        // is not found and fails the assertion.
        at = written.find(std::string("%%Macro Failed in ") + level, at);
        ASSERT_NE(at, std::string::npos) << level << " missing or out of order in: " << written;
    }
    EXPECT_EQ(ed_show(), "x|");
    Buffer* inner = bfind("[inner]", FALSE, 0);
    EXPECT_EQ(inner->point_line, inner->header->next->next);
    EXPECT_EQ(inner->exec_count, 0);
}

TEST_F(ExecTest, StoredProcedureRunsWithItsParameters)
{
    ed_load("");
    // Up to !endm the lines are stored, not run: comments and empty lines are left out and leading
    // blanks are cut, as the text of [add2] shows below. The first call inserts 5 and 7. In the
    // second, &add 1 1 is evaluated as one argument, so %a is 2 and %b is x, which makes 572x.
    Buffer* bp = macro_buffer("def", {"store-procedure add2 %a %b ; two values", "insert-string %a",
                                      "; not stored", "", "  *lbl", "!if TRUE", "insert-string %b",
                                      "!endif", "!endm", "add2 5 7", "add2 &add 1 1 x"});
    EXPECT_EQ(dobuf(bp), TRUE) << lastmesg;
    EXPECT_EQ(ed_show(), "572x|");
    Buffer* proc = bfind("[add2]", FALSE, 0);
    ASSERT_NE(proc, nullptr);
    EXPECT_TRUE(proc->flags & BUF_INVISIBLE);
    EXPECT_EQ(buffer_text(proc), "insert-string %a\n*lbl\n!if TRUE\ninsert-string %b\n!endif");
    EXPECT_EQ(proc->param_count, 2);
    ASSERT_NE(proc->params, nullptr);
    EXPECT_STREQ(proc->params->name, "%a");
    ASSERT_NE(proc->params->next, nullptr);
    EXPECT_STREQ(proc->params->next->name, "%b");
    EXPECT_FALSE(mstore);
    EXPECT_EQ(bstore, nullptr);
    // Only the global variable table is left in the list, so %a, known inside the procedure, gives
    // ERROR here.
    EXPECT_EQ(uv_head, uv_global);
    EXPECT_STREQ(gtusr("a"), "ERROR") << "parameters are local to the run";

    // Redefined without parameters, it has none.
    bp = macro_buffer("def", {"store-procedure add2", "insert-string n", "!endm", "add2"});
    EXPECT_EQ(dobuf(bp), TRUE) << lastmesg;
    EXPECT_EQ(proc->param_count, 0);
    EXPECT_EQ(proc->params, nullptr);
    EXPECT_EQ(buffer_text(proc), "insert-string n");

    // Storing is only possible from a running command line.
    EXPECT_EQ(storeproc(FALSE, 1), FALSE);
}

TEST_F(ExecTest, UnendedDefinitionDoesNotOutliveItsBuffer)
{
    // A definition left open stores the lines of later runs; once its
    // procedure buffer is gone, later runs execute their lines again.
    ed_load("");
    Buffer* def = macro_buffer("def", {"store-procedure open"});
    EXPECT_EQ(dobuf(def), TRUE) << lastmesg;
    // Reaching the end of the buffer without !endm is not an error, and storing stays switched on
    // for whatever runs next.
    EXPECT_TRUE(mstore);
    Buffer* later = macro_buffer("later", {"insert-string x"});
    EXPECT_EQ(dobuf(later), TRUE) << lastmesg;
    EXPECT_EQ(ed_show(), "|");
    Buffer* proc = bfind("[open]", FALSE, 0);
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(buffer_text(proc), "insert-string x");

    // Deleting the buffer has to end the storing as well, or bstore would go on pointing to a
    // freed buffer and the next run would add its lines there.
    EXPECT_EQ(zotbuf(proc), TRUE);
    EXPECT_EQ(dobuf(later), TRUE) << lastmesg;
    EXPECT_EQ(ed_show(), "x|");
    EXPECT_FALSE(mstore);
    EXPECT_EQ(bstore, nullptr);
}

TEST_F(ExecTest, RunningProcedureCannotRedefineItself)
{
    ed_load("");
    // The buffer has the very name that store-procedure self stores into, so its first line asks
    // to replace the lines being run. The command must refuse before it clears anything, and no
    // storing may be left switched on.
    Buffer* self = macro_buffer("[self]", {"store-procedure self", "insert-string x", "!endm",
                                           "insert-string y"});
    EXPECT_EQ(docmd("self"), FALSE);
    EXPECT_EQ(ed_show(), "|");
    EXPECT_EQ(buffer_text(self), "store-procedure self\ninsert-string x\n!endm\ninsert-string y");
    EXPECT_EQ(self->exec_count, 0);
    EXPECT_FALSE(mstore);
}

TEST_F(ExecTest, ReturnValueAndCounts)
{
    ed_load("");
    // answer is first called for its value 42 and then given a count of 0, which runs nothing.
    // bare comes last because its !return has no value: rval must then be empty, not the 42 from
    // before.
    Buffer* bp = macro_buffer("def", {"store-procedure answer", "!return 42", "!endm",
                                      "insert-string &call answer", "store-procedure bare", "!return",
                                      "!endm", "0 answer", "bare"});
    EXPECT_EQ(dobuf(bp), TRUE) << lastmesg;
    EXPECT_EQ(ed_show(), "42|");
    EXPECT_STREQ(rval, "");

    macro_buffer("[x]", {"insert-string x"});
    // A count of 0 is a success that runs nothing, for run as for execute-buffer; the other counts
    // repeat the whole procedure.
    struct {
        const char* cline;
        const char* text;
    } cases[] = {
        {"3 execute-procedure x", "xxx|"},
        {"2 run x", "xx|"},
        {"0 run x", "|"},
        {"2 x", "xx|"},
        {"0 execute-buffer [x]", "|"},
    };
    for (auto& c : cases) {
        ed_load("");
        EXPECT_EQ(docmd(c.cline), TRUE) << c.cline;
        EXPECT_EQ(ed_show(), c.text) << c.cline;
    }
    EXPECT_EQ(docmd("run nothing"), FALSE);
    EXPECT_EQ(std::string(lastmesg), "No such procedure");
}

TEST_F(ExecTest, ProceduresRunFromKeys)
{
    ed_load("");
    macro_buffer("[hello]", {"insert-string hi"});
    ed_keys(keys("M-^E hello ^M")); // M-^E
    EXPECT_EQ(ed_show(), "hi|");
    ed_keys(keys("^X^K hello ^M M-1")); // ^X^K hello, then the key M-1
    KeyBinding* kp = getbind(stock("M-1"));
    ASSERT_NE(kp, nullptr);
    EXPECT_EQ(kp->kind, BIND_PROCEDURE);
    ed_keys(keys("M-1"));
    EXPECT_EQ(ed_show(), "hihi|");
    ed_keys(keys("^X^K nobody ^M"));
    EXPECT_EQ(ed_message(), "Macro not defined");
    ed_keys(keys("M-^E nobody ^M"));
    EXPECT_EQ(ed_message(), "No such procedure");
}

TEST_F(ExecTest, FilesRunInATemporaryBuffer)
{
    TempDir dir;
    std::string good = dir.write("good.cmd", "insert-string one\n; comment\ninsert-string two\n");
    std::string bad = dir.write("bad.cmd", "insert-string a\ninsert-string b\nno-such-command\n");
    ed_load("");
    EXPECT_EQ(dofile(good.c_str()), TRUE);
    EXPECT_EQ(ed_show(), "onetwo|");
    EXPECT_EQ(bfind("good.cmd", FALSE, 0), nullptr) << "a successful run removes its buffer";

    EXPECT_EQ(dofile(bad.c_str()), FALSE);
    Buffer* bp = bfind("bad.cmd", FALSE, 0);
    ASSERT_NE(bp, nullptr) << "a failed run keeps its buffer";
    EXPECT_EQ(bp->modes, MDVIEW);
    EXPECT_EQ(bp->point_line, bp->header->next->next->next);
    EXPECT_EQ(getlinenum(bp, bp->point_line), 3);

    // execute-file appends ".cmd" to a name without a dot.
    ed_load("");
    std::string cline = "2 execute-file " + dir.path + "/good";
    EXPECT_EQ(docmd(cline.c_str()), TRUE);
    EXPECT_EQ(ed_show(), "onetwoonetwo|");
    exec_error = FALSE; // else the loop first waits for a key after the failure above
    ed_keys("\x1b\x13" + dir.path + "/none\r"); // M-^S
    EXPECT_EQ(ed_message(), "%No such file as " + dir.path + "/none.cmd");
}

TEST_F(ExecTest, OutOfMemoryLeavesNothingBehind)
{
    Buffer* bp = macro_buffer("m", {"local %i", "set %i 0", "!while &less %i 2", "set %i &add %i 1", "!endwhile"});
    // The first allocations of a run: a loop block, the local table, the
    // copy of the first line.
    const char* first[] = {"%%Out of memory during while scan", "%%Out of memory allocating locals",
                           "%%Out of Memory during macro execution"};
    for (int skip = 0; skip < 3; ++skip) {
        alloc_fail(skip, 1);
        EXPECT_EQ(dobuf(bp), FALSE) << skip;
        alloc_fail_off();
        int line = skip == 0 ? 3 : 1;
        EXPECT_EQ(std::string(lastmesg), report(first[skip], "m", line));
    }
    // Whichever allocation fails later, the run cleans up after itself.
    int status = FALSE;
    // Each round lets one more allocation succeed before the single failure. Once skip passes the
    // number a run needs, nothing fails, dobuf returns TRUE and the loop ends; 200 only bounds it.
    // The ASSERTs stop at the first round that leaves something behind, since that would spoil the
    // rounds after it.
    for (long skip = 3; skip < 200 && status != TRUE; ++skip) {
        alloc_fail(skip, 1);
        status = dobuf(bp);
        alloc_fail_off();
        ASSERT_EQ(bp->exec_count, 0) << skip;
        ASSERT_EQ(uv_head, uv_global) << skip;
        ASSERT_EQ(execlevel, 0) << skip;
    }
    EXPECT_EQ(status, TRUE) << "a run needs fewer than 200 allocations";
}

TEST_F(ExecTest, DebuggerStopsBeforeEachLine)
{
    ed_load("");
    Buffer* bp = macro_buffer("dbg", {"insert-string a", "insert-string b", "insert-string c"});
    macbug = TRUE;
    memterm_keys(keys("space ? ^G")); // run the first line; help, then abort before the second
    EXPECT_EQ(dobuf(bp), FALSE);
    EXPECT_EQ(ed_show(), "a|");
    EXPECT_EQ(std::string(lastmesg), report("[Macro aborted]", "dbg", 2));

    // "s" runs a line with the debugger off and brings it back after it.
    ed_load("");
    // Three keys answer three stops: s for the first line and a space for each of the others.
    // Without the stops coming back, the spaces would stay unread.
    memterm_keys("s  ");
    EXPECT_EQ(dobuf(bp), TRUE);
    EXPECT_EQ(ed_show(), "abc|");
    EXPECT_TRUE(macbug);

    // The meta key turns it off for the rest of the run.
    ed_load("");
    memterm_keys(keys("^["));
    EXPECT_EQ(dobuf(bp), TRUE);
    EXPECT_EQ(ed_show(), "abc|");
    EXPECT_FALSE(macbug);
}

TEST_F(ExecTest, DebuggerEvaluatesAndRunsCommands)
{
    Buffer* bp = macro_buffer("dbg", {"insert-string a", "insert-string b"});
    exec_error = FALSE;

    // "e" shows the value of an expression, then the stop again.
    ed_load("");
    macbug = TRUE;
    written.clear();
    plain_write = term.write_char;
    term.write_char = capture_write;
    // The two spaces at the end run the two lines; the z runs none and is used up before that. The
    // value 3 is shown in brackets and also kept in %track.
    memterm_keys(keys("e&add space 1 space 2 ^M z space space"));
    int s = dobuf(bp);
    term.write_char = plain_write;
    EXPECT_EQ(s, TRUE) << lastmesg;
    EXPECT_EQ(ed_show(), "ab|");
    EXPECT_NE(written.find(" = [3]"), std::string::npos) << written;
    EXPECT_STREQ(gtusr("track"), "3");

    // "c" runs a command line typed at the stop, "x" a named command that
    // asks its own questions; then the stopped line runs.
    ed_load("");
    macbug = TRUE;
    // (insert-string ends its reply with the meta key.)
    memterm_keys(keys("cinsert-string space Q ^M space xinsert-string ^M Z ^[ space"));
    EXPECT_EQ(dobuf(bp), TRUE) << lastmesg;
    // In order: Q from the command line typed at the first stop, a from the first line, Z from the
    // named command at the second stop, b from the second line.
    EXPECT_EQ(ed_show(), "QaZb|");

    // "t" tracks an expression: every later stop shows its value.
    ed_load("");
    macbug = TRUE;
    written.clear();
    term.write_char = capture_write;
    // $curcol is evaluated anew at each stop: 0 before the first line, 1 once a has been inserted.
    memterm_keys(keys("t$curcol ^M space space"));
    s = dobuf(bp);
    term.write_char = plain_write;
    EXPECT_EQ(s, TRUE) << lastmesg;
    EXPECT_NE(written.find("<<<[=0]dbg:insert-string a>>>"), std::string::npos) << written;
    EXPECT_NE(written.find("<<<[=1]dbg:insert-string b>>>"), std::string::npos) << written;
    // macbug is global; left on, it would make later runs stop and wait for keys.
    macbug = FALSE;
}

} // namespace

namespace {

// A macro may edit the very buffer it runs from: the run goes on with the
// line after the one it stands on, whatever became of that line; a line
// that is deleted or hidden before its turn is not run. %log records
// which lines ran.
struct SelfEditCase {
    const char* what;
    std::vector<std::string> lines;
    const char* log;  // the lines that ran
    const char* text; // the running buffer afterwards ("" to leave unchecked)
};

std::string log_line(const char* tag) { return std::string("set %log &cat %log ") + tag; }

TEST_F(ExecTest, RunningBufferCanBeEditedByItsOwnLines)
{
    TempDir dir;
    std::string file = dir.write("other.txt", "set %log &cat %log F\nsecond\n");
    const SelfEditCase cases[] = {
        {"text appended at the end is run in its turn",
         {"end-of-file", "insert-string \"set %log &cat %log t\""},
         "t", "end-of-file\ninsert-string \"set %log &cat %log t\"\nset %log &cat %log t"},
        {"the running line deleted: the run goes on with the next",
         {"goto-line 2", "1 kill-to-end-of-line", log_line("a"), log_line("b")},
         "ab", "goto-line 2\nset %log &cat %log a\nset %log &cat %log b"},
        {"the lines ahead deleted are not run",
         {"goto-line 3", "2 kill-to-end-of-line", log_line("x"), log_line("y"), log_line("z")},
         "z", "goto-line 3\n2 kill-to-end-of-line\nset %log &cat %log z"},
        {"the running line joined onto the one above",
         {"goto-line 2", "delete-previous-character", log_line("c")},
         "c", "goto-line 2delete-previous-character\nset %log &cat %log c"},
        {"the running line grown and split",
         {"goto-line 2", "insert-string \"; note~nset %log &cat %log no ; \"", log_line("r")},
         "r", ""},
        {"the next line joined onto the running one is not run",
         {"goto-line 3", "end-of-line", "delete-next-character", log_line("n"), log_line("m")},
         "m", "goto-line 3\nend-of-line\ndelete-next-characterset %log &cat %log n\nset %log &cat %log m"},
        {"$line replacing the running line",
         {"set $line \"; replaced\"", log_line("1"), log_line("2")},
         "12", "; replaced\nset %log &cat %log 1\nset %log &cat %log 2"},
        {"$line replacing the next line",
         {"next-line", "set $line \"; replaced\"", log_line("1"), log_line("2")},
         "12", ""},
        {"undo takes back appended lines before they run",
         {"end-of-file", "insert-string \"set %log &cat %log t\"", "undo", log_line("u")},
         "u", ""},
        {"trim-region",
         {"beginning-of-file", "set-mark", "end-of-file", "trim-region", log_line("t") + "   "},
         "t", "beginning-of-file\nset-mark\nend-of-file\ntrim-region\nset %log &cat %log t"},
        {"entab-region",
         {"beginning-of-file", "set-mark", "end-of-file", "entab-region", "set %log        &cat %log e"},
         "e", ""},
        {"narrowing that hides the running line below ends the run",
         {"beginning-of-file", "set-mark", "next-line", "narrow-to-region", log_line("h")},
         "", "beginning-of-file"},
        {"narrowing that hides it above goes on with the first line shown",
         {"end-of-file", "set-mark", "previous-line", "previous-line", "narrow-to-region", log_line("a"),
          log_line("b"), log_line("c"), log_line("d")},
         "cd", "set %log &cat %log c\nset %log &cat %log d"},
        {"widening",
         {"end-of-file", "set-mark", "previous-line", "previous-line", "narrow-to-region", log_line("a"),
          log_line("b"), "widen-from-region", log_line("d")},
         "d",
         "end-of-file\nset-mark\nprevious-line\nprevious-line\nnarrow-to-region\nset %log &cat %log a\n"
         "set %log &cat %log b\nwiden-from-region\nset %log &cat %log d"},
        {"a file read into the running buffer ends the run",
         {log_line("1"), "read-file " + file, log_line("3")},
         "1", "set %log &cat %log F\nsecond"},
        {"clearing it (no such file) ends the run",
         {log_line("1"), "!force read-file " + dir.path + "/none", log_line("3")},
         "1", ""},
        {"a loop whose lines move still runs its turns",
         {"set %i 0", "!while &less %i 3", "set %i &add %i 1", log_line("w"), "beginning-of-file",
          "insert-string \"; \"", "open-line", "!endwhile", log_line("e")},
         "wwwe", ""},
    };
    for (const SelfEditCase& c : cases) {
        Buffer* bp = macro_buffer("self", c.lines);
        // The buffer is made current before it runs, so the editing commands in it act on its own
        // lines.
        ASSERT_EQ(swbuffer(bp), TRUE);
        ASSERT_EQ(docmd("set %log \"\""), TRUE);
        EXPECT_EQ(dobuf(bp), TRUE) << c.what << ": " << lastmesg;
        EXPECT_EQ(bp->exec_count, 0) << c.what;
        EXPECT_EQ(std::string(gtusr("log")), c.log) << c.what;
        if (*c.text) {
            EXPECT_EQ(buffer_text(bp), c.text) << c.what;
        }
        if (bp->flags & BUF_NARROWED)
            widen(FALSE, 1);
        bp->flags &= ~BUF_CHANGED;
        ASSERT_EQ(swbuffer(bfind(mainbuf, FALSE, 0)), TRUE);
        exec_error = FALSE;
    }
}

// A loop whose !while is deleted by its own body: the !endwhile left
// alone is reported when it is reached, not followed into freed lines.
TEST_F(ExecTest, LoopDeletedUnderItsRunIsReported)
{
    Buffer* bp = macro_buffer("self", {"set %i 0", "!while TRUE", "set %i &add %i 1", "!if &equal %i 2",
                                       "goto-line 2", "1 kill-to-end-of-line", "!endif", "!endwhile",
                                       "insert-string never"});
    ASSERT_EQ(swbuffer(bp), TRUE);
    EXPECT_EQ(dobuf(bp), FALSE);
    EXPECT_EQ(std::string(lastmesg), report("%%!ENDWHILE with no preceding !WHILE", "self", 7));
    EXPECT_STREQ(gtusr("i"), "2");
    EXPECT_EQ(bp->exec_count, 0);
}

// Only deleting a running buffer stays refused.
TEST_F(ExecTest, RunningBufferCannotBeDeleted)
{
    // Selecting main first makes sure that self is not the current buffer, so the refusal has to
    // come from its running. It fails the run, and the last line is not reached.
    Buffer* bp = macro_buffer("self", {"select-buffer main", "delete-buffer self", "insert-string after"});
    ed_load("");
    EXPECT_EQ(dobuf(bp), FALSE);
    EXPECT_EQ(bfind("self", FALSE, 0), bp);
    EXPECT_EQ(ed_show(), "|");
}

} // namespace

namespace {

// A procedure that runs itself stops at a fixed depth with a message
// instead of exhausting the stack.
TEST_F(ExecTest, SelfRunningProcedureStopsAtAFixedDepth)
{
    // Storing the line again does not run it, so the body may name the procedure being defined.
    // The recursion begins with the last line and has no end of its own.
    Buffer* bp = macro_buffer("def", {"store-procedure again", "again", "!endm", "again"});
    EXPECT_EQ(dobuf(bp), FALSE);
    EXPECT_TRUE(exec_error);
    EXPECT_NE(std::string(lastmesg).find("Macro"), std::string::npos) << lastmesg;
    // The editor goes on: a plain run works afterwards.
    Buffer* ok = macro_buffer("ok", {"insert-string fine"});
    ed_load("");
    // This succeeds only if what the failed run counted up on its way down was taken back on its
    // way out.
    EXPECT_EQ(dobuf(ok), TRUE);
    EXPECT_EQ(ed_show(), "fine|");
}

// Deleting a procedure's buffer clears every hook naming it, as it drops
// its key bindings: no event runs the freed buffer afterwards.
TEST_F(ExecTest, DeletingAProcedureClearsTheHooksNamingIt)
{
    macro_buffer("[p]", {"insert-string h"});
    ed_load("");
    for (const char* hook : {"bufhook", "exbhook", "cmdhook", "readhook", "writehook", "wraphook", "exithook"})
        EXPECT_EQ(docmd((std::string("set $") + hook + " p").c_str()), TRUE) << hook;
    EXPECT_EQ(bufhook.kind, BIND_PROCEDURE);
    // One hook is moved to a command before the deletion, which must clear hooks by what they name
    // and not all alike.
    EXPECT_EQ(docmd("set $cmdhook nop"), TRUE);
    EXPECT_EQ(docmd("macro-to-key p FN1"), TRUE);
    EXPECT_EQ(docmd("delete-buffer [p]"), TRUE);
    for (KeyBinding* hp : {&bufhook, &exbhook, &readhook, &writehook, &wraphook, &exithook})
        EXPECT_EQ(hp->kind, BIND_EMPTY);
    EXPECT_EQ(cmdhook.kind, BIND_COMMAND) << "a hook naming a command stays";
    EXPECT_STREQ(gtenv("bufhook"), "");
    EXPECT_EQ(getbind(stock("FN1")), nullptr);
    // Events that would have run it: switching buffers, a key.
    ed_keys("\x18" "bother\r" "x\x18" "bmain\r");
    // The keys typed are ^X b with the name other, an x, then ^X b with the name main. Had a hook
    // still run the procedure, its h would show in one of the two texts.
    EXPECT_EQ(ed_show(), "|");
    EXPECT_EQ(ed_buffer_text("other"), "x\n");
}

// The ".cmd" tried after a name of any length the prompt takes fits the
// name being built, up to the longest reply.
TEST_F(ExecTest, ExecuteFileAddsCmdToTheLongestNames)
{
    TempDir dir;
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    // The prompt takes a reply of limited length, so the names are given relative to the working
    // directory; a path in front would use up part of it.
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    // With .cmd added these lengths give 126 to 130 characters, on both sides of 128. Each file
    // inserts the length of its own name, so the text shows that the right one ran.
    for (int len : {122, 123, 124, 125, 126}) {
        std::string name(len, 'n');
        dir.write((name + ".cmd").c_str(), "insert-string " + std::to_string(len) + "\n");
        ed_load("");
        ed_keys("\x1b\x13" + name + "\r"); // M-^S
        EXPECT_EQ(ed_show(), std::to_string(len) + "|") << len;
    }
    std::string longest(126, 'm');
    ed_keys("\x1b\x13" + longest + "\r");
    // The message is cut at 127 characters: its fixed opening takes 17, which leaves 110 of the
    // name.
    EXPECT_EQ(std::string(lastmesg), "%No such file as " + longest.substr(0, 127 - 17));
    // The directory is left before dir goes out of scope, as its destructor removes it.
    EXPECT_EQ(chdir(old), 0);
}

} // namespace

namespace {

// A nested run (a procedure called by &call, a procedure with a directive
// line, a buffer run from a line) leaves the calling command line where it
// stopped, however the nested lines were read.
TEST_F(ExecTest, CommandLineContinuesAfterANestedRun)
{
    macro_buffer("[ret]", {"!return 42"});
    macro_buffer("[e]", {"!return mid"});
    // Two levels deep: the !return line here calls e and must still find its own "!" afterwards,
    // which makes the value mid!. The !if and !endif around it are directive lines of the nested
    // run.
    macro_buffer("[deep]", {"!if TRUE", "!return &cat &call e \"!\"", "!endif"});
    macro_buffer("[loop]", {"set %i 0", "!while &less %i 2", "set %i &add %i 1", "!endwhile", "!return %i"});
    // In each row something is still to be read after a &call on the same line. In the first, X
    // follows the call: the nested run reads a line of its own, and reading must then come back to
    // the caller's line or the X is lost. In the !while row 42 is not less than 10, so the loop is
    // skipped.
    struct {
        std::vector<std::string> lines;
        const char* text;
    } cases[] = {
        {{"insert-string &cat &call ret \"X\""}, "42X|"},
        {{"!if &equal &call ret 42", "insert-string yes", "!else", "insert-string no", "!endif"}, "yes|"},
        {{"insert-string &cat \"[\" &cat &call e \"]\""}, "[mid]|"},
        {{"insert-string &cat &call deep &call ret"}, "mid!42|"},
        {{"set %v &cat &call loop &cat \"-\" &call loop", "insert-string %v"}, "2-2|"},
        {{"!while &less &call ret 10", "!endwhile", "insert-string &cat &call ret ."}, "42.|"},
    };
    for (auto& c : cases) {
        ed_load("");
        Buffer* bp = macro_buffer("caller", c.lines);
        EXPECT_EQ(dobuf(bp), TRUE) << c.lines[0] << ": " << lastmesg;
        EXPECT_EQ(ed_show(), c.text) << c.lines[0];
    }
}

// The same from a file run at start-up, as the reproducer was found.
TEST_F(ExecTest, FileCallingAProcedureKeepsItsLine)
{
    TempDir dir;
    std::string file = dir.write("t.cmd", "store-procedure ret\n!return 42\n!endm\ninsert-string &cat &call ret \"X\"\n");
    ed_load("");
    EXPECT_EQ(dofile(file.c_str()), TRUE) << lastmesg;
    EXPECT_EQ(ed_show(), "42X|");
}

} // namespace

namespace {

// Seeded random macros that edit the buffer they run from, with loops
// whose lines move or go away: every run ends, with its counts restored,
// and (under the sanitizer) never touches a freed line.
TEST_F(ExecTest, RandomSelfEditingRunsEnd)
{
    // Commands that may find nothing to act on carry !force, so a refusal does not end the run
    // early. The loop on &call inc raises %i by 1 at each test and stops once it reaches 40.
    // Directives can come out unmatched: a run may fail, but it must end.
    const char* pieces[] = {
        "goto-line 1", "goto-line 3", "goto-line 6", "end-of-file", "beginning-of-file",
        "2 kill-to-end-of-line", "1 kill-to-end-of-line", "kill-to-end-of-line", "delete-previous-character",
        "3 delete-next-character", "insert-string \"; c~n\"", "insert-string \"set %x 1~n\"",
        "insert-string \"!endwhile~n\"", "insert-string \"!while FALSE~n\"", "open-line",
        "set-mark", "!force narrow-to-region", "!force widen-from-region", "!force undo",
        "!force trim-region", "!force entab-region", "set $line \"; line\"", "set $line \"!endwhile\"",
        "!while &less &call inc 40", "!endwhile", "!if &equal &mod %i 2 0", "!endif", "!break",
        "next-line", "previous-line", "2 next-line", "!force kill-region", "!force copy-region",
        "!if &less %i 3", "execute-buffer self", "run inc",
    };
    const int npieces = (int)(sizeof pieces / sizeof pieces[0]);
    macro_buffer("[inc]", {"set %i &add %i 1", "!return %i"});
    // A fixed seed and arithmetic that wraps as unsigned give the same macros each time, so a
    // failing run can be repeated.
    unsigned seed = 12345;
    auto rnd = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return (int)((seed >> 16) % (unsigned)n);
    };
    int ended = 0;
    for (int run = 0; run < 500; ++run) {
        std::vector<std::string> lines;
        int n = 4 + rnd(12);
        for (int i = 0; i < n; ++i)
            lines.push_back(pieces[rnd(npieces)]);
        Buffer* bp = macro_buffer("self", lines);
        bp->flags &= ~BUF_NARROWED;
        ASSERT_EQ(swbuffer(bp), TRUE);
        docmd("set %i 0");
        // Either result is accepted; what counts is that the run comes back with its counts and
        // variable tables restored.
        int s = dobuf(bp);
        EXPECT_EQ(bp->exec_count, 0);
        EXPECT_EQ(uv_head, uv_global);
        if (s == TRUE)
            ++ended;
        if (bp->flags & BUF_NARROWED)
            widen(FALSE, 1);
        bp->flags &= ~BUF_CHANGED;
        ASSERT_EQ(swbuffer(bfind(mainbuf, FALSE, 0)), TRUE);
        exec_error = FALSE;
        mstore = FALSE;
    }
    // Without this the test would also pass if every run failed at its first line.
    EXPECT_GT(ended, 0);
}

} // namespace
