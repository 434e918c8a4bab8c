// Seeded random keys through the real edit loop: after every few keys the
// data model must still hold together (rings, positions, window counts,
// bindings and hooks naming live procedures).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "../fuzz/keyfuzz.h"
#include "harness.h"

namespace {

// Files typed at prompts land in a scratch directory that is also HOME.
class ScratchDir : public ::testing::Test {
protected:
    std::string old_cwd, old_home;
    char dir[32] = "/tmp/quelt-fuzzXXXXXX";
    void SetUp() override
    {
        char buf[4096];
        old_cwd = getcwd(buf, sizeof buf) ? buf : "/";
        const char* h = std::getenv("HOME");
        old_home = h ? h : "";
        ASSERT_NE(mkdtemp(dir), nullptr);
        ASSERT_EQ(chdir(dir), 0);
        setenv("HOME", dir, 1);
    }
    void TearDown() override
    {
        ed_stop();
        if (chdir(old_cwd.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << old_cwd;
        setenv("HOME", old_home.c_str(), 1);
        // Not through system(): the driver's header turns that off.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        if (ec)
            ADD_FAILURE() << "cannot remove " << dir;
    }
};

TEST_F(ScratchDir, RandomKeysKeepTheModelConsistent)
{
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        keyfuzz::Rng r(seed);
        // Macro files, a command line and startup files, M-X, extreme
        // counts and settings, as the long-running driver mixes them.
        keyfuzz::Setup su = keyfuzz::make_setup(r, keyfuzz::mix());
        keyfuzz::begin(su, [](int rows, int cols) { ed_start(rows, cols); }, ed_load);
        ASSERT_EQ(keyfuzz::check(), "") << "seed " << seed << " at start";
        std::vector<int> keys = keyfuzz::make_keys(r, 500);
        size_t pos = 0;
        while (pos < keys.size() && !eexitflag) {
            size_t chunk = 1 + (size_t)r.below(8);
            for (size_t i = 0; i < chunk && pos < keys.size(); ++i, ++pos)
                memterm_code(keys[pos]);
            ed_keys("");
            std::string bad = keyfuzz::check();
            ASSERT_EQ(bad, "") << "seed " << seed << " after " << pos << " keys";
        }
        ed_stop();
    }
}

} // namespace
