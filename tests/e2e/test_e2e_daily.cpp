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
void settle(PtySession& s) { s.wait_for([](const PtySession&) { return false; }, 400); }
void show(PtySession& s, const char* what)
{
    settle(s);
    std::cout << "==== " << what << "\n";
    for (int r = 0; r < s.rows; r++)
        if (!s.row(r).empty()) std::cout << r << "|" << s.row(r) << "\n";
    int cr, cc; s.cursor(&cr, &cc); std::cout << "cursor " << cr << "," << cc << "\n";
}

TEST(Daily, One)
{
    PtySession s;
    // Files are created in s.dir only after start; use a sub shell to pre-create.
    ASSERT_TRUE(s.start({"/bin/sh", "-c", "printf 'int main(void)\\n{\\n\\treturn 0;\\n}\\n' > a.c; printf 'one two three\\nfour five six\\n' > b.txt; exec " + quelt + " a.c b.txt"}, 24, 80, "xterm"));
    show(s, "start");
    s.send("\033[B\033[B\033[C\033[C"); show(s, "arrows");
    s.send("XY"); show(s, "typed");
    s.send("\037\037"); show(s, "undo2");
    s.send("\033[6~"); show(s, "pgdn");
    s.send("\033[5~"); show(s, "pgup");
    s.send("\033[H\033[F"); show(s, "home end");
    s.send("\030x"); show(s, "next buffer");
    s.send("\033r" "o\033" "0\033"); show(s, "replace o->0");
    s.send("\033<\033\022" "0\033" "O\033"); show(s, "query");
    s.send("y"); show(s, "y");
    s.send("n"); show(s, "n");
    s.send("!"); show(s, "!");
    s.send("\0302"); show(s, "split");
    s.send("\030b"); show(s, "select-buffer prompt");
    s.send("a\t"); show(s, "complete");
    s.send("\r"); show(s, "selected");
    s.send("\030o"); show(s, "other");
    s.send("\030\003"); show(s, "quit");
    s.send("n"); show(s, "after n");
    s.send("\030\003y"); show(s, "quit y");
    s.wait_exit(3000);
}

} // namespace
