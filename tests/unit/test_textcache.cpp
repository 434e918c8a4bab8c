// The remembered column places and line numbers: whatever the editing,
// they give what a count from the line's or the buffer's start gives.
#include <random>
#include <string>
#include <vector>

#include "harness.h"
#include "text/column.h"
#include "text/linenum.h"
#include "text/records.h"
#include "text/utf8.h"

namespace {

int column_from_start(const Line* lp, int off)
{
    int col = 0;
    for (int i = 0; i < off;)
        col = charstep(lp, &i, col);
    return col;
}

int number_from_top(const Line* target)
{
    int n = 1;
    for (Line* lp = curbp->header->next; lp != curbp->header && lp != target; lp = lp->next)
        ++n;
    return n;
}

// Checks the point's column, its line number and the count after a key.
::testing::AssertionResult caches_agree(const std::string& after)
{
    Line* lp = curwp->point_line;
    int col = column_from_start(lp, curwp->point_off);
    if (getccol(FALSE) != col) {
        std::string bytes;
        for (int i = 0; i < lp->used; ++i)
            bytes += (i == curwp->point_off ? "|" : " ") + std::to_string(lgetc(lp, i));
        return ::testing::AssertionFailure() << "column " << getccol(FALSE) << " != " << col << " after " << after
                                             << " in line" << bytes;
    }
    int num = number_from_top(lp);
    if (getlinenum(curbp, lp) != num)
        return ::testing::AssertionFailure() << "line " << getlinenum(curbp, lp) << " != " << num << " after " << after;
    int end = number_from_top(curbp->header);
    if (getlinenum(curbp, curbp->header) != end)
        return ::testing::AssertionFailure() << "end " << getlinenum(curbp, curbp->header) << " != " << end
                                             << " after " << after;
    return ::testing::AssertionSuccess();
}

// Seeded random editing: typing (tabs and control bytes too), deleting both
// ways, line breaks and joins, kills and yanks, transposing, case changes,
// undo, motion, narrowing and widening; in UTF-8 mode also accented,
// combining and wide characters.
TEST(TextCaches, AgreeWithCountsFromTheStartThroughRandomEditing)
{
    const std::vector<std::string> keys = {
        "a", "b", "\t", "\x11\x01", "\r", "\x0f", "\x04", "\x08", "\x7f", "\x0b", "\x19", "\x14",
        "\x1bu", "\x1bl", "\x1f", "\x06", "\x02", "\x0e", "\x10", "\x01", "\x05", "\x1b<", "\x1b>",
        "\x1b ", "\x18\x18", "\x17", "\x18<", "\x18>", "\x1b" "f", "\x1b" "b", "\x1b" "d",
        "\xc3\xa9", "\xcc\x81", "\xe4\xb8\xad", "\xf0\x9f\x98\x80"};
    for (unsigned seed = 1; seed <= 8; ++seed) {
        ed_start();
        utf8 = seed > 4; // the 8-bit runs take the multi-byte keys as bytes
        std::string text = "|";
        for (int i = 0; i < 40; ++i)
            text += "line\t" + std::to_string(i) + std::string((std::size_t)(i % 7) * 9, 'x') + "\n";
        ed_load(text);
        tabsize = seed % 3 == 0 ? 4 : 8;
        std::mt19937 rnd(seed);
        std::string done;
        for (int step = 0; step < 600; ++step) {
            const std::string& k = keys[rnd() % keys.size()];
            ed_keys(k);
            done += k;
            ASSERT_TRUE(caches_agree(done.size() > 60 ? done.substr(done.size() - 60) : done))
                << "seed " << seed << " step " << step;
            if (step == 300)
                tabsize = 5; // a different stop width: no old column may be reused
        }
        tabsize = 8;
        utf8 = FALSE;
        ed_stop();
    }
}

// The byte of a shifted line that lands at a column: a tab or a control
// byte straddling the column is the one drawn there.
TEST(TextCaches, ColumnStartFindsTheByteShownAtAColumn)
{
    ed_start();
    ed_load("|ab\tc\x01" "defgh");
    Line* lp = curbp->header->next;
    struct {
        int col, off, start;
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {5, 2, 2}, {7, 2, 2}, {8, 3, 8},
                 {9, 4, 9}, {10, 4, 9}, {11, 5, 11}, {15, 9, 15}, {16, 10, 16}, {40, 10, 16}};
    for (int pass = 0; pass < 2; ++pass) // the second pass starts from remembered places
        for (auto& c : cases) {
            int start = -1;
            EXPECT_EQ(col_start(lp, c.col, &start), c.off) << "column " << c.col;
            EXPECT_EQ(start, c.start) << "column " << c.col;
        }
    ed_stop();
}

} // namespace
