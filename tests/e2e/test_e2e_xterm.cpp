// What xterm-like terminals add: bracketed paste, modified keys, SGR
// mouse reports, ANSI colours and the alternate screen, each switched off
// on every way out.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "pty_harness.h"

namespace {

const std::string quelt = QUELT_BINARY;

bool starts(const std::string& row, const std::string& prefix) { return row.rfind(prefix, 0) == 0; }

bool modeline(const PtySession& s, int row)
{
    std::string r = s.row(row);
    return (starts(r, "=") || starts(r, " ")) && r.find(" Pellinorax 4.00 ") != std::string::npos;
}

::testing::AssertionResult started(PtySession& s, const std::string& type = "xterm",
                                   const std::vector<std::string>& args = {})
{
    std::vector<std::string> argv = {quelt};
    argv.insert(argv.end(), args.begin(), args.end());
    if (!s.start(argv, 24, 80, type))
        return ::testing::AssertionFailure() << "could not start " << quelt;
    if (!s.wait_for([](const PtySession& p) { return modeline(p, 22); }))
        return ::testing::AssertionFailure() << "no mode line:\n" << s.dump();
    return ::testing::AssertionSuccess();
}

const std::string paste_on = "\033[200~", paste_off = "\033[201~";

// Every mode the editor switches on while it runs.
struct Modes {
    bool alt, paste, mouse, sgr;
};
Modes modes(const PtySession& s) { return {s.alt_shown, s.mode_on(2004), s.mode_on(1002), s.mode_on(1006)}; }
bool all_on(const PtySession& s)
{
    Modes m = modes(s);
    return m.alt && m.paste && m.mouse && m.sgr;
}
bool all_off(const PtySession& s)
{
    Modes m = modes(s);
    return !m.alt && !m.paste && !m.mouse && !m.sgr;
}

TEST(Paste, IntoCModeTextArrivesByteForByteAsOneChange)
{
    PtySession s;
    ASSERT_TRUE(started(s, "xterm", {"p.c"}));
    s.send("\030mcmode\r"); // ^XM add-mode
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(22).find("(CMODE)") != std::string::npos; }))
        << s.dump();
    // Indented lines, braces, "#", a CR LF pair, a long line past the fill
    // column and an abbreviation-like word: all kept as they are.
    const std::string text = "#include <x>\nint f()\n{\n    if (a) {\n\treturn 1;\r\n    }\n}\n"
                             "  /* " + std::string(90, 'w') + " */";
    s.send(paste_on + text + paste_off);
    // The point ends at the end of the long line, the window shifted there.
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(7).find("www */") != std::string::npos; }))
        << s.dump();
    s.send("\001"); // ^A: back to the start of the line, the window unshifted
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(6) == "}"; })) << s.dump();
    EXPECT_EQ(s.row(3), "    if (a) {");
    EXPECT_EQ(s.row(4), "        return 1;");
    s.send("\030\023"); // ^X^S
    ASSERT_TRUE(s.wait_text("[Wrote 8 lines]")) << s.dump();
    std::string want = text + "\n";
    want.erase(want.find("\r\n"), 1);
    EXPECT_EQ(file_bytes(s.dir + "/p.c"), want);

    // One undo takes the whole paste away.
    s.send("\037"); // ^_ undo
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(0).empty() && p.row(1).empty(); })) << s.dump();
    s.send("\030\023");
    ASSERT_TRUE(s.wait_text("[Wrote 0 line]")) << s.dump();
    EXPECT_EQ(file_bytes(s.dir + "/p.c"), "");
    s.send("\030\003");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
}

