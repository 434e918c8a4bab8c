#include "harness.h"
#include "keys.h"

#include <string>

#include "command/bind.h"
#include "display/display.h"
#include "display/input.h"
#include "display/keyseq.h"
#include "display/memterm.h"
#include "display/mlwrite.h"
#include "display/term.h"
#include "macro/cmdline.h"
#include "text/flags.h"

namespace {

struct Reply {
    int status;
    std::string text;
};

// Queues the keys and edits a reply in a buffer of nbuf bytes.
Reply reply(const std::string& keys, int nbuf = NSTRING, int eol = KEY_CTRL | 'M')
{
    memterm_keys(keys);
    char buf[NSTRING + 1];
    int s = kbdreply("Name: ", buf, nbuf, eol);
    inputgone = 0;
    return {s, buf};
}

} // namespace

using InputTest = EditorTest;

TEST_F(InputTest, CharacterKeyConversions)
{
    struct Case {
        int ch, key;
    } cases[] = {
        {0, KEY_CTRL | ' '}, {1, 0x0141}, {13, 0x014D}, {27, KEY_CTRL | '['},
        {31, KEY_CTRL | '_'}, {127, 0x013F}, {' ', ' '}, {'a', 'a'}, {255, 255},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ctoec(c.ch), c.key) << c.ch;
        EXPECT_EQ(ectoc(c.key), c.ch) << c.ch;
    }
    EXPECT_EQ(ectoc(KEY_SPEC | KEY_CTRL | 'B'), 2);
    EXPECT_EQ(ectoc(KEY_META | 'x'), KEY_META | 'x');
}

TEST_F(InputTest, KeysFromTheTerminal)
{
    struct Case {
        std::vector<int> codes;
        int key;
    } cases[] = {
        {{'a'}, 'a'},
        {{1}, 0x0141},
        {{127}, 0x013F},
        {{0, 1, 32}, KEY_CTRL | ' '},                // a typed NUL
        {{0, 0x08, 'F'}, KEY_SPEC | 'F'},            // a key sent in parts
        {{0, 0x08, 2}, KEY_SPEC | KEY_CTRL | 'B'},
        {{0, 0x10, 5, 7, 'a'}, KEY_MOUSE | 'a'},     // with its position
        {{KEY_SPEC | 'P'}, KEY_SPEC | 'P'},          // already a key code
    };
    for (const Case& c : cases) {
        for (int code : c.codes)
            memterm_code(code);
        EXPECT_EQ(get_key(), c.key) << c.key;
        EXPECT_TRUE(memterm.keys.empty());
    }
    EXPECT_EQ(xpos, 5);
    EXPECT_EQ(ypos, 7);

    cpending = TRUE;
    charpending = 'q';
    memterm_keys("r");
    EXPECT_EQ(get_key(), 'q');
    EXPECT_EQ(get_key(), 'r');
}

TEST_F(InputTest, CommandKeysCombineOnePrefix)
{
    struct Case {
        const char* keys;
        int key;
    } cases[] = {
        {"a", 'a'},
        {"M-f", 0x0246},
        {"M-^F", 0x0346},
        {"^[ ^X", 0x0358}, // ESC ^X is M-^X, not a ^X key
        {"^Xf", KEY_CTLX | 'F'},
        {"^X^X", 0x0558},
    };
    for (const Case& c : cases) {
        queue_keys(c.keys);
        EXPECT_EQ(getcmd(), c.key) << c.keys;
        EXPECT_TRUE(memterm.keys.empty());
    }
}

