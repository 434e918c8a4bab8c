// Exploration sessions (scratch).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <cstdio>
#include <iostream>

#include "pty_harness.h"

namespace {

const std::string quelt = QUELT_BINARY;

// Gives an empty string for a missing file as well as for an empty one, so two missing files
// compare equal.
[[maybe_unused]] std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
[[maybe_unused]] void spit(const std::string& path, const std::string& s)
{
    std::ofstream out(path, std::ios::binary);
    out << s;
}
// The predicate is never true, so this feeds output for the full 400 ms, or until the program has
// ended. It gives the editor time to react where no particular text can be waited for.
void settle(PtySession& s) { s.wait_for([](const PtySession&) { return false; }, 400); }
// Prints the screen for a person to read and checks nothing. Empty rows are left out, and the row
// numbers show where. Each call costs the 400 ms of settle.
void show(PtySession& s, const char* what)
{
    settle(s);
    std::cout << "==== " << what << "\n";
    for (int r = 0; r < s.rows; r++)
        if (!s.row(r).empty()) std::cout << r << "|" << s.row(r) << "\n";
    int cr, cc; s.cursor(&cr, &cc); std::cout << "cursor " << cr << "," << cc << "\n";
}

// As in the other sessions here, only the start is asserted; the rest is judged from the printed
// screens. The shell replaces itself by exec, so the process waited for is the editor and not a
// shell around it.
TEST(Daily, One)
{
    PtySession s;
    // Files are created in s.dir only after start; use a sub shell to pre-create.
    ASSERT_TRUE(s.start({"/bin/sh", "-c", "printf 'int main(void)\\n{\\n\\treturn 0;\\n}\\n' > a.c; printf 'one two three\\nfour five six\\n' > b.txt; exec " + quelt + " a.c b.txt"}, 24, 80, "xterm"));
    show(s, "start");
    // Cursor keys as a terminal sends them: two down, then two right.
    s.send("\033[B\033[B\033[C\033[C"); show(s, "arrows");
    s.send("XY"); show(s, "typed");
    s.send("\037\037"); show(s, "undo2");
    s.send("\033[6~"); show(s, "pgdn");
    s.send("\033[5~"); show(s, "pgup");
    s.send("\033[H\033[F"); show(s, "home end");
    s.send("\030x"); show(s, "next buffer");
    // An octal escape takes at most three digits, so splitting the literals only makes them easier
    // to read. ESC ends the pattern and then the replacement.
    s.send("\033r" "o\033" "0\033"); show(s, "replace o->0");
    // Goes back to the start first, then asks for the replacement one match at a time. The answers
    // y, n and ! are sent separately so that the screen after each is shown.
    s.send("\033<\033\022" "0\033" "O\033"); show(s, "query");
    s.send("y"); show(s, "y");
    s.send("n"); show(s, "n");
    s.send("!"); show(s, "!");
    s.send("\0302"); show(s, "split");
    s.send("\030b"); show(s, "select-buffer prompt");
    // Only one of the two files begins with a, so a single letter is enough for Tab to complete.
    s.send("a\t"); show(s, "complete");
    s.send("\r"); show(s, "selected");
    s.send("\030o"); show(s, "other");
    // The buffers were changed, so leaving is tried twice: first declined with n, then confirmed
    // with y.
    s.send("\030\003"); show(s, "quit");
    s.send("n"); show(s, "after n");
    s.send("\030\003y"); show(s, "quit y");
    // The result is ignored. An editor still running after 3 seconds is killed when s is
    // destroyed.
    s.wait_exit(3000);
}

// The shell writes .queltrc before the exec, into the directory that is both HOME and the working
// directory, so the settings are in place when the editor starts.
TEST(Daily, Two)
{
    PtySession s;
    ASSERT_TRUE(s.start({"/bin/sh", "-c",
        "mkdir -p sub/deep; printf 'alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi rho sigma tau\\nupsilon phi chi psi omega\\n\\nsecond para\\n' > p.txt;"
        "printf 'inserted line\\n' > ins.txt; printf 'deep file\\n' > sub/deep/target.txt;"
        "printf 'add-global-mode \"WRAP\"\\nbind-to-key next-line ^O\\nset $fillcol 30\\n' > .queltrc; exec " + quelt + " p.txt"}, 24, 80, "xterm"));
    show(s, "start");
    s.send("\033q"); show(s, "fill");
    s.send("\033<\013\013"); show(s, "kill 2");
    // At each Tab only one name fits: deep within sub, then target.txt within deep.
    s.send("\030\006sub/d\tt\t"); show(s, "find in sub");
    s.send("\031"); show(s, "yank other buffer");
    s.send("\030(abc\030)"); show(s, "record");
    // ^U 3 is the count given to the replay of the recorded keys.
    s.send("\025" "3\030e"); show(s, "replay x3");
    // ^O is bound to next-line by the .queltrc above, so this key shows whether that file took
    // effect.
    s.send("\017"); show(s, "^O bound next-line");
    s.send("\030\t" "ins.txt\r"); show(s, "insert-file");
    // From sub/deep, two steps up lead to the session directory, which is where out.txt is read at
    // the end.
    s.send("\030\027" "../../out.txt\r"); show(s, "write-file");
    s.send("\030\023"); show(s, "save");
    s.send("\030\003"); show(s, "quit");
    s.send("y");
    s.wait_exit(3000);
    std::cout << "out.txt:\n" << slurp(s.dir + "/out.txt") << "--\n";
    std::cout << "target:\n" << slurp(s.dir + "/sub/deep/target.txt") << "--\n";
}

// bin.dat mixes a NUL, bytes above 127, one CR LF, a bare LF and a last line without a newline;
// bin.orig keeps a copy to compare with. long.txt has a line of 300 digits, far wider than the
// screen, and ro.txt has no write permission.
TEST(Daily, Three)
{
    PtySession s;
    ASSERT_TRUE(s.start({"/bin/sh", "-c",
        "seq 1 200000 | sed 's/^/line /' > big.txt; printf 'a\\000b\\377c\\r\\nd\\200\\n\\tx' > bin.dat; cp bin.dat bin.orig;"
        "awk 'BEGIN{for(i=0;i<300;i++) printf \"%d\", i%10; print \"\"; print \"short\"}' > long.txt;"
        "printf 'ro text\\n' > ro.txt; chmod 444 ro.txt; exec " + quelt + " big.txt"}, 24, 80, "xterm"));
    // Loading 200000 lines can outlast settle, so this waits for the editor's message instead. A
    // timeout is not checked and would show in the next screen.
    s.wait_text("[Read 200000 lines]", 10000);
    show(s, "start");
    s.send("\033>"); show(s, "end");
    s.send("\033<"); show(s, "begin");
    s.send("\033>\022line 199990\033"); show(s, "rsearch near end");
    s.send("\030\006bin.dat\r"); show(s, "bin");
    s.send("\030\023"); show(s, "save unchanged");
    // Typing x and deleting it leaves the text as it was but makes a real edit, so the comparison
    // at the end covers a file that went through a change.
    s.send("\006x\010\030\023"); show(s, "save after edit");
    s.send("\030\006long.txt\r"); show(s, "long");
    s.send("\005"); show(s, "eol");
    s.send("\001\033[B"); show(s, "next line");
    // The keys are cursor up, ^U 200 and ^F: the escape ends at \025, and the digits 2, 0 and 0
    // follow it. Column 200 lies beyond the 80 shown.
    s.send("\033[A\0252" "00\006"); show(s, "col 200");
    s.send("\030\006ro.txt\r"); show(s, "ro");
    s.send("x"); show(s, "type in ro");
    s.send("\030\003y");
    s.wait_exit(3000);
    std::cout << "bin same: " << (slurp(s.dir + "/bin.dat") == slurp(s.dir + "/bin.orig")) << "\n";
}

// A variation on the third session: bin.dat now has LF line ends throughout and a final newline,
// and ro.txt stays writable but is opened with ^X^V.
TEST(Daily, Four)
{
    PtySession s;
    ASSERT_TRUE(s.start({"/bin/sh", "-c",
        "seq 1 200000 | sed 's/^/line /' > big.txt; printf 'a\\000b\\377c\\nd\\200\\n\\tx\\001\\n' > bin.dat; cp bin.dat bin.orig;"
        "printf 'ro text\\n' > ro.txt; exec " + quelt + " big.txt"}, 24, 80, "xterm"));
    s.wait_text("[Read 200000 lines]", 10000);
    s.send("\033>"); settle(s);
    s.send("\022line 199990\033"); settle(s); show(s, "rsearch near end");
    s.send("\023line 2\033"); settle(s); show(s, "search wraps?");
    s.send("\030\006bin.dat\r"); show(s, "bin");
    // Three steps right pass a, the NUL and b, so the edit falls just before the byte 0377.
    s.send("\006\006\006x\010\030\023"); show(s, "save after edit");
    s.send("\030\026ro.txt\r"); show(s, "view");
    s.send("x"); show(s, "type in view");
    s.send("\030\006big.txt\r"); show(s, "back to big");
    // Edits at both ends of the buffer come first. Each undo is then sent alone, so the screens
    // show how much one undo takes back and where the cursor goes.
    s.send("\033<abc\rdef\r\033>ghi\037"); show(s, "edits then undo 1");
    s.send("\037"); show(s, "undo 2");
    s.send("\037"); show(s, "undo 3");
    s.send("\037"); show(s, "undo 4");
    s.send("\037"); show(s, "undo 5");
    s.send("\030\003y");
    s.wait_exit(3000);
    std::cout << "bin same: " << (slurp(s.dir + "/bin.dat") == slurp(s.dir + "/bin.orig")) << "\n";
}

// Covers a single line of 40000 characters and two files that are both called a.c in different
// directories, so their buffers cannot both be told apart by file name alone.
TEST(Daily, Five)
{
    PtySession s;
    ASSERT_TRUE(s.start({"/bin/sh", "-c",
        "mkdir d1 d2; printf 'one\\n' > d1/a.c; printf 'two\\n' > d2/a.c;"
        "awk 'BEGIN{for(i=0;i<40000;i++) printf \"%d\", i%10; print \"\"; print \"end\"}' > huge.txt; cp huge.txt huge.orig;"
        "exec " + quelt + " huge.txt"}, 24, 80, "xterm"));
    show(s, "start");
    s.send("\005"); show(s, "eol of 40000");
    s.send("Z\010"); show(s, "type and delete at end");
    s.send("\030\023"); show(s, "save");
    s.send("\030\006d1/a.c\r"); show(s, "d1");
    s.send("\030\006d2/a.c\r"); show(s, "d2");
    s.send("\030\002"); show(s, "list buffers");
    s.send("\030" "1\030s"); show(s, "isearch");
    s.send("w"); show(s, "isearch w");
    s.send("\r"); show(s, "isearch end");
    s.send("\030\006d1/a.c\r"); show(s, "d1 again");
    // The X is not saved by ^X^S before this exit; printing d1/a.c at the end shows what reached
    // the disk.
    s.send("X\033z"); show(s, "quick exit");
    s.wait_exit(3000);
    std::cout << "huge same: " << (slurp(s.dir + "/huge.txt") == slurp(s.dir + "/huge.orig")) << "\n";
    std::cout << "d1: " << slurp(s.dir + "/d1/a.c") << "\n";
}

// Options stand among the file names here: +50 before n.txt and -v before m.txt.
TEST(Daily, Six)
{
    PtySession s;
    ASSERT_TRUE(s.start({"/bin/sh", "-c",
        "seq 1 100 > n.txt; printf 'x\\n' > m.txt; exec " + quelt + " +50 n.txt -v m.txt"}, 24, 80, "xterm"));
    show(s, "start +50");
    s.send("\030x"); show(s, "next");
    s.send("\030x"); show(s, "next again");
    s.send("\033[6~"); show(s, "pgdn");
    s.send("\033[6~\033[6~\033[6~\033[6~\033[6~"); show(s, "pgdn more");
    s.send("\033[5~"); show(s, "pgup");
    // From here on come the xterm sequences for Ctrl-Right, for Home and End in their SS3 form,
    // which differs from the CSI form used in the first session, and for Delete and Insert.
    s.send("\033[1;5C"); show(s, "ctrl right");
    s.send("\033OH\033OF"); show(s, "ss3 home end");
    s.send("\033[3~"); show(s, "delete key");
    s.send("\033[2~"); show(s, "insert key");
    s.send("\030\003y");
    s.wait_exit(3000);
}

TEST(Daily, Seven)
{
    PtySession s;
    ASSERT_TRUE(s.start({"/bin/sh", "-c",
        "seq 1 5 > n.txt; printf 'x\\n' > m.txt; exec " + quelt + " n.txt m.txt"}, 24, 80, "xterm"));
    show(s, "start");
    s.send("\030\002"); show(s, "list");
    s.send(" "); show(s, "after key");
    s.send("ab\030u"); show(s, "undos");
    s.send(" "); show(s, "after key");
    // ESC and a space, two ^N and then ^X<, so the region spans two lines of the file.
    s.send("\033 \016\016\030<"); show(s, "narrow");
    // The save is tried while the buffer is narrowed, answered n the first time and y the second.
    // The file printed at the end shows whether the hidden lines were written too.
    s.send("\030\023"); show(s, "save narrowed");
    s.send("n"); show(s, "n");
    s.send("\030\023y"); show(s, "y");
    s.send("\030>"); show(s, "widen");
    s.send("\030\003y");
    s.wait_exit(3000);
    std::cout << slurp(s.dir + "/n.txt");
}

TEST(Daily, Eight)
{
    PtySession s;
    ASSERT_TRUE(s.start({"/bin/sh", "-c",
        "seq 1 200000 | sed 's/^/line /' > big.txt; exec " + quelt + " big.txt"}, 24, 80, "xterm"));
    s.wait_text("[Read 200000 lines]", 10000);
    // Taken after loading, so the times leave that out. They are whole seconds since this point,
    // not per step, and include the settling time of each show.
    auto t0 = time(nullptr);
    s.send("\033 \033>\027"); s.wait_text("Pellinorax", 60000); show(s, "killed all");
    std::cout << "t=" << time(nullptr) - t0 << "\n";
    s.send("\031"); settle(s); show(s, "yanked");
    std::cout << "t=" << time(nullptr) - t0 << "\n";
    s.send("\033<\033rline\033LINE\033"); s.wait_text("substitutions", 120000); show(s, "replaced");
    std::cout << "t=" << time(nullptr) - t0 << "\n";
    s.send("\037"); s.wait_for([](const PtySession& p) { return p.row(0) == "line 1"; }, 120000); show(s, "undo replace");
    std::cout << "t=" << time(nullptr) - t0 << "\n";
    s.send("\030\023"); s.wait_text("Wrote", 60000); show(s, "saved");
    std::cout << "t=" << time(nullptr) - t0 << "\n";
    s.send("\030\003");
    s.wait_exit(30000);
}

// SHELL is set explicitly so that the commands do not depend on the shell of whoever runs the
// test.
TEST(Daily, Nine)
{
    PtySession s;
    ASSERT_TRUE(s.start({"/bin/sh", "-c",
        "printf 'c\\nb\\na\\n' > n.txt; exec " + quelt + " n.txt"}, 24, 80, "xterm", {"SHELL=/bin/sh"}));
    show(s, "start");
    s.send("\030#sort\r"); show(s, "filter");
    s.send("\030@echo hello; echo world\r"); show(s, "pipe");
    s.send("\030o"); show(s, "other");
    s.send("\030!echo zzz > z.txt\r"); show(s, "shell cmd");
    s.send(" "); show(s, "after key");
    s.send("\030\003y");
    s.wait_exit(3000);
    // No save is sent in this session, so n.txt shows the file on disk and not the sorted buffer.
    // z.txt is the work of the shell command.
    std::cout << slurp(s.dir + "/n.txt") << slurp(s.dir + "/z.txt");
}

TEST(Daily, Ten)
{
    PtySession s;
    ASSERT_TRUE(s.start({"/bin/sh", "-c",
        "seq 1 1000 > n.txt; exec " + quelt + " n.txt"}, 150, 200, "xterm"));
    settle(s);
    // On 150 rows these are the first row and the last three, where the text meets the mode line
    // in row 148.
    std::cout << s.row(0) << "|" << s.row(147) << "|" << s.row(148) << "|" << s.row(149) << "\n";
    s.send("\026"); settle(s);
    std::cout << s.row(0) << "|" << s.row(147) << "|" << s.row(148) << "|" << s.row(149) << "\n";
    s.send("\030" "2"); settle(s);
    // After the split, rows 73 to 75 show the border between the two windows.
    std::cout << s.row(0) << "|" << s.row(73) << "|" << s.row(74) << "|" << s.row(75) << "|" << s.row(148) << "\n";
    s.send("\033>"); settle(s);
    int r, c; s.cursor(&r, &c); std::cout << r << "," << c << " " << s.row(0) << "|" << s.row(73) << "\n";
    s.send("\030\003y");
    s.wait_exit(3000);
}

TEST(Daily, Eleven)
{
    PtySession s;
    std::string bin;
    // Three runs of all byte values but LF make one line of 765 bytes, ended by z and a newline.
    // With the 5000 NULs and their newline the file has 767 + 5001 = 5768 bytes.
    for (int k = 0; k < 3; k++)
        for (int c = 0; c < 256; c++)
            if (c != '\n') bin += char(c);
    bin += "z\n";
    bin += std::string(5000, '\0') + "\n";
    ASSERT_TRUE(s.start({"/bin/sh", "-c", "sleep 0.3; exec " + quelt + " b.dat"}, 24, 80, "xterm"));
    // The directory exists only once start has made it, so the shell sleeps 0.3 seconds to let
    // this write finish before the editor opens the file.
    spit(s.dir + "/b.dat", bin);
    settle(s); show(s, "bin");
    s.send("\005\033>\033<\006\006X\010"); settle(s);
    s.send("\030\023"); show(s, "saved");
    // Cuts the first line, with its NULs and control bytes, and yanks it back before saving. The
    // file should come out unchanged if both steps keep each byte.
    s.send("\033<\033 \016\027\031\030\023"); show(s, "kill yank save");
    s.send("\030\003");
    s.wait_exit(3000);
    std::string out = slurp(s.dir + "/b.dat");
    std::cout << "same: " << (out == bin) << " sizes " << out.size() << " " << bin.size() << "\n";
    // Stops at the first difference. The cast prints byte 0xff as 255 where a signed char would
    // give -1.
    for (size_t k = 0; k < out.size() && k < bin.size(); k++) if (out[k] != bin[k]) { std::cout << "diff at " << k << " " << int((unsigned char)out[k]) << " vs " << int((unsigned char)bin[k]) << "\n"; break; }
}

TEST(Daily, Twelve)
{
    PtySession s;
    ASSERT_TRUE(s.start({"/bin/sh", "-c", "mkdir -p sub/inner; printf 'hi\\n' > sub/inner/f.txt; exec " + quelt}, 24, 80, "xterm"));
    settle(s); show(s, "empty start");
    s.send("\030\006sub\r"); show(s, "find directory");
    // HOME is the session directory, so ~/su and $HOME/ both lead to the sub made by the shell.
    s.send("\030\006~/su\t"); show(s, "tilde complete");
    s.send("in\t"); show(s, "tilde complete 2");
    s.send("\t"); show(s, "tilde complete 3");
    s.send("\030\006$HOME/"); show(s, "dollar");
    s.send("sub/?"); show(s, "list");
    s.send("\007"); show(s, "abort");
    // nodir does not exist, so opening the file and saving it are shown as separate steps.
    s.send("\030\006nodir/x.txt\r"); show(s, "new in missing dir");
    s.send("abc\030\023"); show(s, "save in missing dir");
    s.send("\030\003y");
    s.wait_exit(3000);
}

// The unusual mode 751 and the symbolic link make it visible whether a save keeps the permissions
// and leaves the link pointing at the file.
TEST(Daily, Thirteen)
{
    PtySession s;
    ASSERT_TRUE(s.start({"/bin/sh", "-c", "printf 'hi\\n' > p.sh; chmod 751 p.sh; ln -s p.sh link.sh; exec " + quelt + " p.sh"}, 24, 80, "xterm"));
    settle(s);
    s.send("X\030\023"); show(s, "save");
    s.send("\030\003");
    s.wait_exit(3000);
    // Must run while s is alive, since its destructor removes the directory.
    system(("ls -la " + s.dir).c_str());
}

} // namespace