TEST(Paste, InAPromptTakesTheFirstLineAndTheReplyGoesOn)
{
    PtySession s;
    ASSERT_TRUE(started(s));
    // A plain reply: the paste's bytes are text, an ESC among them too.
    s.send("\033x" "insert-string\r");
    ASSERT_TRUE(s.wait_text("String to insert:")) << s.dump();
    s.send(paste_on + "ab\033c\nsecond line\n" + paste_off);
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(23) == "String to insert: ab^[c"; })) << s.dump();
    s.send("d\033"); // this prompt ends with the meta key
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(0) == "ab^[cd"; })) << s.dump();

    // A name with completion: blanks in a pasted name are kept.
    s.send("\030\006"); // find-file
    ASSERT_TRUE(s.wait_text("Find file:")) << s.dump();
    s.send(paste_on + "my file\r\nrest" + paste_off);
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(23) == "Find file: my file"; })) << s.dump();
    s.send(".txt\r");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(22).find("File: my file.txt") != std::string::npos; }))
        << s.dump();
    s.send("\030\003");
    ASSERT_TRUE(s.wait_text("Modified buffers exist")) << s.dump();
    s.send("y");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
}

// Recorded in a keyboard macro, a paste is replayed as it was pasted, a
// counted replay too: no CMODE indentation, its tab and line ends kept.
TEST(Paste, InAKeyboardMacroIsReplayedAsPasted)
{
    PtySession s;
    ASSERT_TRUE(started(s, "xterm", {"m.c"}));
    s.send("\030mcmode\r");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(22).find("(CMODE)") != std::string::npos; }))
        << s.dump();
    s.send("\030(<"); // ^X( start the macro
    s.send(paste_on + "{\r\n\tx;\n}" + paste_off);
    s.send(">\r\030)"); // ^X) end it
    ASSERT_TRUE(s.wait_text("[End macro]")) << s.dump();
    s.send("\025" "2\030e"); // ^U 2 ^XE
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(8) == "}>"; })) << s.dump();
    s.send("\030\023");
    ASSERT_TRUE(s.wait_text("[Wrote 10 lines]")) << s.dump();
    std::string once = "<{\n\tx;\n}>\n";
    EXPECT_EQ(file_bytes(s.dir + "/m.c"), once + once + once + "\n");
    s.send("\030\003");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
}

// In an incremental search a paste is more of the search text; the search
// goes on and ends at its terminator, nothing inserted.
// Two lines typed, then "two\nthr" pasted at the prompt the search key
// gives: the search, ended with the meta key, stops across the line end.
::testing::AssertionResult paste_searched(PtySession& s, const std::string& key, const std::string& prompt)
{
    s.send("one two\rthree two\033<"); // M-< back to the top
    s.send(key);
    if (!s.wait_text(prompt))
        return ::testing::AssertionFailure() << "no prompt:\n" << s.dump();
    s.send(paste_on + "two\nthr" + paste_off);
    if (!s.wait_for([](const PtySession& p) { return p.row(23).find("two<NL>thr") != std::string::npos; }))
        return ::testing::AssertionFailure() << "paste not shown:\n" << s.dump();
    s.send("\033X"); // the terminator, then a letter at the point
    if (!s.wait_for([](const PtySession& p) { return p.row(1) == "thrXee two" && p.row(0) == "one two"; }))
        return ::testing::AssertionFailure() << "not found across the line end:\n" << s.dump();
    return ::testing::AssertionSuccess();
}

TEST(Paste, InAnIncrementalSearchIsSearchedFor)
{
    PtySession s;
    ASSERT_TRUE(started(s));
    ASSERT_TRUE(paste_searched(s, "\030s", "ISearch:")); // ^XS
    s.send("\030\003");
    ASSERT_TRUE(s.wait_text("Modified buffers exist")) << s.dump();
    s.send("y");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
}

