// UTF-8 text mode: what a user sees, moves over and deletes is a
// character, while the buffer keeps its bytes. The same keys run in both
// modes; 8-bit mode must stay exactly as it was.
#include <gtest/gtest.h>

#include <string>

#include "display/display.h"
#include "display/memterm.h"
#include "harness.h"
#include "scratch.h"
#include "display/mlwrite.h"
#include "edit/abbrev.h"
#include "edit/word.h"
#include "macro/cmdline.h"
#include "macro/eval.h"
#include "macro/vars.h"
#include "command/bufcmd.h"
#include "text/alloc.h"
#include "text/buffer.h"
#include "text/column.h"
#include "text/records.h"
#include "text/utf8.h"

namespace {

struct Row {
    const char* name;
    std::string text;   // buffer contents, point at the start
    std::string keys;   // typed after the text is loaded
    std::string bytes;  // buffer contents afterwards (point shown as "|")
    std::string screen; // the cursor's screen row, trailing blanks trimmed
    int col;            // cursor column on the screen
};

// 8 rows of 20 columns: narrow enough to reach the right edge.
void run(const Row& r, bool u8)
{
    ed_start(8, 20);
    ASSERT_EQ(docmd(u8 ? "set $utf8 TRUE" : "set $utf8 FALSE"), TRUE);
    ed_load(r.text);
    ed_keys(r.keys);
    update(TRUE);
    EXPECT_EQ(ed_show(), r.bytes) << r.name;
    EXPECT_EQ(ed_row(memterm.row), r.screen) << r.name;
    EXPECT_EQ(memterm.col, r.col) << r.name;
    ed_stop();
}

const std::string E_ACUTE = "\xC3\xA9";       // é
const std::string COMB = "e\xCC\x81";         // e and a combining acute
const std::string HAN = "\xE4\xB8\xAD";       // 中, two columns
const std::string EMOJI = "\xF0\x9F\x98\x80"; // 😀, two columns

const Row utf8_rows[] = {
    // name, text, keys, bytes, screen, cursor column
    {"accent forward", "caf" + E_ACUTE + "!", "\x06\x06\x06\x06", "caf" + E_ACUTE + "|!", "caf" + E_ACUTE + "!", 4},
    {"accent backspace and retype", "caf" + E_ACUTE, "\x05\x08" "e", "cafe|", "cafe", 4},
    {"accent delete", "caf" + E_ACUTE + "x", "\x06\x06\x06\x04", "caf|x", "cafx", 3},
    {"combining mark is one character", COMB + "x", "\x06", COMB + "|x", COMB + "x", 1},
    {"combining mark deleted with its base", COMB + "x", "\x04", "|x", "x", 0},
    {"CJK cursor by width", HAN + HAN + "a", "\x06\x06", HAN + HAN + "|a", HAN + HAN + "a", 4},
    {"CJK backspace", HAN + HAN, "\x05\x08", HAN + "|", HAN, 2},
    {"emoji forward", EMOJI + "b", "\x06", EMOJI + "|b", EMOJI + "b", 2},
    {"count moves by characters", HAN + E_ACUTE + EMOJI + "z", "\x15" "3\x06", HAN + E_ACUTE + EMOJI + "|z",
     HAN + E_ACUTE + EMOJI + "z", 5},
    // 20 columns: a wide character is never split at the last column, and
    // the "$" never leaves half of one before it.
    {"wide at the last column", std::string(19, 'a') + HAN, "", "|" + std::string(19, 'a') + HAN,
     std::string(19, 'a') + "$", 0},
    {"wide ends the row exactly", std::string(18, 'a') + HAN, "", "|" + std::string(18, 'a') + HAN,
     std::string(18, 'a') + HAN, 0},
    {"$ over the right half", std::string(18, 'a') + HAN + "b", "", "|" + std::string(18, 'a') + HAN + "b",
     std::string(18, 'a') + " $", 0},
    {"wide before the $", std::string(17, 'a') + HAN + "bc", "", "|" + std::string(17, 'a') + HAN + "bc",
     std::string(17, 'a') + HAN + "$", 0},
    {"tab after wide", HAN + "\tx", "\x05", HAN + "\tx|", HAN + "      x", 9},
    {"invalid byte shown as escape", "a\xFF" "b", "\x06\x06", "a\xFF|b", "a\\xFFb", 5},
    {"truncated sequence: each byte its own", "\xE4\xB8" "c", "\x06", "\xE4|\xB8" "c", "\\xE4\\xB8c", 4},
    {"delete a bad byte", "\xC3" "x", "\x04", "|x", "x", 0},
    {"unprintable code point as its escapes", "a\xC2\x85" "b", "\x06\x06", "a\xC2\x85|b", "a\\xC2\\x85b", 9},
    {"mark at the line start stands alone", "\xCC\x81x", "\x06", "\xCC\x81|x", " \xCC\x81x", 1},
    {"horizontal scroll by widths", std::string(25, 'a') + HAN, "\x05", std::string(25, 'a') + HAN + "|",
     std::string(16, 'a') + HAN, 18},
    {"^T swaps whole characters", HAN + E_ACUTE + "z", "\x06\x14", E_ACUTE + "|" + HAN + "z", E_ACUTE + HAN + "z", 1},
    {"^T at the line end", "a" + HAN, "\x05\x14", HAN + "a|", HAN + "a", 3},
    {"typed character is one keystroke", "ab", "\x06" + E_ACUTE + HAN, "a" + E_ACUTE + HAN + "|b",
     "a" + E_ACUTE + HAN + "b", 4},
    {"goal column in display columns", HAN + HAN + "\n" + "abcdef", "\x06\x06\x0e",
     HAN + HAN + "\nabcd|ef", "abcdef", 4},
    {"line motion lands before a wide character", "abc\n" + HAN + HAN, "\x06\x0e", "abc\n|" + HAN + HAN, HAN + HAN, 0},
};

// The same texts and keys byte by byte, as the editor has always done.
const Row byte_rows[] = {
    {"accent forward", "caf" + E_ACUTE + "!", "\x06\x06\x06\x06", "caf\xC3|\xA9!", "caf" + E_ACUTE + "!", 4},
    {"accent backspace and retype", "caf" + E_ACUTE, "\x05\x08" "e", "caf\xC3" "e|", "caf\xC3" "e", 5},
    {"CJK forward", HAN + "a", "\x06", "\xE4|\xB8\xAD" "a", HAN + "a", 1},
    {"invalid byte raw", "a\xFF" "b", "\x06\x06", "a\xFF|b", "a\xFF" "b", 2},
    {"^T swaps bytes", HAN + "z", "\x06\x14", "\xB8|\xE4\xAD" "z", "\xB8\xE4\xAD" "z", 1},
};

TEST(Utf8Table, CharactersInUtf8Mode)
{
    for (const Row& r : utf8_rows)
        run(r, true);
}

TEST(Utf8Table, BytesIn8BitMode)
{
    for (const Row& r : byte_rows)
        run(r, false);
}

// Every byte value, bad and cut-short sequences and a valid line survive
// open, an edit on another line and save, byte for byte, in both modes.
TEST(Utf8RoundTrip, EveryByteSurvivesInBothModes)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        if (b != '\n')
            all += (char)b;
    const std::string bad = "\xC3\n\xE4\xB8\n\xF0\x9F\x98\n\xC0\xAF\xED\xA0\x80\xF5\x80\x80\x80\xFF\xFE\x80";
    const std::string before = all + "\n" + bad + "\nedit here\n" + HAN + COMB + EMOJI + "\n";
    const std::string after = all + "\n" + bad + "\nedit here!\n" + HAN + COMB + EMOJI + "\n";
    for (bool u8 : {false, true}) {
        SCOPED_TRACE(u8 ? "UTF-8" : "8-bit");
        TempDir dir;
        put(dir.file("bytes"), before);
        ed_start();
        ASSERT_EQ(docmd(u8 ? "set $utf8 TRUE" : "set $utf8 FALSE"), TRUE);
        ASSERT_EQ(docmd(("find-file " + dir.file("bytes")).c_str()), TRUE);
        update(TRUE); // drawn once, every byte through redisplay
        ed_keys("\x0e\x0e\x0e\x0e\x0e\x05!\x0e\x06\x06\x02\x1b>");
        update(TRUE);
        ASSERT_EQ(docmd("save-file"), TRUE);
        EXPECT_EQ(get(dir.file("bytes")), after);
        ed_stop();
    }
}

