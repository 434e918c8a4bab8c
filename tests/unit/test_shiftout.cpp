// Rows whose text moved sideways go out as a terminal shift and a patch
// when the terminal can delete and insert characters: the screen ends the
// same as a plain rewrite leaves it, with fewer bytes sent.
#include <string>
#include <vector>

#include "display/display.h"
#include "display/memterm.h"
#include "harness.h"
#include "text/records.h"

namespace {

struct Outcome {
    std::vector<std::string> rows;
    long bytes;
    long shifts;
};

// Loads the text, draws it, then sends the keys and redraws, with or
// without the terminal's shift; returns the screen and what the keys cost.
Outcome run(const std::string& text, const std::string& keys, bool shift)
{
    ed_start();
    memterm_allow_shift(shift);
    ed_load(text);
    update(TRUE);
    long before = memterm.bytes;
    memterm.logging = true;
    ed_keys(keys);
    update(TRUE);
    Outcome out{{}, memterm.bytes - before, 0};
    for (const std::string& op : memterm.log)
        if (op.rfind("dch ", 0) == 0 || op.rfind("ich ", 0) == 0)
            ++out.shifts;
    for (int r = 0; r < memterm.nrows; ++r)
        out.rows.push_back(memterm_row(r));
    ed_stop();
    return out;
}

std::string lines(int n, int len, const std::string& first = "")
{
    std::string t;
    for (int i = 0; i < n; ++i) {
        std::string l = i == 0 && !first.empty() ? first : "row " + std::to_string(i) + " ";
        while ((int)l.size() < len)
            l += (char)('a' + (l.size() + i) % 26);
        t += l + "\n";
    }
    return t;
}

TEST(ShiftOut, SameScreenFewerBytes)
{
    std::string wide = "|" + lines(40, 60);
    std::string edge = "|" + lines(40, 60, std::string(79, 'e'));
    std::string mid = lines(3, 70);
    mid.insert(20, "|");
    struct {
        const char* what;
        std::string text, keys;
        bool expect_shift;
    } cases[] = {
        {"typing past the right edge scrolls every row one column", edge, "\x05xxxxx", true},
        {"a character typed mid-row", mid, "Q", true},
        {"a character deleted mid-row", mid, "\x04", true},
        {"a tab typed mid-row", mid, "\x11\t", true},
        {"a change at the row's end: nothing to shift", wide, "\x05z", false},
        {"moving only", wide, "\x0e\x0e\x06", false},
    };
    for (auto& c : cases) {
        Outcome plain = run(c.text, c.keys, false);
        Outcome shifted = run(c.text, c.keys, true);
        EXPECT_EQ(shifted.rows, plain.rows) << c.what;
        EXPECT_EQ(plain.shifts, 0) << c.what;
        if (c.expect_shift) {
            EXPECT_GT(shifted.shifts, 0) << c.what;
            EXPECT_LT(shifted.bytes, plain.bytes) << c.what;
        } else {
            EXPECT_EQ(shifted.shifts, 0) << c.what;
            EXPECT_EQ(shifted.bytes, plain.bytes) << c.what;
        }
    }
}

} // namespace