// At the search and replace prompts a paste keeps its line ends, shown
// as a quoted ^M is: the pattern runs across lines. Other prompts keep
// only the first line (see InAPromptTakesTheFirstLineAndTheReplyGoesOn).
TEST(Paste, AtSearchAndReplacePromptsKeepsItsLineEnds)
{
    PtySession s;
    ASSERT_TRUE(started(s));
    ASSERT_TRUE(paste_searched(s, "\023", "Search")); // ^S

    s.send("\033<\033r"); // M-R replace-string from the top
    ASSERT_TRUE(s.wait_text("Replace")) << s.dump();
    s.send(paste_on + "two\r\nthrX" + paste_off + "\033");
    ASSERT_TRUE(s.wait_text("with")) << s.dump();
    s.send(paste_on + "2\n3" + paste_off + "\033");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(1) == "3ee two"; })) << s.dump();
    EXPECT_EQ(s.row(0), "one 2");
    EXPECT_EQ(s.row(23), "1 substitutions");
    s.send("\030\003");
    ASSERT_TRUE(s.wait_text("Modified buffers exist")) << s.dump();
    s.send("y");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
}

TEST(Paste, TenMegabytesGoIn)
{
    PtySession s;
    ASSERT_TRUE(started(s, "xterm", {"big.txt"}));
    std::string line = std::string(99, 'x') + "\n";
    std::string text;
    text.reserve(10 * 1024 * 1024);
    while (text.size() < 10 * 1024 * 1024)
        text += line;
    s.send(paste_on);
    // Written in pieces with the screen read between them, as a terminal
    // does: the editor must keep reading while the paste comes in.
    for (size_t at = 0; at < text.size(); at += 1 << 16) {
        s.send(text.substr(at, 1 << 16));
        s.wait_for([](const PtySession&) { return true; }, 0);
    }
    s.send(paste_off + "!");
    s.send("\030\023");
    ASSERT_TRUE(s.wait_text("[Wrote 104859 lines]", 120000)) << s.dump();
    EXPECT_EQ(file_bytes(s.dir + "/big.txt"), text + "!\n");
    s.send("\030\003");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
}

