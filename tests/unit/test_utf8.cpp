// UTF-8 text mode: what a user sees, moves over and deletes is a
// character, while the buffer keeps its bytes. The same keys run in both
// modes; 8-bit mode must stay exactly as it was.
#include <gtest/gtest.h>

#include <string>

#include "display/display.h"
#include "display/memterm.h"
#include "harness.h"
#include "macro/cmdline.h"
#include "macro/vars.h"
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

} // namespace