std::string times(const std::string& s, int n)
{
    std::string out;
    while (n-- > 0)
        out += s;
    return out;
}

// The first argument of a command line, evaluated.
std::string arg(const std::string& line)
{
    char tok[NSTRING];
    execstr = line.c_str();
    int s = macarg(tok);
    execstr = nullptr;
    return s == TRUE ? std::string(tok) : std::string("<no value>");
}

class Utf8Mode : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        ASSERT_EQ(docmd("set $utf8 TRUE"), TRUE);
    }
};

TEST(Utf8Display, BadBytesAreHighlightedEscapes)
{
    ed_start(8, 20);
    ASSERT_EQ(docmd("set $utf8 TRUE"), TRUE);
    ed_load("a\xFF" + HAN);
    update(TRUE);
    EXPECT_EQ(ed_row(0), "a\\xFF" + HAN);
    EXPECT_EQ(memterm_rev(0).substr(0, 8), ".RRRR...");
    ed_stop();
}

// An extended line (no horizontal scroll) is shifted by display columns;
// the "$" in column 0 never leaves half of a wide character beside it.
TEST(Utf8Display, ExtendedLineByWidths)
{
    struct Keep { // start-up does not reset it: the next test gets it back
        int saved = hscroll;
        ~Keep() { hscroll = saved; }
    } keep;
    ed_start(8, 20);
    ASSERT_EQ(docmd("set $utf8 TRUE"), TRUE);
    ASSERT_EQ(docmd("set $hscroll FALSE"), TRUE);
    ed_load(std::string(3, 'a') + HAN + HAN + HAN + HAN + HAN + HAN + HAN + HAN + HAN + HAN + "bc\nnext");
    ed_keys("\x05");
    update(TRUE);
    EXPECT_EQ(ed_row(1), "next");
    EXPECT_EQ(memterm.row, 0);
    std::string row = ed_row(0);
    EXPECT_EQ(row.substr(0, 1), "$") << row;
    EXPECT_EQ(row.substr(row.size() - 2), "bc") << row;
    // The cursor is just after "bc": the row's columns up to it.
    int cols = 0;
    for (int i = 0; i < (int)row.size();) {
        int len;
        cols += u8_width(u8_decode(row.data() + i, (int)row.size() - i, &len));
        i += len;
    }
    EXPECT_EQ(memterm.col, cols) << row;
    ed_stop();
}

