// Shell escapes, commands, pipes and filters through their keys, the hand
// over of the terminal around them, suspension, and the enumeration of
// file names.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/memterm.h"
#include "display/tcap.h"
#include "display/term.h"
#include "harness.h"
#include "keys.h"
#include "system/dirlist.h"
#include "system/shell.h"
#include "text/buffer.h"
#include "text/flags.h"
#include "text/records.h"

namespace fs = std::filesystem;

namespace {

// The tests drive the editor through key strings given to ed_keys, or queue replies with
// memterm_keys and call a command function directly when its return value matters. They then
// compare messages, buffer text, window and buffer state, and files on disk. Commands run in the
// fixture's working directory, so a relative name such as out.txt shows whether a command ran.
// Editor state is global (curbp, wheadp, sgarbf, memterm), so tests set a flag to the opposite
// value before checking that a command changed it.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The stream is a temporary, destroyed at the end of the statement, so the text is flushed and the
// file closed before a command can look at it.
void spit(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The iterator leaves out "." and "..", so an empty result means an empty directory. Its order is
// unspecified; callers here use only emptiness and size.
std::vector<std::string> entries(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    return names;
}

// Walks the global buffer list, adding 1 for a matching name. This tells a replaced output buffer
// (1) from a second one of the same name (2).
int count_buffers(const char* name)
{
    int n = 0;
    for (Buffer* bp = bheadp; bp; bp = bp->next)
        n += std::strcmp(bp->name, name) == 0;
    return n;
}

// Each test runs in a fresh working directory with a private TMPDIR, and
// the driver's descriptors on a pseudo-terminal, so the line modes the
// commands switch are real ones.
class ShellTest : public ::testing::Test {
protected:
    std::string root, work, tmp, oldcwd;
    int master = -1, slave = -1;
    std::string oldtmp;
    bool hadtmp = false;

    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/quelt-shell-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        work = root + "/work";
        tmp = root + "/tmp";
        fs::create_directory(work);
        fs::create_directory(tmp);
        // Saved before the move below, since TearDown needs a directory outside root to return to.
        oldcwd = fs::current_path().string();
        fs::current_path(work);
        // The value is copied because setenv may invalidate the pointer from getenv. The flag
        // keeps an unset variable apart from one set to an empty string.
        if (const char* t = std::getenv("TMPDIR")) {
            hadtmp = true;
            oldtmp = t;
        }
        setenv("TMPDIR", tmp.c_str(), 1);
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        // Both directions use the slave side, so mode changes land on the pseudo-terminal and not
        // on the terminal the tests were started from. The master stays open until TearDown,
        // because closing it would hang up the slave.
        tt_infd = tt_outfd = slave;
        ed_start();
    }

    void TearDown() override
    {
        // The editor stops while its terminal is still open, and the globals go back to 0 and 1
        // before the descriptors they named are closed.
        ed_stop();
        tt_infd = 0;
        tt_outfd = 1;
        close(slave);
        close(master);
        if (hadtmp)
            setenv("TMPDIR", oldtmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
        // The process has to leave the tree before it is removed, or later tests would start in a
        // deleted directory.
        fs::current_path(oldcwd);
        fs::remove_all(root);
    }

    void expect_tmp_empty() { EXPECT_TRUE(entries(tmp).empty()) << "left in TMPDIR: " << entries(tmp).size(); }
};

TEST_F(ShellTest, RestrictedModeRefusesEveryCommand)
{
    restflag = TRUE;
    setenv("SHELL", (work + "/sh-ran").c_str(), 1);
    for (const char* k : {"^XC", "^X!", "^X$", "^X@", "^X#"}) {
        SCOPED_TRACE(k);
        // Starting from an empty buffer puts the text typed next at its very beginning.
        ed_load("");
        // Were the command to prompt, the rest would be its reply.
        ed_keys(keys(k) + "touch ran" + keys("^M"));
        EXPECT_FALSE(fs::exists("ran"));
        // The keys went in as ordinary text, so no prompt was open. "touch ran" is nine
        // characters; what the return key added after them is not compared.
        EXPECT_EQ(ed_show().substr(0, 9), "touch ran");
    }
    // Nothing is typed after this key, so the message read is the one from the refusal.
    ed_keys(keys("^X!"));
    EXPECT_EQ(ed_message(), "[That command is RESTRICTED]");
    unsetenv("SHELL");
}

TEST_F(ShellTest, ShellCommandStatusAndWait)
{
    struct Case {
        const char* typed;
        int status;
        bool waits; // the command ran and a key was taken after "[End]"
    } cases[] = {
        {"echo hi >out.txt\r", TRUE, true},
        {"echo hi >out.txt; exit 3\r", FALSE, true},
        {"\r", FALSE, false},
        {"echo hi >out.txt\007", ABORT, false},
    };
    // Both commands have to behave alike for the same replies, so they share one table.
    for (auto fn : {spawn, execprg})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.typed);
            fs::remove("out.txt");
            // A case that does not wait leaves its x in the queue, where it would become the first
            // letter of the next reply.
            memterm.keys.clear();
            // The trailing x is a probe: the wait after a command takes it and leaves 0 keys,
            // while an empty or cancelled reply leaves 1.
            memterm_keys(std::string(c.typed) + "x");
            EXPECT_EQ(fn(FALSE, 1), c.status);
            // The cancelled reply holds a whole command, so a missing file proves that it was
            // dropped and not run.
            EXPECT_EQ(fs::exists("out.txt"), c.waits);
            if (c.waits) {
                EXPECT_EQ(slurp("out.txt"), "hi\n");
            }
            EXPECT_EQ(memterm.keys.size(), c.waits ? 0u : 1u);
            // Reset by hand, since the commands are called directly and the flag is global.
            inputgone = 0;
        }
}

