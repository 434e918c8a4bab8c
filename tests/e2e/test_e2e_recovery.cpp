// Never losing an edit with the real editor: a recovery copy outlives a
// kill -9 and is read back by the next editor, and a filter is undone to
// the exact bytes it replaced.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pty_harness.h"

namespace fs = std::filesystem;

namespace {

const std::string quelt = QUELT_BINARY;

void write_file(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The text of the recovery copy of a file of that base name in dir, or ""
// while there is none (a copy being written has a name of its own).
std::string copy_text(const std::string& dir, const std::string& base)
{
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        std::string name = e.path().filename().string();
        if (name.size() > base.size() && name.compare(name.size() - base.size(), base.size(), base) == 0)
            return file_bytes(e.path().string());
    }
    return "";
}

TEST(Recovery, CopyOutlivesKillAndIsReadBackByNextEditor)
{
    char tmpl[] = "/tmp/quelt-e2e-recovery-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    DirGuard tmp{tmpl};
    std::string file = tmp.path + "/notes.txt";
    std::string state = tmp.path + "/state";
    write_file(file, "one\ntwo\n");
    std::vector<std::string> env = {"XDG_STATE_HOME=" + state};

    {
        PtySession s;
        ASSERT_TRUE(s.start({quelt, file}, 24, 132, "xterm", env));
        ASSERT_TRUE(s.wait_text("[Read 2 lines]")) << s.dump();
        s.send("\016typed before the crash ");
        ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(1) == "typed before the crash two"; }))
            << s.dump();
        // The pause after typing writes the copy.
        ASSERT_TRUE(s.wait_for([&](const PtySession&) {
            return copy_text(state + "/quelt", "notes.txt").find("typed before the crash two\n") != std::string::npos;
        })) << s.dump();
        kill(s.pid, SIGKILL);
        ASSERT_TRUE(s.wait_exit()) << s.dump();
    }
    EXPECT_EQ(file_bytes(file), "one\ntwo\n");

    PtySession s;
    ASSERT_TRUE(s.start({quelt, file}, 24, 132, "xterm", env));
    ASSERT_TRUE(s.wait_text("[Recovery copy of " + file + " exists: M-X recover-file]")) << s.dump();
    s.send("\033xrecover-file\r");
    ASSERT_TRUE(s.wait_text("notes.txt.recovered")) << s.dump();
    ASSERT_TRUE(s.wait_text("typed before the crash two")) << s.dump();
    s.send("\030\027" + tmp.path + "/back.txt\r");
    ASSERT_TRUE(s.wait_text("[Wrote 2 lines]")) << s.dump();
    EXPECT_EQ(file_bytes(tmp.path + "/back.txt"), "one\ntyped before the crash two\n");
    EXPECT_EQ(file_bytes(file), "one\ntwo\n");
}

// The texts of every recovery copy in dir (none being written), first
// lines cut off.
std::vector<std::string> copy_texts(const std::string& dir)
{
    std::vector<std::string> texts;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().filename().string().find("%new") == std::string::npos) {
            std::string t = file_bytes(e.path().string());
            texts.push_back(t.substr(t.find('\n') + 1));
        }
    std::sort(texts.begin(), texts.end());
    return texts;
}

// A second editor on a file the first one edits keeps a copy of its own;
// kill -9 on it leaves that copy, and a third editor recovers its text.
TEST(Recovery, SecondEditorsCopyOutlivesKillBesideTheFirstOnes)
{
    char tmpl[] = "/tmp/quelt-e2e-recovery-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    DirGuard tmp{tmpl};
    std::string file = tmp.path + "/two.txt";
    std::string state = tmp.path + "/state";
    write_file(file, "one\n");
    std::vector<std::string> env = {"XDG_STATE_HOME=" + state};
    auto copies_are = [&](std::vector<std::string> want) {
        std::sort(want.begin(), want.end());
        return [&state, want](const PtySession&) { return copy_texts(state + "/quelt") == want; };
    };

    PtySession a;
    ASSERT_TRUE(a.start({quelt, file}, 24, 132, "xterm", env));
    ASSERT_TRUE(a.wait_text("[Read 1 line]")) << a.dump();
    a.send("A ");
    ASSERT_TRUE(a.wait_for(copies_are({"A one\n"}))) << a.dump();

    {
        PtySession b;
        ASSERT_TRUE(b.start({quelt, file}, 24, 132, "xterm", env));
        ASSERT_TRUE(b.wait_text("[" + file + " is being edited by process " + std::to_string(a.pid) + "]"))
            << b.dump();
        b.send("B ");
        ASSERT_TRUE(b.wait_for(copies_are({"A one\n", "B one\n"}))) << b.dump();
        kill(b.pid, SIGKILL);
        ASSERT_TRUE(b.wait_exit()) << b.dump();
    }
    EXPECT_EQ(copy_texts(state + "/quelt"), (std::vector<std::string>{"A one\n", "B one\n"}));

    PtySession c;
    ASSERT_TRUE(c.start({quelt, file}, 24, 132, "xterm", env));
    ASSERT_TRUE(c.wait_text("[Recovery copy of " + file + " exists: M-X recover-file]")) << c.dump();
    c.send("\033xrecover-file\r");
    ASSERT_TRUE(c.wait_text("two.txt.recovered")) << c.dump();
    ASSERT_TRUE(c.wait_text("[Recovered 1 line of " + file + "]")) << c.dump();
    ASSERT_TRUE(c.wait_for([](const PtySession& p) {
        for (int r = 0; r < 23; ++r)
            if (p.row(r) == "B one")
                return true;
        return false;
    })) << c.dump();
    // A leaves discarding its change: its copy goes, B's stays for C.
    a.send("\030\003y");
    ASSERT_TRUE(a.wait_exit()) << a.dump();
    EXPECT_EQ(copy_texts(state + "/quelt"), (std::vector<std::string>{"B one\n"}));
    EXPECT_EQ(file_bytes(file), "one\n");
}

TEST(Recovery, FilterThenUndoRestoresTheBytes)
{
    const std::string original = "zeta\t \nalpha\001beta\n\nmid  line\n";
    char tmpl[] = "/tmp/quelt-e2e-filter-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    DirGuard tmp{tmpl};
    std::string file = tmp.path + "/f.txt";
    write_file(file, original);
    PtySession s;
    ASSERT_TRUE(s.start({quelt, file}, 24, 80, "xterm", {"TMPDIR=" + tmp.path}));
    ASSERT_TRUE(s.wait_text("[Read 4 lines]")) << s.dump();
    s.send("\030#sort\r");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(0).empty() && p.row(1).rfind("alpha", 0) == 0; }))
        << s.dump();
    s.send("\037");
    ASSERT_TRUE(s.wait_for([](const PtySession& p) { return p.row(0).rfind("zeta", 0) == 0; })) << s.dump();
    s.send("\030\023");
    ASSERT_TRUE(s.wait_text("[Wrote 4 lines]")) << s.dump();
    EXPECT_EQ(file_bytes(file), original);
}

} // namespace
