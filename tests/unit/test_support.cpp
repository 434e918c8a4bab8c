// The test helpers themselves: key notation as typed, shared line lookups
// and the screen snapshot.
#include <gtest/gtest-spi.h>

#include "harness.h"
#include "keys.h"

#include <string>
#include <vector>

#include "display/display.h"
#include "text/records.h"

// Key words are read with the editor's own notation reader.
using KeyNotation = EditorTest;

TEST_F(KeyNotation, WordsBecomeTheBytesATerminalSends)
{
    struct Case {
        const char* notation;
        std::vector<int> codes;
    } cases[] = {
        {"^X( ^T hi ^M ^X) ^XE", {0x18, '(', 0x14, 'h', 'i', 0x0d, 0x18, ')', 0x18, 'E'}},
        {"M-f M-F M-^V ^X^S", {0x1b, 'f', 0x1b, 'F', 0x1b, 0x16, 0x18, 0x13}},
        {"space M-space ^Xspace ^@ ^?", {' ', 0x1b, ' ', 0x18, ' ', 0, 0x7f}},
        {"^[ f", {0x1b, 'f'}},
        {"^ ^X x", {'^', 0x18, 'x'}},
        {"FNN", {KEY_SPEC | 'N'}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(key_codes(c.notation), c.codes) << c.notation;
    EXPECT_EQ(keys("ab ^M"), "ab\r");
}

TEST_F(KeyNotation, MisspelledKeysFailTheTest)
{
    EXPECT_NONFATAL_FAILURE(key_codes("^Xab"), "not a key: \"^Xab\"");
    EXPECT_NONFATAL_FAILURE(key_codes("M-xy"), "not a key");
    EXPECT_NONFATAL_FAILURE(key_codes("FNab"), "not a key");
    EXPECT_NONFATAL_FAILURE(keys("FNN"), "not bytes");
}

// The snapshot is what a test pastes: compared back, it matches.
TEST_F(KeyNotation, SnapshotIsAnExpectationThatMatches)
{
    ed_start(5, 20);
    ed_load("say \"hi\"\n\\back\n\x01");
    update(TRUE);
    EXPECT_EQ(ed_snapshot(3), "EXPECT_SCREEN({\n"
                              "    \"say \\\"hi\\\"\",\n"
                              "    \"\\\\back\",\n"
                              "    \"^A\"\n"
                              "});\n");
    EXPECT_SCREEN({"say \"hi\"", "\\back", "^A"});
}