TEST_F(Utf8Mode, VariableShowsAndSwitchesTheMode)
{
    EXPECT_STREQ(gtenv("utf8"), "TRUE");
    EXPECT_EQ(docmd("set $utf8 FALSE"), TRUE);
    EXPECT_STREQ(gtenv("utf8"), "FALSE");
    EXPECT_EQ(utf8, FALSE);
}

TEST_F(Utf8Mode, FunctionsCountAndCodeCharacters)
{
    const std::string w = "\"" + E_ACUTE + HAN + "x" + EMOJI + "\"";
    struct {
        std::string line, value;
    } cases[] = {
        {"&length " + w, "4"},
        {"&mid " + w + " 2 2", HAN + "x"},
        {"&left " + w + " 2", E_ACUTE + HAN},
        {"&right " + w + " 1", EMOJI},
        {"&reverse " + w, EMOJI + "x" + HAN + E_ACUTE},
        {"&reverse \"" + COMB + "a\"", "a" + COMB},
        {"&ascii " + w, "233"},
        {"&ascii \"\xFF\"", "-1"}, // a bad byte is its signed byte, as in 8-bit mode
        {"&chr 20013", HAN},
        {"&chr 65", "A"},
        {"&upper \"caf" + E_ACUTE + " \xCE\xB1\"", "CAF\xC3\x89 \xCE\x91"}, // é, α
        {"&lower \"\xC3\x89\xD0\x96\"", E_ACUTE + "\xD0\xB6"},                // É, Ж
        {"&upper \"\xC4\xB1\"", "\xC4\xB1"}, // dotless i: its upper case is shorter, left alone
        {"&upper " + w, "\xC3\x89" + HAN + "X" + EMOJI},
        // Positions count characters, and letters fold as searches fold them.
        {"&sindex " + w + " \"x\"", "3"},
        {"&sindex \"a" + HAN + "\xC3\x89" "b\" \"" + E_ACUTE + "b\"", "3"},
        {"&sindex " + w + " \"\xC3\"", "0"}, // a lead byte alone is in no character
        // Characters are translated whole, a multi-byte one to a shorter one too.
        {"&xlate \"caf" + E_ACUTE + HAN + "\" \"" + E_ACUTE + HAN + "\" \"eZ\"", "cafeZ"},
        {"&xlate \"a" + E_ACUTE + "\" \"a" + E_ACUTE + "\" \"" + HAN + "\"", HAN + E_ACUTE},
        {"&xlate \"" + COMB + "e\" \"e\" \"x\"", COMB + "x"}, // a marked letter is another character
        // Joined texts are cut to 127 bytes before a character that would not fit.
        {"&cat \"" + std::string(50, 'a') + "\" \"" + times(E_ACUTE, 40) + "\"", std::string(50, 'a') + times(E_ACUTE, 38)},
    };
    for (auto& c : cases)
        EXPECT_EQ(arg(c.line), c.value) << c.line;
}