TEST(Keys, ModifiedKeysAreOneKeyEach)
{
    PtySession s;
    ASSERT_TRUE(started(s));
    struct Case {
        std::string bytes;
        std::string shown; // describe-key's answer
    } cases[] = {
        {"\033[1;2C", "S-FNF Not Bound"},
        {"\033[1;3A", "A-FNP Not Bound"},
        {"\033[1;5D", "FN^B previous-word"},
        {"\033[1;6C", "S-FN^F Not Bound"},
        {"\033[3;3~", "A-FND Not Bound"},
        {"\033[5;2~", "S-FNZ Not Bound"},
        {"\033[1;2P", "S-FN3 Not Bound"}, // the entry names Shift-F1 as F13
        // Sequences no entry names: their bytes, as nothing can bind them.
        {"\033[99;7~", "^[[99;7~ Not Bound"},
        {"\033[?25;99x", "^[[?25;99x Not Bound"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        s.send("\030?" + c.bytes); // ^X? describe-key
        std::string want = ": describe-key " + c.shown;
        EXPECT_TRUE(s.wait_for([&want](const PtySession& p) { return p.row(23) == want; })) << s.dump();
    }
    // Bound like any key; unbound ones report and type nothing.
    s.send("\033x" "bind-to-key\rnewline\r\033[1;2C");
    s.send("ab\033[1;2Ccd");
    EXPECT_TRUE(s.wait_for([](const PtySession& p) { return p.row(0) == "ab" && p.row(1) == "cd"; })) << s.dump();
    s.send("\033[1;3A");
    EXPECT_TRUE(s.wait_text("[Key not bound]")) << s.dump();
    s.send("e\033[?25;99x"); // no entry names it: swallowed whole
    EXPECT_TRUE(s.wait_for([](const PtySession& p) { return p.row(1) == "cde" && p.row(23) == "[Key not bound]"; }))
        << s.dump();
    // A lone Escape is still the meta prefix: M-< goes to the top.
    s.send("\033<X");
    EXPECT_TRUE(s.wait_for([](const PtySession& p) { return p.row(0) == "Xab"; })) << s.dump();
    s.send("\030\003");
    ASSERT_TRUE(s.wait_text("Modified buffers exist")) << s.dump();
    s.send("y");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
}

TEST(Keys, EscTimeIsKeptInRangeAndCursorKeysStillArriveWhole)
{
    PtySession s;
    ASSERT_TRUE(started(s));
    s.send("one\rtwo");
    struct Case {
        const char* set;
        const char* shown;
    } cases[] = {{"5000", "1000"}, {"0", "1"}, {"20", "20"}};
    for (const Case& c : cases) {
        s.send(std::string("\030a$esctime\r") + c.set + "\r\030g$esctime\r"); // ^XA set, ^XG display
        std::string want = std::string("$esctime = ") + c.shown;
        EXPECT_TRUE(s.wait_for([&want](const PtySession& p) { return p.row(23) == want; })) << s.dump();
    }
    s.send("\033[A!"); // up, at 20 ms
    EXPECT_TRUE(s.wait_for([](const PtySession& p) { return p.row(0) == "one!"; })) << s.dump();
    s.send("\030\003");
    ASSERT_TRUE(s.wait_text("Modified buffers exist")) << s.dump();
    s.send("y");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
}

// Clicks and drags: SGR reports at one-based cells.
std::string press(int button, int col, int row) { return "\033[<" + std::to_string(button) + ";" + std::to_string(col + 1) + ";" + std::to_string(row + 1) + "M"; }
std::string release(int button, int col, int row) { return "\033[<" + std::to_string(button) + ";" + std::to_string(col + 1) + ";" + std::to_string(row + 1) + "m"; }

TEST(Mouse, ClicksDragsAndTheWheel)
{
    PtySession s;
    ASSERT_TRUE(started(s));
    std::string text;
    for (int i = 1; i <= 40; ++i)
        text += "row " + std::to_string(i) + "\r";
    s.send(text + "\033<"); // to the top
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(0) == "row 1"; })) << s.dump();

    // A left click places the point.
    s.send(press(0, 2, 5) + release(0, 2, 5));
    ASSERT_TRUE(s.wait_for([](const PtySession& p) {
        int r, c;
        p.cursor(&r, &c);
        return r == 5 && c == 2;
    })) << s.dump();
    s.send("#");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(5) == "ro#w 6"; })) << s.dump();

    // Dragging the text up three rows scrolls three lines.
    s.send(press(0, 0, 10) + press(32, 0, 9) + press(32, 0, 8) + release(0, 0, 7));
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(0) == "row 4"; })) << s.dump();

    // The wheel scrolls by three lines each way.
    s.send(press(65, 0, 3));
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(0) == "row 7"; })) << s.dump();
    s.send(press(64, 0, 3) + press(64, 0, 3));
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(0) == "row 1"; })) << s.dump();

    // A right-button drag copies the region; a right click yanks it.
    s.send(press(2, 0, 1) + press(34, 3, 2) + release(2, 3, 2));
    s.send("\033>"); // end of the buffer
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(0) != "row 1"; })) << s.dump();
    s.send(press(2, 0, 21) + release(2, 0, 21));
    EXPECT_TRUE(s.wait_for([](const PtySession& p) {
        for (int r = 0; r < 22; ++r)
            if (p.row(r) == "row 2" && p.row(r + 1) == "row")
                return r > 2;
        return false;
    })) << s.dump();

    // $msflag FALSE gives the mouse back to the terminal at once.
    EXPECT_TRUE(s.mode_on(1002) && s.mode_on(1006));
    s.send("\033x" "set\r$msflag\rFALSE\r");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return !p.mode_on(1002) && !p.mode_on(1006); })) << s.dump();
    s.send("\033x" "set\r$msflag\rTRUE\r");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.mode_on(1002) && p.mode_on(1006); })) << s.dump();
    s.send("\030\003");
    ASSERT_TRUE(s.wait_text("Modified buffers exist")) << s.dump();
    s.send("y");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
}

