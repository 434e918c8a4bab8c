// A session in a UTF-8 locale: the terminal shows characters at their
// widths, the point moves and deletes by character, and the saved file
// holds exactly the bytes typed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "pty_harness.h"

namespace {

const std::string quelt = QUELT_BINARY;

std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

TEST(Utf8Session, WideTextAccentsAndSave)
{
    const std::string han = "\xE4\xB8\xAD";
    char tmpl[] = "/tmp/quelt-utf8-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    DirGuard guard{dir};
    // 40 wide characters fill the 80 columns exactly; a bad byte follows on
    // the second line.
    std::ofstream(dir + "/t.txt") << repeat(han, 40) << "\n" << "x\xFFy\n";

    PtySession e;
    ASSERT_TRUE(e.start({quelt, dir + "/t.txt"}, 24, 80, "xterm", {"LANG=C.UTF-8"}));
    ASSERT_TRUE(e.wait_for([&](const PtySession& p) { return p.row(0) == repeat(han, 40); })) << e.dump();
    EXPECT_EQ(e.row(1), "x\\xFFy");

    // Two characters forward: four columns.
    e.send("\006\006");
    ASSERT_TRUE(e.wait_for([](const PtySession& p) {
        int r, c;
        p.cursor(&r, &c);
        return r == 0 && c == 4;
    })) << e.dump();

    // "café", a Backspace and "e" on the second line, after the bad byte.
    e.send("\016\005 caf\xC3\xA9\be");
    ASSERT_TRUE(e.wait_for([](const PtySession& p) { return p.row(1) == "x\\xFFy cafe"; })) << e.dump();
    // ^T swaps the two characters before the point: "x\xFFy caef".
    e.send("\024");
    ASSERT_TRUE(e.wait_for([](const PtySession& p) { return p.row(1) == "x\\xFFy caef"; })) << e.dump();
    // A wide character typed at the line start, then deleted forward again
    // is gone whole.
    e.send("\001" + han + han + "\002\004");
    ASSERT_TRUE(e.wait_for([&](const PtySession& p) { return p.row(1) == han + "x\\xFFy caef"; })) << e.dump();

    e.send("\030\023");
    ASSERT_TRUE(e.wait_text("[Wrote 2 lines]")) << e.dump();
    e.send("\030\003");
    ASSERT_TRUE(e.wait_exit()) << e.dump();
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(file_bytes(dir + "/t.txt"), repeat(han, 40) + "\n" + han + "x\xFFy caef\n");
}

} // namespace