TEST_F(ShellTest, ShellCommandFromItsKeyShowsEndAndRedraws)
{
    ed_load("text|");
    // Blanks separate key names in keys(), so a blank meant for the shell is spelled "space". No
    // key follows the return, which leaves the wait on screen to be checked.
    ed_keys(keys("^X! echo space hi space >out.txt ^M"));
    EXPECT_EQ(ed_prompt(), "[End]");
    EXPECT_EQ(slurp("out.txt"), "hi\n");
    ed_keys(keys("^X! echo space again space >out.txt ^M x")); // x is taken by the wait, not inserted
    EXPECT_EQ(slurp("out.txt"), "again\n");
    EXPECT_EQ(ed_show(), "text|");
    EXPECT_SCREEN({"text"});
}

TEST_F(ShellTest, TerminalIsHandedBackInItsOwnModes)
{
    ASSERT_EQ(ttopen(), 0); // raw, as the editor runs
    char* name = ttyname(slave);
    ASSERT_NE(name, nullptr);
    // Only the operations made by callout are to be in the log, as it is compared whole below.
    memterm.log.clear();
    memterm.logging = true;
    // Cleared first, so finding it set afterwards shows that callout asked for the redraw.
    sgarbf = FALSE;
    // stty reads the slave by name while the command is running, which records the modes the
    // command itself was given.
    std::string cmd = std::string("stty -a <") + name + " >modes.txt";
    EXPECT_EQ(callout(cmd.c_str()), TRUE);
    memterm.logging = false;

    std::string modes = slurp("modes.txt");
    // The leading blank matters: stty prints a mode that is off as "-icanon", which does not
    // contain " icanon".
    EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
    EXPECT_NE(modes.find(" echo"), std::string::npos) << modes;
    struct termios now;
    ASSERT_EQ(tcgetattr(slave, &now), 0);
    // Back in the editor, line editing and echo have to be off again, as ttopen left them.
    EXPECT_FALSE(now.c_lflag & ICANON);
    EXPECT_FALSE(now.c_lflag & ECHO);
    EXPECT_TRUE(sgarbf);
    // The whole sequence is fixed: cursor move, keypad closed before the command, keypad opened
    // after it. An extra operation fails the comparison as well.
    std::vector<std::string> expect = {"move " + std::to_string(term.rows) + " 0", "kclose", "kopen"};
    EXPECT_EQ(memterm.log, expect);
    ttclose();
}