TEST(Mouse, DraggingAModeLineMovesIt)
{
    PtySession s;
    ASSERT_TRUE(started(s));
    s.send("\0302"); // two windows, the upper mode line on row 10
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return modeline(p, 10) && modeline(p, 22); })) << s.dump();
    s.send(press(0, 5, 10) + press(32, 5, 9) + release(0, 5, 7));
    EXPECT_TRUE(s.wait_for([](const PtySession& p) { return modeline(p, 7) && !modeline(p, 10) && modeline(p, 22); }))
        << s.dump();
    s.send("\030\003");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
}

TEST(Colours, AnsiColoursOnAnEntryWithoutColourStrings)
{
    struct Case {
        const char* type;
        const char* fg; // the colour mode's name
        int want;       // the palette index the terminal shows
    } cases[] = {
        {"xterm-256color", "RED", 1}, {"xterm-256color", "LRED", 9}, {"xterm", "LRED", 1},
        {"xterm-256color", "GREY", -1}, // the start foreground: the terminal's own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.fg);
        PtySession s;
        ASSERT_TRUE(started(s, c.type));
        s.send("hi");
        // The start colours are the terminal's own.
        ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(0) == "hi"; })) << s.dump();
        EXPECT_EQ(s.fg(0, 0), -1);
        EXPECT_EQ(s.bg(0, 0), -1);
        s.send(std::string("\030m") + c.fg + "\r" + "\030mblue\r"); // ^XM add-mode
        int want = c.want;
        EXPECT_TRUE(s.wait_for([want](const PtySession& p) { return p.fg(0, 0) == want && p.bg(0, 0) == 4; }))
            << s.fg(0, 0) << " on " << s.bg(0, 0);
        s.send("\030\003");
        ASSERT_TRUE(s.wait_text("Modified buffers exist")) << s.dump();
        s.send("y");
        ASSERT_TRUE(s.wait_exit()) << s.dump();
    }
}

TEST(Colours, NoneOnATerminalWithout)
{
    PtySession s;
    ASSERT_TRUE(started(s, "vt100"));
    s.send("\030mRED\rhi");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(0) == "hi"; })) << s.dump();
    EXPECT_EQ(s.fg(0, 0), -1);
    EXPECT_FALSE(std::regex_search(s.raw, std::regex("\033\\[[34][0-9]m"))) << "a colour was sent";
    EXPECT_EQ(s.raw.find("\033[?2004h"), std::string::npos);
    EXPECT_EQ(s.raw.find("\033[?1002h"), std::string::npos);
    s.send("\030\003");
    ASSERT_TRUE(s.wait_text("Modified buffers exist")) << s.dump();
    s.send("y");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
}

// The modes are on while the editor has the terminal and off whenever it
// gives the terminal away, and the user's screen comes back each time.
TEST(Modes, OffOnEveryWayOut)
{
    PtySession s;
    s.altscreen = true;
    ASSERT_TRUE(started(s));
    EXPECT_TRUE(all_on(s));

    // A shell command: its output is on the user's screen until [End].
    s.send("\030!echo from-the-shell\r");
    ASSERT_TRUE(s.wait_text("[End]")) << s.dump();
    EXPECT_TRUE(s.wait_text("from-the-shell")) << s.dump();
    EXPECT_TRUE(all_off(s));
    s.send(" ");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return modeline(p, 22) && all_on(p); })) << s.dump();

    // Suspension, then continued.
    // The program leads a session of its own here, so the stop signal is
    // ignored and it takes the terminal back at once: each mode must go
    // off, then on again, in that order.
    size_t mark = s.raw.size();
    s.send("\030d"); // ^XD suspend
    ASSERT_TRUE(s.wait_for([mark](const PtySession& p) {
        return p.raw.find("\033[?2004h", mark) != std::string::npos && modeline(p, 22) && all_on(p);
    })) << s.dump();
    for (const char* mode : {"\033[?2004", "\033[?1002", "\033[?1006", "\033[?1049"}) {
        SCOPED_TRACE(mode + 1);
        size_t off = s.raw.find(std::string(mode) + "l", mark), on = s.raw.find(std::string(mode) + "h", mark);
        EXPECT_NE(off, std::string::npos);
        EXPECT_NE(on, std::string::npos);
        EXPECT_LT(off, on);
    }

    // Leaving.
    s.send("\030\003");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    EXPECT_TRUE(all_off(s));
    EXPECT_TRUE(s.modes_restored());
}