TEST_F(Utf8Mode, CurcharAndBufferPositionGiveCodePoints)
{
    ed_load("a" + HAN + E_ACUTE);
    ed_keys("\x06");
    EXPECT_STREQ(gtenv("curchar"), "20013");
    ed_keys("\x18=");
    EXPECT_EQ(ed_message(), "Line 1/2 Col 1/4 Char 1/4 (25%) char = 0x4E2D");
    ASSERT_EQ(docmd("set $curchar 233"), TRUE);
    EXPECT_EQ(ed_show(), "a|" + E_ACUTE + E_ACUTE);
}

TEST_F(Utf8Mode, WordsCaseAndCounting)
{
    ed_load("na\xC3\xAFve caf" + E_ACUTE + " " + HAN + HAN + " x");
    ed_keys("\x1b" "f");
    EXPECT_EQ(ed_show(), "na\xC3\xAFve |caf" + E_ACUTE + " " + HAN + HAN + " x");
    ed_keys("\x1b" "u");
    EXPECT_EQ(ed_show(), "na\xC3\xAFve CAF\xC3\x89| " + HAN + HAN + " x");
    ed_keys("\x1b" "f");
    EXPECT_EQ(ed_show(), "na\xC3\xAFve CAF\xC3\x89 |" + HAN + HAN + " x");
    ed_keys("\x1b<\x1b \x1b>\x1b\x03"); // mark at the top, count the whole text
    EXPECT_EQ(ed_message(), "Words 4 Chars 16 Lines 2 Avg chars/word 4.00");
}

// Word deletion and filling count the bytes of the characters they pass;
// tab conversion counts their columns.
TEST_F(Utf8Mode, WordDeletionFillAndTabsTakeWholeCharacters)
{
    const std::string W = "\xCF\x89\xCE\xBC"; // ωμ
    struct Keep {
        int saved = fillcol;
        ~Keep() { fillcol = saved; }
    } keep;
    struct {
        const char* name;
        std::string text, keys, after;
    } cases[] = {
        {"next word", E_ACUTE + "lan " + W + " x", "\x1b" "d", "|" + W + " x"},
        {"next word, a wide one", HAN + HAN + " " + W + " x", "\x1b" "d", "|" + W + " x"},
        {"previous word", "x " + E_ACUTE + "lan " + W, "\x05\x1b\x08", "x " + E_ACUTE + "lan |"},
        {"previous words", "x " + E_ACUTE + "lan " + HAN + W, "\x05\x15" "2\x1b\x08", "x |"},
        // Tabs are converted at the columns they are shown at.
        {"detab after wide", HAN + "\tx\n" + E_ACUTE + "\ty", "\x15" "2\x18\x04",
         HAN + "      x\n" + E_ACUTE + "       y" + EOB},
        {"entab after wide", HAN + HAN + "        z\n" + E_ACUTE + "       y", "\x15" "2\x18\x05",
         HAN + HAN + "\t    z\n" + E_ACUTE + "\ty" + EOB},
        {"fill keeps the point", E_ACUTE + E_ACUTE + " " + HAN + HAN + " " + W + " " + HAN + "z", "\x1b" "f\x1b" "f\x1bq",
         E_ACUTE + E_ACUTE + " " + HAN + HAN + "\n|" + W + " " + HAN + "z"},
    };
    for (auto& c : cases) {
        ed_load(c.text);
        ASSERT_EQ(docmd("set $fillcol 8"), TRUE);
        ed_keys(c.keys);
        EXPECT_EQ(ed_show(), c.after) << c.name;
    }
}