TEST_F(InputTest, ReplyEditing)
{
    struct Case {
        std::string keys;
        int status;
        std::string text;
    } cases[] = {
        {"abc ^M", TRUE, "abc"},
        {"^M", FALSE, ""},
        {"^K", TRUE, ""}, // ^K: an empty answer that counts
        {"ab ^K", TRUE, ""},
        {"ab ^H c ^M", TRUE, "ac"},
        {"ab ^? ^M", TRUE, "a"},
        {"^H ^H x ^M", TRUE, "x"},
        {"abc ^U xy ^M", TRUE, "xy"},
        {"^Q ^G ^M", TRUE, "\x07"},
        {"^Q ^M ^M", TRUE, "\r"},
        {"^Q ^Q ^M", TRUE, "\x11"},
        {"a ^Q ^M ^H b ^M", TRUE, "ab"},
        {"ab ^G", ABORT, "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        Reply r = reply(keys(c.keys));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.text, c.text);
    }
    EXPECT_EQ(ed_message(), "[Aborted]");
}

TEST_F(InputTest, ReplyShowsWhatIsTyped)
{
    struct Case {
        std::string keys;
        const char* shown;
    } cases[] = {
        {"ab", "Name: ab"},
        {"^Q ^G", "Name: ^G"},
        {"a ^Q ^M", "Name: a<NL>"},
        {"a ^Q ^M ^H", "Name: a"}, // one rubout takes all of "<NL>"
        {"a ^Q ^A ^H", "Name: a"}, // and both columns of "^A"
        {"abc ^U", "Name:"},
        {"x ^Q ^U y", "Name: x^Uy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        reply(keys(c.keys)); // ends on the abort the empty queue hands out
        EXPECT_EQ(ed_prompt(), c.shown);
    }
}

TEST_F(InputTest, FunctionKeysInReplies)
{
    memterm_code(KEY_SPEC | 'F');
    Reply r = reply("a\r");
    EXPECT_EQ(r.text, "a"); // ignored unless quoted

    memterm_keys(keys("^Q"));
    memterm_code(KEY_SPEC | 'F');
    r = reply("\r");
    EXPECT_EQ(r.text, "FNF");

    memterm_keys(keys("ab ^Q"));
    memterm_code(KEY_SPEC | KEY_CTRL | 'B');
    r = reply("\r", 5); // room for four characters
    EXPECT_EQ(r.text, "abFN");
}

TEST_F(InputTest, FullReplyDropsKeys)
{
    Reply r = reply("abcdef\r", 4);
    EXPECT_EQ(r.status, TRUE);
    EXPECT_EQ(r.text, "abc");
}

// A full reply takes nothing more, and says so with a beep for each key
// it cannot take, or once for a paste it cannot take whole (what fits is
// kept): a reply cut without a word would name another file or buffer.
TEST_F(InputTest, FullReplyBeepsForWhatItCannotTake)
{
    struct Case {
        const char* label;
        std::string typed;
        int code;           // a key code queued after them, when not 0
        std::string pasted; // pasted after them, when not empty
        int nbuf;
        const char* text;
        long beeps;
    } cases[] = {
        {"typed past the end", "abcdef", 0, "", 4, "abc", 3},
        {"typed to the end", "abc", 0, "", 4, "abc", 0},
        {"pasted past the end", "", 0, "abcdef", 4, "abc", 1},
        {"pasted to the end", "a", 0, "bc", 4, "abc", 0},
        {"pasted into a full reply", "", 0, "xy", 1, "", 1},
        {"a key's name that does not fit", keys("ab ^Q"), KEY_SPEC | 'B', "", 5, "abFN", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        long before = memterm.beeps;
        memterm_keys(c.typed);
        if (c.code)
            memterm_code(c.code);
        if (!c.pasted.empty()) {
            paste_text = c.pasted;
            memterm_code(KEY_PASTE);
        }
        Reply r = reply("\r", c.nbuf);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(memterm.beeps - before, c.beeps);
    }
}

// A reply that may hold line ends (a search pattern) takes a paste whole,
// each line end as the ^M a quoted ^M is; any other reply keeps the
// paste's first line. Either way a NUL is left out and what does not fit
// is refused with one beep.
TEST_F(InputTest, PastedLineEndsStayOnlyWhereTheReplyMayHoldThem)
{
    struct Case {
        const char* label;
        std::string pasted;
        bool lineends;
        int nbuf;
        std::string text;
        long beeps;
    } cases[] = {
        {"LF", "ab\ncd", true, NSTRING, "ab\rcd", 0},
        {"CR LF is one line end", "ab\r\ncd", true, NSTRING, "ab\rcd", 0},
        {"a lone CR", "ab\rcd", true, NSTRING, "ab\rcd", 0},
        {"line ends in a row", "a\n\r\n\nb\n", true, NSTRING, "a\r\r\rb\r", 0},
        {"a NUL is left out", std::string("a\0\nb", 4), true, NSTRING, "a\rb", 0},
        {"cut where it fills the reply", "ab\r\ncdef", true, 5, "ab\rc", 1},
        {"a CR LF filling the reply", "abc\r\n", true, 5, "abc\r", 0},
        {"first line only elsewhere", "ab\ncd", false, NSTRING, "ab", 0},
        {"CR LF ends it too", "ab\r\ncd", false, NSTRING, "ab", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        long before = memterm.beeps;
        paste_text = c.pasted;
        memterm_code(KEY_PASTE);
        memterm_keys("\r");
        char buf[NSTRING + 1];
        int s = getstring(buf, c.nbuf, KEY_CTRL | 'M', c.lineends);
        inputgone = 0;
        EXPECT_EQ(s, TRUE);
        EXPECT_EQ(std::string(buf), c.text);
        EXPECT_EQ(memterm.beeps - before, c.beeps);
    }
}

// In UTF-8 mode a pasted reply is shown by whole characters, when pasted
// and when drawn again after a size change, and a paste cut by the
// reply's size keeps no part of a character.
TEST_F(InputTest, PasteInUtf8ModeIsShownAndCutByWholeCharacters)
{
    ASSERT_EQ(docmd("set $utf8 TRUE"), TRUE);
    update(TRUE);
    const std::string e = "\xC3\xA9", han = "\xE6\x97\xA5"; // é 日
    paste_text = e + han;
    memterm_keys("\x1bxinsert-string\r");
    ed_code(KEY_PASTE);
    EXPECT_EQ(ed_prompt(), "String to insert: " + e + han);
    inputgone = 0;
    memterm_keys("\x1bxinsert-string\r");
    memterm_code(KEY_PASTE);
    memterm_resize(12, 60);
    ed_keys("c");
    EXPECT_EQ(ed_prompt(), "String to insert: " + e + han + "c");
    inputgone = 0; // the keys ended inside the prompt

    struct Case {
        int nbuf;
        std::string text;
    } cases[] = {{4, "a" + e}, {5, "a" + e}, {6, "a" + e}, {7, "a" + e + han}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nbuf);
        long before = memterm.beeps;
        paste_text = "a" + e + han;
        memterm_code(KEY_PASTE);
        memterm_keys("\r");
        char buf[NSTRING + 1];
        EXPECT_EQ(getstring(buf, c.nbuf, KEY_CTRL | 'M'), TRUE);
        inputgone = 0;
        EXPECT_EQ(std::string(buf), c.text);
        EXPECT_EQ(memterm.beeps - before, c.nbuf < 7 ? 1 : 0);
    }
}

TEST_F(InputTest, QuotedEndKeyIsALineBreak)
{
    Reply r = reply(keys("a ^Q ^[ b ^["), NSTRING, KEY_CTRL | '[');
    EXPECT_EQ(r.status, TRUE);
    EXPECT_EQ(r.text, "a\rb");
}

TEST_F(InputTest, BlindReplyIsStillEdited)
{
    disinp = FALSE;
    reply(keys("secret ^H"));
    EXPECT_EQ(ed_prompt(), "Name:");
    Reply r = reply(keys("secret ^H ^M"));
    EXPECT_EQ(r.text, "secre");
}

TEST_F(InputTest, YesOrNo)
{
    struct Case {
        const char* keys;
        int status;
    } cases[] = {
        {"y", TRUE}, {"Y", TRUE}, {"n", FALSE}, {"N", FALSE}, {"q", FALSE},
        {"M-y", FALSE}, {"^Xy", FALSE}, {"^G", ABORT},
    };
    for (const Case& c : cases) {
        queue_keys(c.keys);
        EXPECT_EQ(mlyesno("Really"), c.status) << c.keys;
        EXPECT_TRUE(memterm.keys.empty());
    }
    EXPECT_EQ(ed_message(), "Really [y/n]?");
}

TEST_F(InputTest, SearchStylePrompt)
{
    struct Case {
        const char* dflt;
        int eol;
        const char* shown;
    } cases[] = {
        {"foo", KEY_CTRL | '[', "Search [foo]<META>: "},
        {"", KEY_CTRL | 'M', "Search <NL>: "},
        {"a\rb", KEY_CTRL | 'S', "Search [a<NL>b]<^S>: "},
    };
    for (const Case& c : cases) {
        int col = mlprompt("Search ", c.dflt, c.eol);
        EXPECT_EQ(ed_message() + " ", c.shown);
        EXPECT_EQ(col, (int)std::string(c.shown).size());
        EXPECT_EQ(ttcol, col);
    }
    discmd = FALSE;
    EXPECT_EQ(mlprompt("Search ", "foo", KEY_CTRL | '['), 0);
}

TEST_F(InputTest, EchoStringStopsAtTheLimit)
{
    int col = echostring("abcdefgh", 2, 6);
    EXPECT_EQ(ed_message(), "  abcd$");
    EXPECT_EQ(col, 7);
    col = echostring("\x01x", 0, 40);
    EXPECT_EQ(col, 3);
}

// Once the terminal is gone every reader gets the abort key, whichever
// key it is bound to: an open prompt unwinds instead of reading forever.
TEST_F(InputTest, VanishedTerminalAbortsPromptsWhateverTheAbortKey)
{
    ed_keys("\x1bxbind-to-key\rabort-command\r\x14"); // now ^T
    EXPECT_EQ(abortc, KEY_CTRL | 'T');
    ed_keys("\x1bxinsert-string\r" "ab"); // the keys end inside the prompt
    EXPECT_EQ(ed_prompt(), "String to insert: ab");
    EXPECT_EQ(ed_show(), "|");
    EXPECT_EQ(ed_message(), "[Aborted]");

    // Bound to a function key, it still stops a completing prompt.
    memterm_keys("\x1bxbind-to-key\rabort-command\r");
    ed_code(KEY_SPEC | '3');
    EXPECT_EQ(abortc, KEY_SPEC | '3');
    ed_keys("\x1bxins"); // the keys end inside the name prompt
    EXPECT_EQ(ed_prompt(), ": ins");
    memterm_keys("\x1bxins");
    memterm_code(KEY_SPEC | '3');
    ed_keys("z"); // typed after the prompt has gone
    EXPECT_EQ(ed_show(), "z|");
}