TEST(Modes, OffAfterAnEmergencySave)
{
    PtySession s;
    s.altscreen = true;
    ASSERT_TRUE(started(s));
    s.send("changed");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(0) == "changed"; })) << s.dump();
    kill(s.pid, SIGHUP);
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    EXPECT_TRUE(all_off(s));
}

// The bytes written while the user's own screen was shown, not the
// alternate one.
std::string on_main_screen(const std::string& raw)
{
    static const std::string enter = "\033[?1049h", leave = "\033[?1049l";
    std::string out;
    size_t at = 0;
    for (;;) {
        size_t in = raw.find(enter, at);
        out += raw.substr(at, in == std::string::npos ? std::string::npos : in - at);
        if (in == std::string::npos)
            return out;
        at = raw.find(leave, in);
        if (at == std::string::npos)
            return out;
        at += leave.size();
    }
}

// What a shell printed before the editor started is still there on every
// way back to the shell. The entry's initialisation string holds a column
// mode switch that some terminals answer by clearing the screen: it goes
// out only on the alternate screen, and before the modes its soft reset
// would undo there. Nor is the editor drawn over a shell command's output
// while the size stays the same.
TEST(Modes, TheUsersScreenKeepsItsTextOnEveryWayOut)
{
    const std::string init = "\033[!p\033[?3;4l\033[4l\033>";
    const std::string quit = "\030\003";
    struct Case {
        const char* name;
        std::function<void(PtySession&)> out; // ends with the user's screen shown
        bool ends;                            // the editor has ended then
    } cases[] = {
        {"quit", [&](PtySession& s) { s.send(quit); ASSERT_TRUE(s.wait_exit()) << s.dump(); }, true},
        {"shell command",
         [](PtySession& s) {
             s.send("\030!echo from-the-shell\r");
             ASSERT_TRUE(s.wait_text("[End]")) << s.dump();
         },
         false},
        {"suspension", // taken back at once: the stop signal is ignored here
         [&](PtySession& s) {
             size_t mark = s.raw.size();
             s.send("\030d");
             ASSERT_TRUE(s.wait_for([mark](const PtySession& p) {
                 return p.raw.find("\033[?2004h", mark) != std::string::npos && modeline(p, 22);
             })) << s.dump();
             s.send(quit);
             ASSERT_TRUE(s.wait_exit()) << s.dump();
         },
         true},
        {"fatal signal",
         [](PtySession& s) {
             kill(s.pid, SIGSEGV);
             ASSERT_TRUE(s.wait_exit()) << s.dump();
         },
         true},
        {"fatal signal over a shell command's output",
         [](PtySession& s) {
             s.send("\030!echo from-the-shell\r");
             ASSERT_TRUE(s.wait_text("[End]")) << s.dump();
             kill(s.pid, SIGSEGV);
             ASSERT_TRUE(s.wait_exit()) << s.dump();
         },
         true},
        {"hang-up",
         [](PtySession& s) {
             kill(s.pid, SIGHUP);
             ASSERT_TRUE(s.wait_exit()) << s.dump();
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtySession s;
        s.altscreen = true;
        ASSERT_TRUE(s.start({"/bin/sh", "-c", "echo MARKER; exec " + quelt}, 24, 80, "xterm-256color"));
        ASSERT_TRUE(s.wait_for([](const PtySession& p) { return modeline(p, 22) && all_on(p); })) << s.dump();
        // Sent once the alternate screen is in, then the modes after it.
        size_t alt = s.raw.find("\033[?1049h"), reset = s.raw.find(init);
        ASSERT_NE(reset, std::string::npos);
        EXPECT_LT(alt, reset);
        for (const char* mode : {"\033[?2004h", "\033[?1002h", "\033[?1006h", "\033[?1h\033="}) {
            SCOPED_TRACE(mode + 1);
            EXPECT_LT(reset, s.raw.find(mode, reset));
        }

        c.out(s);
        if (::testing::Test::HasFatalFailure())
            return;
        EXPECT_FALSE(s.alt_shown);
        EXPECT_EQ(s.row(0), "MARKER") << s.dump();
        if (!c.ends) {
            s.send(" ");
            ASSERT_TRUE(s.wait_for([](const PtySession& p) { return modeline(p, 22) && all_on(p); })) << s.dump();
            s.send(quit);
            ASSERT_TRUE(s.wait_exit()) << s.dump();
            EXPECT_EQ(s.row(0), "MARKER") << s.dump();
        }
        std::string shown = on_main_screen(s.raw);
        EXPECT_EQ(shown.find("\033[!p"), std::string::npos) << "soft reset on the user's screen";
        EXPECT_EQ(shown.find("\033[?3;4l"), std::string::npos) << "column mode switched on the user's screen";
        EXPECT_EQ(shown.find("\033[2J"), std::string::npos) << "the user's screen was cleared";
    }
}

// After a shell command the user's screen ends with "[End]" on a line of
// its own: leaving puts the cursor below it, where the shell's prompt goes.
TEST(Modes, TheShellPromptAfterQuittingStartsBelowEnd)
{
    PtySession s;
    s.altscreen = true;
    ASSERT_TRUE(s.start({"/bin/sh", "-c", "echo MARKER; exec " + quelt}, 24, 80, "xterm-256color"));
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return modeline(p, 22) && all_on(p); })) << s.dump();
    s.send("\030!echo from-the-shell\r");
    ASSERT_TRUE(s.wait_text("[End]")) << s.dump();
    s.send(" ");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return modeline(p, 22) && all_on(p); })) << s.dump();
    s.send("\030\003");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    int end = -1;
    for (int r = 0; r < s.rows && end < 0; ++r)
        if (s.row(r) == "[End]")
            end = r;
    ASSERT_GE(end, 0) << s.dump();
    EXPECT_EQ(s.row(end - 1), "from-the-shell") << s.dump();
    int r, c;
    s.cursor(&r, &c);
    EXPECT_EQ(r, end + 1) << s.dump();
    EXPECT_EQ(c, 0) << s.dump();
}

TEST(Modes, AltScreenOffFromTheStartupFile)
{
    char tmpl[] = "/tmp/quelt-home-XXXXXX";
    DirGuard home{mkdtemp(tmpl)};
    std::ofstream(home.path + "/.queltrc") << "set $altscreen FALSE\n";
    PtySession s;
    s.altscreen = true;
    ASSERT_TRUE(s.start({quelt}, 24, 80, "xterm", {"HOME=" + home.path}));
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return modeline(p, 22); })) << s.dump();
    EXPECT_FALSE(s.alt_shown);
    EXPECT_TRUE(s.mode_on(2004)); // the other modes stay
    s.send("kept");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(0) == "kept"; })) << s.dump();
    s.send("\030\003");
    ASSERT_TRUE(s.wait_text("Modified buffers exist")) << s.dump();
    s.send("y");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    // Without the alternate screen the text stays where it was drawn.
    EXPECT_EQ(s.row(0), "kept");
    EXPECT_FALSE(s.mode_on(2004));
}

} // namespace