TEST_F(ShellTest, ShellRunsTheProgramNamedBySHELL)
{
    std::string script = work + "/fake-shell";
    // The script records the path it was started by and exits with RESULT, or with 0 when that is
    // unset, so one file serves both outcomes.
    spit(script, "#!/bin/sh\necho \"$0\" >shell-ran\nexit ${RESULT:-0}\n");
    chmod(script.c_str(), 0755);
    setenv("SHELL", script.c_str(), 1);
    EXPECT_EQ(spawncli(FALSE, 1), TRUE);
    EXPECT_EQ(slurp("shell-ran"), script + "\n");
    // The variable reaches the script through the inherited environment; exit status 4 has to come
    // back as FALSE.
    setenv("RESULT", "4", 1);
    EXPECT_EQ(spawncli(FALSE, 1), FALSE);
    unsetenv("RESULT");
    unsetenv("SHELL");
}

// A shell that cannot be started, or ends badly, says so; one that ends
// well shows nothing new.
TEST_F(ShellTest, ShellThatFailsSaysHow)
{
    spit("exits-0", "#!/bin/sh\nexit 0\n");
    spit("exits-4", "#!/bin/sh\nexit 4\n");
    spit("not-executable", "#!/bin/sh\nexit 0\n");
    chmod("exits-0", 0755);
    chmod("exits-4", 0755);
    struct Case {
        const char* shell;
        int status;
        const char* message;
    } cases[] = {
        {"exits-0", TRUE, ""},
        {"exits-4", FALSE, ""}, // the last command of a session failed: the user saw why
        {"no-such-shell", FALSE, "[Exit status 127: not found]"},
        {"not-executable", FALSE, "[Exit status 126: cannot be run]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shell);
        setenv("SHELL", (work + "/" + c.shell).c_str(), 1);
        ed_load("text|");
        // The key shows the message and the direct call below gives the status, so the shell is
        // started twice in each case.
        ed_keys(keys("^XC"));
        EXPECT_EQ(ed_message(), c.message);
        EXPECT_EQ(spawncli(FALSE, 1), c.status);
        EXPECT_EQ(ed_show(), "text|");
    }
    unsetenv("SHELL");
}

// The fixed names a careless filter or pipe would use, planted by someone
// else: a link to a file that must not change and a file of the user's.
void plant_traps()
{
    spit("victim", "precious\n");
    fs::create_symlink("victim", "fltinp");
    fs::create_symlink("victim", "command");
    spit("fltout", "mine\n");
}

// The contents reveal a write through a link; the link checks reveal one that was removed or
// replaced.
void expect_traps_untouched()
{
    EXPECT_EQ(slurp("victim"), "precious\n");
    EXPECT_TRUE(fs::is_symlink("fltinp"));
    EXPECT_TRUE(fs::is_symlink("command"));
    EXPECT_EQ(slurp("fltout"), "mine\n");
}

TEST_F(ShellTest, FilterReplacesTextKeepsNameAndCleansUp)
{
    plant_traps();
    ed_load("pear\napple\n|fig");
    // Only the buffer's field is set and no such file exists, so finding list.txt at the end would
    // mean the filter had written the buffer to its own file.
    std::strcpy(curbp->file_name, "list.txt");
    curbp->flags |= BUF_CHANGED; // the filter must not stop to ask about it
    ed_keys(keys("^X# sort ^M"));
    EXPECT_EQ(ed_show(), "|apple\nfig\npear");
    EXPECT_STREQ(curbp->file_name, "list.txt");
    EXPECT_TRUE(curbp->flags & BUF_CHANGED);
    expect_tmp_empty();
    expect_traps_untouched();
    EXPECT_FALSE(fs::exists("list.txt"));
}

TEST_F(ShellTest, FilterFailures)
{
    ed_load("b\n|a");
    std::strcpy(curbp->file_name, "keep.txt");
    // The command reads its input, writes nothing and exits with 1. Its empty output must not
    // replace the text.
    ed_keys(keys("^X# cat space >/dev/null; space exit space 1 ^M"));
    EXPECT_EQ(ed_message(), "[Execution failed]");
    EXPECT_EQ(ed_show(), "b\n|a");
    EXPECT_STREQ(curbp->file_name, "keep.txt");
    EXPECT_FALSE(curbp->flags & BUF_CHANGED);
    expect_tmp_empty();

    curbp->modes |= MDVIEW;
    ed_keys(keys("^X# sort ^M"));
    EXPECT_EQ(ed_message(), "[Key illegal in VIEW mode]");
    EXPECT_EQ(ed_show(), "b\n|a");

    // View mode goes off first, so that the ABORT below comes from the cancelled prompt.
    curbp->modes &= ~MDVIEW;
    memterm_keys(keys("^G"));
    EXPECT_EQ(filter(FALSE, 1), ABORT);
    EXPECT_EQ(ed_show(), "b\n|a");
    inputgone = 0;
}

// A filter is one change: one undo brings back the text exactly, bytes
// the file layer would drop at a line end included, and the change typed
// before it can still be undone after.
TEST_F(ShellTest, FilterIsUndoneInOneStepWithHistoryKept)
{
    // The second row shows the loss: cat returns the bytes unchanged, yet reading them back drops
    // a carriage return before a newline and keeps the one inside "a\rb". Undo therefore cannot
    // rely on the filtered text. The fourth row empties the buffer, and the fifth starts from an
    // empty one.
    struct Case {
        const char* text;
        const char* command;
        const char* filtered;
    } cases[] = {
        {"pear\napple\nfig", "tr a-z A-Z", "QPEAR\nAPPLE\nFIG\n"},
        {"a\rb\r\n\tc\001\r", "cat", "Qa\rb\n\tc\001\n"},
        {"one\ntwo", "printf z", "z\n"},
        {"one\ntwo", "true", ""},
        {"", "echo hi", "hi\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ed_load(c.text);
        std::string before = ed_buffer_text(curbp->name);
        // Typing Q makes a change of its own, giving two states to return to: the first undo must
        // stop at "typed", the second at "before".
        ed_keys("Q");
        std::string typed = ed_buffer_text(curbp->name);
        // Built from raw characters, since the blanks in the command would be lost in keys().
        ed_keys(std::string("\030#") + c.command + "\r");
        EXPECT_EQ(ed_buffer_text(curbp->name), c.filtered);
        EXPECT_TRUE(curbp->flags & BUF_CHANGED);
        ed_keys("\037");
        EXPECT_EQ(ed_buffer_text(curbp->name), typed);
        ed_keys("\037");
        EXPECT_EQ(ed_buffer_text(curbp->name), before);
    }
    expect_tmp_empty();
}

// Only the narrowed region goes through the filter; the lines hidden
// around it come back with widening, and undo still applies after that.
TEST_F(ShellTest, FilterOfNarrowedBufferKeepsHiddenLines)
{
    ed_load("head1\nhead2\nzeta\nalpha\nmid\ntail1\ntail2");
    // Two lines down reaches zeta, where the mark is set; three more reach tail1. Narrowing then
    // keeps zeta, alpha and mid.
    ed_keys("\016\016\033 \016\016\016\030<");
    ed_keys("\030#sort\r");
    EXPECT_EQ(ed_message(), "[Read 3 lines]");
    EXPECT_EQ(ed_buffer_text(curbp->name), "alpha\nmid\nzeta\n");
    ed_keys("\030>");
    EXPECT_EQ(ed_buffer_text(curbp->name), "head1\nhead2\nalpha\nmid\nzeta\ntail1\ntail2\n");
    // The undo comes after widening, so the sorted lines have to be found again with two lines now
    // standing above them.
    ed_keys("\037");
    EXPECT_EQ(ed_buffer_text(curbp->name), "head1\nhead2\nzeta\nalpha\nmid\ntail1\ntail2\n");
}

TEST_F(ShellTest, FilterRefusesEncipheredBuffer)
{
    ed_load("secret\n|text");
    curbp->modes |= MDCRYPT;
    std::strcpy(curbp->key, "key");
    // No command follows the key, so the refusal has to come before a prompt opens.
    ed_keys("\030#");
    EXPECT_EQ(ed_message(), "%Cannot filter a buffer in CRYPT mode");
    EXPECT_EQ(ed_show(), "secret\n|text");
    EXPECT_FALSE(curbp->flags & BUF_CHANGED);
    expect_tmp_empty();
}

TEST_F(ShellTest, TemporaryPathsReachTheShellAsPlainWords)
{
    // A TMPDIR full of shell syntax only names a directory.
    std::string odd = root + "/it's a $(touch pwned) dir";
    // The apostrophe would end a plain single-quoted word, and the substitution behind it would
    // then run and create pwned.
    fs::create_directory(odd);
    setenv("TMPDIR", odd.c_str(), 1);
    ed_load("2\n|1");
    ed_keys(keys("^X# sort ^M"));
    EXPECT_EQ(ed_show(), "|1\n2");
    ed_keys(keys("^X@ echo space piped ^M"));
    EXPECT_STREQ(curbp->name, "command");
    EXPECT_EQ(ed_show(), "|piped");
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists(root + "/pwned"));
    // The check looks in odd, because that is TMPDIR here and expect_tmp_empty looks only in tmp.
    EXPECT_TRUE(entries(odd).empty());
}

TEST_F(ShellTest, PipeShowsOutputInViewBufferAndReplacesIt)
{
    plant_traps();
    ed_load("orig|");
    // The doubled backslashes leave \n for printf to turn into line ends.
    ed_keys("\030@printf 'one\\ntwo\\n'\r");
    EXPECT_STREQ(curbp->name, "command");
    EXPECT_EQ(ed_show(), "|one\ntwo");
    EXPECT_TRUE(curbp->modes & MDVIEW);
    // With no file name, the output is not tied to a file on disk.
    EXPECT_STREQ(curbp->file_name, "");
    ASSERT_NE(wheadp->next, nullptr);
    EXPECT_EQ(wheadp, curwp);
    EXPECT_STREQ(wheadp->next->buffer->name, "main");
    expect_tmp_empty();
    expect_traps_untouched();

    // Again, from the output's own window: the old output goes.
    ed_keys(keys("^X@ echo space three ^M"));
    EXPECT_EQ(count_buffers("command"), 1);
    EXPECT_STREQ(curbp->name, "command");
    EXPECT_EQ(ed_show(), "|three");
    EXPECT_TRUE(curbp->modes & MDVIEW);
    ASSERT_NE(wheadp->next, nullptr);
    // Still two windows: the second run reused the output window and did not split again.
    EXPECT_EQ(wheadp->next->next, nullptr);
    expect_tmp_empty();
    expect_traps_untouched();

    memterm_keys(keys("exit space 2 ^M"));
    EXPECT_EQ(pipecmd(FALSE, 1), FALSE);
    expect_tmp_empty();
    expect_traps_untouched();
}

// A command that fails still shows what it wrote, and the message names
// how it ended; one that succeeds shows its lines read as before.
TEST_F(ShellTest, PipeOfFailingCommandShowsOutputAndHowItEnded)
{
    // 127 is the shell's own status for a command it cannot find; its complaint is redirected to
    // keep the output empty. In the last row $$ is the shell's own process, so it dies by signal
    // 15 and has no exit status.
    struct Case {
        const char* command;
        int status;
        const char* output;
        const char* message;
    } cases[] = {
        {"echo fine", TRUE, "|fine", "[Read 1 line]"},
        {"sh -c 'echo partial; exit 3'", FALSE, "|partial", "[Exit status 3]"},
        {"no-such-program-here 2>/dev/null", FALSE, "|", "[Exit status 127: not found]"},
        {"kill -TERM $$", FALSE, "|", "[Killed by signal 15]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ed_load("orig|");
        memterm_keys(std::string(c.command) + "\r");
        EXPECT_EQ(pipecmd(FALSE, 1), c.status);
        EXPECT_EQ(ed_message(), c.message);
        EXPECT_STREQ(curbp->name, "command");
        EXPECT_EQ(ed_show(), c.output);
        EXPECT_TRUE(curbp->modes & MDVIEW);
        expect_tmp_empty();
    }
}

TEST_F(ShellTest, LostTerminalAfterCommandRescuesChangedBuffers)
{
    std::string file = work + "/notes.txt";
    ed_load("unsaved words|");
    std::strcpy(curbp->file_name, file.c_str());
    curbp->flags |= BUF_CHANGED;
    // The statement runs in a child process, so the exit and the changed tt_infd stay there, while
    // the rescued file remains for the parent to read. /dev/null opens but is no terminal, so
    // setting its modes fails.
    EXPECT_EXIT(
        {
            tt_infd = open("/dev/null", O_RDONLY);
            callout("true");
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(slurp(file + ".save"), "unsaved words\n");
    // Removed so that the second half cannot pass on the file left by the first.
    fs::remove(file + ".save");

    EXPECT_EXIT(
        {
            signal(SIGTSTP, SIG_IGN);
            tt_infd = open("/dev/null", O_RDONLY);
            bktoshell(FALSE, 1);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(slurp(file + ".save"), "unsaved words\n");
}

TEST_F(ShellTest, SuspendStopsAndResumesWithFullRedraw)
{
    // Text still buffered would be copied into the child by fork and might be printed twice.
    std::fflush(stdout);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setpgid(0, 0); // a job of its own, so the stop is not ignored
        signal(SIGTSTP, SIG_DFL); // nor inherited as ignored from the runner
        // Set to something other than WIN_HARD, so the later comparison proves that resuming
        // replaced the flags.
        curwp->flags = WIN_MODE | WIN_EDIT;
        sgarbf = FALSE;
        memterm.log.clear();
        memterm.logging = true;
        int s = bktoshell(FALSE, 1);
        // Checks in the child cannot report to the parent's test, so each failure sets one bit of
        // the exit status: 5, for example, means a wrong return value (1) and no redraw request
        // (4).
        int bad = 0;
        if (s != FALSE)
            bad |= 1;
        if (curwp->flags != WIN_HARD)
            bad |= 2;
        if (!sgarbf)
            bad |= 4;
        // Gives the operation's index, or the log's size when it is absent; a missing "close" thus
        // fails the order test too.
        auto at = [](const char* op) {
            return std::find(memterm.log.begin(), memterm.log.end(), op) - memterm.log.begin();
        };
        if (!(at("close") < at("open") && at("open") < (long)memterm.log.size()))
            bad |= 8;
        // Leaves without TearDown or exit handlers, which would delete the directory the parent is
        // still using.
        _exit(bad);
    }
    int st = 0;
    // Without WUNTRACED the wait would not report the stop, and the parent would hang with nobody
    // left to send SIGCONT.
    ASSERT_EQ(waitpid(pid, &st, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(st));
    EXPECT_EQ(WSTOPSIG(st), SIGTSTP);
    kill(pid, SIGCONT);
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
}

TEST_F(ShellTest, ClockTextHasCtimeShape)
{
    std::string t = timeset();
    // ctime's text is 25 characters with its newline, so 24 means the newline is gone. A fatal
    // check, as the indexing below needs the length.
    ASSERT_EQ(t.size(), 24u) << t;
    EXPECT_EQ(t.find('\n'), std::string::npos);
    EXPECT_EQ(t[3], ' ');
    EXPECT_EQ(t[13], ':');
    EXPECT_EQ(t[16], ':');
}

TEST_F(ShellTest, FileEnumerationMarksDirectoriesAndSkipsOthers)
{
    fs::create_directory("d");
    fs::create_directory("d/sub");
    spit("d/plain.c", "x");
    ASSERT_EQ(mkfifo("d/fifo", 0600), 0);
    // The target is resolved from d, so the link leads to a regular file and is listed; the
    // dangling one and the fifo are not.
    fs::create_symlink("plain.c", "d/link");
    fs::create_symlink("nowhere", "d/dangling");

    // Both patterns expect the same names: only the directory part selects, and "pl" does not
    // narrow the list.
    struct Case {
        const char* pattern;
        std::set<std::string> expect;
    } cases[] = {
        {"d/pl", {"d/./", "d/../", "d/sub/", "d/plain.c", "d/link"}},
        {"d/", {"d/./", "d/../", "d/sub/", "d/plain.c", "d/link"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        // Directory order is unspecified, so the names are compared as a set.
        std::set<std::string> got;
        for (const char* p = getffile(c.pattern); p; p = getnfile())
            got.insert(p);
        EXPECT_EQ(got, c.expect);
        // Asking again after the end has to keep giving null.
        EXPECT_EQ(getnfile(), nullptr);
    }

    // Without a slash in the pattern the current directory is listed, and the names carry no
    // prefix.
    fs::current_path("d");
    std::set<std::string> here;
    for (const char* p = getffile("x"); p; p = getnfile())
        here.insert(p);
    EXPECT_EQ(here, (std::set<std::string>{"./", "../", "sub/", "plain.c", "link"}));
    fs::current_path(work);

    EXPECT_EQ(getffile("no-such-dir/x"), nullptr);
    EXPECT_EQ(getnfile(), nullptr);
    // Called after a failed start, with the enumeration already at its end.
    closeffile();
}

} // namespace