// overwrite-string puts each character of its text in place of one
// character of the line, as typing in OVER mode does.
TEST_F(Utf8Mode, OverwriteStringReplacesCharacters)
{
    struct {
        std::string text, command, after;
    } cases[] = {
        {E_ACUTE + EMOJI + "b", "overwrite-string xy", "xy|b"},
        {"abc", "overwrite-string \"" + E_ACUTE + HAN + "\"", E_ACUTE + HAN + "|c"},
        {E_ACUTE, "overwrite-string x", "x|"},
        {COMB + "z", "overwrite-string " + HAN, HAN + "|z"},
    };
    for (auto& c : cases) {
        ed_load(c.text);
        ASSERT_EQ(docmd(c.command.c_str()), TRUE) << c.command;
        EXPECT_EQ(ed_show(), c.after) << c.command;
    }
}

// $kill and $region hold 127 bytes: a longer text is cut before a
// character that would not fit whole.
TEST_F(Utf8Mode, KillAndRegionTextsEndOnACharacter)
{
    std::string line = std::string(126, 'a') + HAN + "z";
    ed_load(line);
    ed_keys("\x1b \x05"); // mark at the start, point at the end
    EXPECT_EQ(std::string(gtenv("region")), std::string(126, 'a'));
    ed_keys("\x17"); // kill it
    EXPECT_EQ(std::string(gtenv("kill")), std::string(126, 'a'));
    ASSERT_EQ(docmd("set $utf8 FALSE"), TRUE);
    EXPECT_EQ(std::string(gtenv("kill")), std::string(126, 'a') + "\xE4"); // bytes, as always
}

TEST_F(Utf8Mode, FillingCountsColumns)
{
    const std::string w = HAN + HAN; // 4 columns, 6 bytes
    struct Keep {
        int saved = fillcol;
        ~Keep() { fillcol = saved; }
    } keep;
    ed_load(w + " " + w + " " + w + " " + w + " " + w);
    ASSERT_EQ(docmd("set $fillcol 10"), TRUE);
    ed_keys("\x1bq");
    EXPECT_EQ(ed_show(), "|" + w + " " + w + "\n" + w + " " + w + "\n" + w);
}

TEST_F(Utf8Mode, AbbreviationsTakeNonAsciiLetters)
{
    curbp->modes |= MDABBR;
    ASSERT_EQ(ab_insert(("caf" + E_ACUTE).c_str(), "coffee"), TRUE);
    ed_keys("caf" + E_ACUTE + " " + "caf" + E_ACUTE + "s ");
    EXPECT_EQ(ed_show(), "coffee caf" + E_ACUTE + "s |");
}

TEST_F(Utf8Mode, TypedCharacterIsOneUndoStep)
{
    ed_load("ab");
    ed_keys("\x06" + HAN + " ");
    EXPECT_EQ(ed_show(), "a" + HAN + " |b");
    ed_keys("\x1f"); // undo the blank
    ed_keys("\x1f"); // and the whole wide character
    EXPECT_EQ(ed_show(), "a|b");
}

