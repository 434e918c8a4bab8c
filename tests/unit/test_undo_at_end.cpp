// Undoing text that went in at the end of the buffer: the line that the
// insertion began there must go as well, so the buffer (and the file it is
// saved to) gets back exactly the lines it had.
#include <ostream>
#include <random>
#include <string>

#include "harness.h"

namespace {

struct EndCase {
    const char* name;
    const char* before; // "|" at the point
    const char* keys;
    std::string after;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class UndoAtEnd : public EditorTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(UndoAtEnd, RestoresTheLines)
{
    const EndCase& c = GetParam();
    ed_load(c.before);
    ed_keys(c.keys);
    EXPECT_EQ(ed_show(), c.after) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Undo, UndoAtEnd,
    ::testing::Values(
        // Two keystrokes typed after the last line, both taken back.
        EndCase{"typing", "one\n|two", "\x1b>xy\x1f\x1f", "one\ntwo" + EOB},
        // Lines killed at the top, yanked at the end, the yank taken back.
        EndCase{"yank", "|a\nb\nc", "\x0b\x0b\x1b>\x19\x1f", "b\nc" + EOB},
        // A whole line of text typed at the end and killed again, then both undone.
        EndCase{"kill", "|x", "\x1b>ab\x01\x0b\x1f\x1f\x1f", "x" + EOB},
        // A string inserted at the end by command.
        EndCase{"string", "|x", "\x1b>\x1b\x18insert-string \"p~nq\"\r\x1f", "x" + EOB},
        // An empty last line that was there before is kept.
        EndCase{"blank kept", "x\n|", "\x1b>z\x1f", "x\n" + EOB},
        // Many lines opened or broken at the end by one command go as
        // one, the last line first each time.
        EndCase{"lines opened", "|x", "\x1b>\x15" "300\x0f\x1f", "x" + EOB},
        EndCase{"lines broken", "|x\n", "\x1b>\x15" "300\r\x1f", "x\n" + EOB}),
    [](const ::testing::TestParamInfo<EndCase>& i) {
        std::string n = i.param.name;
        for (char& ch : n)
            if (ch == ' ')
                ch = '_';
        return n;
    });

// Mixed editing, much of it at the end of the buffer, then undo until the
// history is used up: the text must be the one we started from.
TEST_F(EditorTest, UndoingEverythingRestoresTheText)
{
    static const char* const ops[] = {
        "a", "xy", "\r", "\x0b", "\x04", "\x08", "\x19", "\x0f", "\x14", "\x1b" "d", "\x1bu", "\x1b\x08", "\x06",
        "\x02", "\x0e", "\x10", "\x01", "\x05", "\x1b" "f", "\x1b ", "\x17", "\x1bw", "\x18\x0f", "\t", "\x1bq",
        "\x15" "3\x04", "\x15" "2\x0b", "\x18\x18", "\x1b<", "\x1b>", "\x1b>", "\x1by", "\x1b\x17", "\x0a"};
    const std::string start = "|one two three\n\tfour five\nsix seven\n\nbob o bo\nlast";
    // The text alone: without the point, wherever it ended.
    auto text = [](std::string s) {
        if (s.size() >= EOB.size() && s.compare(s.size() - EOB.size(), EOB.size(), EOB) == 0)
            s.resize(s.size() - EOB.size());
        std::string t;
        for (char ch : s)
            if (ch != '|')
                t += ch;
        return t;
    };
    std::mt19937 rng(12345);
    for (int trial = 0; trial < 300; ++trial) {
        ed_start();
        ed_load(start);
        std::string keys;
        for (int k = 1 + (int)(rng() % 8); k > 0; --k)
            keys += ops[rng() % (sizeof ops / sizeof *ops)];
        ed_keys(keys);
        ed_keys(std::string(100, '\x1f'));
        ASSERT_EQ(text(ed_show()), text(start)) << "trial " << trial;
    }
}

} // namespace