TEST_F(Utf8Mode, PromptsEditAndShowCharacters)
{
    ed_load("x " + HAN + E_ACUTE + " y");
    // A wide character and an accent typed into the search prompt, one
    // rubbed out and typed again: the reply stays whole characters.
    ed_keys("\x13" + HAN + EMOJI + "\x08" + E_ACUTE);
    EXPECT_EQ(ed_prompt(), "Search <META>: " + HAN + E_ACUTE);
    ed_keys("\x13" + HAN + EMOJI + "\x08" + E_ACUTE + "\x1b");
    EXPECT_EQ(ed_show(), "x " + HAN + E_ACUTE + "| y");
    // The buffer name prompt takes UTF-8 too; the mode line fills by columns.
    ed_keys("\x18" "b" + HAN + "\r");
    EXPECT_EQ(std::string(curbp->name), HAN);
    ed_keys("\x18" "bx\x11" + E_ACUTE + "\r"); // quoted, it stays whole too
    EXPECT_EQ(std::string(curbp->name), "x" + E_ACUTE);
    ed_keys("\x18" "b" + HAN + "\r");
    update(TRUE);
    std::string mode = ed_row(22);
    EXPECT_EQ(mode.substr(mode.size() - 3), "===") << mode;
    int cols = 0;
    for (std::size_t i = 0; i < mode.size(); i += (std::size_t)(u8_next(mode.data(), (int)mode.size(), (int)i) - (int)i)) {
        int len;
        int w = u8_width(u8_decode(mode.data() + i, (int)(mode.size() - i), &len));
        cols += w;
    }
    EXPECT_EQ(cols, 80) << mode;
}

// ^U empties the reply by characters: the prompt before it stays.
TEST_F(Utf8Mode, LineKillInAPromptKeepsThePrompt)
{
    ed_keys("\x13" + HAN + HAN + E_ACUTE + "\x15" "ab");
    EXPECT_EQ(ed_prompt(), "Search <META>: ab");
}

// Names that share only the first byte of their next character complete
// no further than the last whole character the candidates share.
TEST_F(Utf8Mode, CompletionStopsOnAWholeCharacter)
{
    const std::string O_UML = "\xC3\xB6"; // ö: same lead byte as é
    ASSERT_NE(bfind(("x" + E_ACUTE).c_str(), TRUE, 0), nullptr);
    ASSERT_NE(bfind(("x" + O_UML).c_str(), TRUE, 0), nullptr);
    ed_keys("\x18" "bx\t" + O_UML + "\r");
    EXPECT_EQ(std::string(curbp->name), "x" + O_UML);

    TempDir dir;
    put(dir.file(HAN + "1" + E_ACUTE + ".txt"), "e\n");
    put(dir.file(HAN + "1" + O_UML + ".txt"), "o\n");
    ed_keys("\x18\x06" + dir.file(HAN) + "\t");
    EXPECT_EQ(ed_prompt(), "Find file: " + dir.file(HAN + "1"));
    ed_keys("\x18\x06" + dir.file(HAN) + "\t" + E_ACUTE + "\t");
    EXPECT_EQ(std::string(curbp->file_name), dir.file(HAN + "1" + E_ACUTE + ".txt"));
}

// The buffer list lines its columns up by display columns, whatever the
// bytes of the names before them.
TEST_F(Utf8Mode, BufferListColumnsByWidth)
{
    Buffer* bp = bfind((HAN + E_ACUTE + COMB).c_str(), TRUE, 0);
    ASSERT_NE(bp, nullptr);
    bytecopy(bp->file_name, "f.txt", NFILEN - 1);
    ASSERT_EQ(makelist(FALSE), TRUE);
    int rows = 0;
    for (Line* lp = blistp->header->next; lp != blistp->header; lp = lp->next) {
        std::string row(lp->text, (std::size_t)lp->used);
        std::size_t at = row.find("f.txt");
        if (at == std::string::npos)
            continue;
        ++rows;
        EXPECT_EQ(findcol(lp, (int)at), 41) << row;
    }
    EXPECT_EQ(rows, 1);
}

TEST_F(Utf8Mode, MessagesShowCharactersAndEscapes)
{
    mlwrite("%s|%s|", (HAN + E_ACUTE).c_str(), "\xFF");
    EXPECT_EQ(ed_row(23), HAN + E_ACUTE + "|\\xFF|");
    EXPECT_EQ(memterm.col, 9);
    EXPECT_EQ(std::string(lastmesg), HAN + E_ACUTE + "|\xFF|"); // the record keeps the bytes
}

// "u" at the query takes the last replacement back by its bytes, however
// many characters they make.
TEST_F(Utf8Mode, QueryReplaceUndoTakesBackWholeCharacters)
{
    ed_load("a" + E_ACUTE + "b " + E_ACUTE + "c\nx" + E_ACUTE);
    ed_keys("\x1b\x12" + E_ACUTE + "\x1b" + HAN + EMOJI + "\x1b" "yu");
    EXPECT_EQ(ed_show(), "a|" + E_ACUTE + "b " + E_ACUTE + "c\nx" + E_ACUTE);
    // Taken back, the match is asked about again: both replaced, then ^G at
    // the third.
    ed_load("a" + E_ACUTE + "b " + E_ACUTE + "c\nx" + E_ACUTE);
    ed_keys("\x1b\x12" + E_ACUTE + "\x1b" + HAN + EMOJI + "\x1b" "yuyy\x07");
    EXPECT_EQ(ed_show(), "a" + HAN + EMOJI + "b " + HAN + EMOJI + "c\nx|" + E_ACUTE);
}

TEST_F(Utf8Mode, IncrementalSearchTakesWholeCharacters)
{
    ed_load("a" + HAN + "b" + HAN + "c");
    ed_keys("\x18s" + HAN + "c\x1b");
    EXPECT_EQ(ed_show(), "a" + HAN + "b" + HAN + "c|");
    // Backspace takes back the whole character typed last.
    ed_keys("\x1b<\x18s" "b" + HAN + "\x7f\x1b");
    EXPECT_EQ(ed_show(), "a" + HAN + "b|" + HAN + "c");
    ed_keys("\x1b<\x18s" + HAN);
    EXPECT_EQ(ed_prompt(), "ISearch: [b]<META>: " + HAN); // echoed whole, after the last pattern
}

TEST_F(Utf8Mode, SearchFoldsAndMatchesCharacters)
{
    struct {
        const char* name;
        std::string text, command, after;
        bool magic;
    } cases[] = {
        {"folded", "x caf\xC3\x89 y", "search-forward caf" + E_ACUTE, "x caf\xC3\x89| y", false},
        {"folded reverse", "x \xC3\x89t\xC3\xA9 y", "search-reverse " + E_ACUTE + "T" + E_ACUTE, "x |\xC3\x89t\xC3\xA9 y", false},
        {"no false fold of lead bytes", "\xC3\xA3" + HAN, "search-forward \xE3\x83\xA4", "|\xC3\xA3" + HAN, false},
        {"dot is one character", "a" + HAN + "b", "search-forward a.b", "a" + HAN + "b|", true},
        {"class range by code point", "x\xCE\xB1\xCE\xB2\xCE\xB3y", "search-forward [\xCE\xB1-\xCF\x89]+", "x\xCE\xB1\xCE\xB2\xCE\xB3|y", true},
        {"closure on a whole character", "a" + HAN + HAN + "b", "search-forward a" + HAN + "*b", "a" + HAN + HAN + "b|", true},
        {"negated class takes a character", "a" + EMOJI + "b", "search-forward a[^x]b", "a" + EMOJI + "b|", true},
        {"folded class", "\xC3\x89", "search-forward [" + E_ACUTE + "]", "\xC3\x89|", true},
        {"reverse regex", "a" + HAN + "b", "search-reverse a.b", "|a" + HAN + "b", true},
    };
    for (auto& c : cases) {
        ed_load(c.text);
        if (c.command.rfind("search-reverse", 0) == 0)
            ed_keys("\x1b>");
        if (c.magic)
            curbp->modes |= MDMAGIC;
        else
            curbp->modes &= ~MDMAGIC;
        docmd(c.command.c_str());
        EXPECT_EQ(ed_show(), c.after) << c.name;
    }
}

} // namespace
