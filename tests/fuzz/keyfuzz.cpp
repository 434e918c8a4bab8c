// Long-running random-key driver: runs the real edit loop on the in-memory
// terminal with seeded random keys and stops at the first input that
// breaks an invariant, hangs, or trips a sanitizer. Usage:
//   keyfuzz [first-seed [seeds [keys-per-seed]]]
// A failing seed is printed with its keys so it can be replayed and cut down.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "harness.h"
#include "display/input.h"
#include "keyfuzz.h"

static long current_seed = -1;
static bool dump_state = false;
static const std::vector<int>* current_keys;
static size_t current_pos;

static volatile sig_atomic_t alarms = 0;
static unsigned limit = 20;

// A replayed keyboard macro that yanks what it copied grows the text
// exponentially: the first alarm stops the replay and the input goes on;
// only a second one in the same input counts as a hang.
static void on_alarm(int)
{
    alarms = alarms + 1;
    if (alarms == 1 && kbdmode == KBD_PLAY) {
        kbdmode = KBD_STOP;
        kbdrep = 0;
        kbdptr = kbdend;
        alarm(limit);
        return;
    }
    char msg[64];
    int n = std::snprintf(msg, sizeof msg, "HANG at seed %ld\n", current_seed);
    if (n > 0 && write(2, msg, (size_t)n) < 0)
        _exit(3);
    // Not signal-safe, but the process is being given up anyway.
    if (current_keys) {
        std::fprintf(stderr, "last keys before %zu:", current_pos);
        for (size_t i = current_pos > 60 ? current_pos - 60 : 0; i < current_pos; ++i)
            std::fprintf(stderr, " %d", (*current_keys)[i] & 0xffffff);
        std::fprintf(stderr, "\n");
    }
    _exit(3);
}

// Marks the last key of a chunk fed to the loop at once.
constexpr int CHUNK_END = 1 << 24;

struct Setup {
    int rows, cols;
    std::string text;
};

// Runs keys from a fresh start in the same chunks; the broken invariant or "".
static std::string replay(const Setup& su, const std::vector<int>& keys)
{
    ed_start(su.rows, su.cols);
    keyfuzz::disarm();
    ed_load(su.text);
    std::string bad;
    for (int k : keys) {
        memterm_code(k & ~CHUNK_END);
        if (!(k & CHUNK_END))
            continue;
        ed_keys("");
        bad = keyfuzz::check();
        if (dump_state) {
            std::fprintf(stderr, "after %d: term %dx%d\n", k & ~CHUNK_END, term.rows, term.cols);
            for (Screen* sp = first_screen; sp; sp = sp->next) {
                std::fprintf(stderr, "  screen '%s' rows %d cols %d:", sp->name, sp->rows, sp->cols);
                for (Window* wp = screen_windows(sp); wp; wp = wp->next)
                    std::fprintf(stderr, " [%d+%d]", wp->top_row, wp->rows);
                std::fprintf(stderr, "\n");
            }
        }
        if (!bad.empty() || eexitflag)
            break;
    }
    ed_stop();
    return bad;
}

// Cuts the keys down while the same invariant stays broken.
static std::vector<int> reduce(const Setup& su, std::vector<int> keys, const std::string& bad)
{
    for (size_t step = keys.size() / 2; step >= 1; step /= 2) {
        for (size_t at = 0; at < keys.size();) {
            std::vector<int> shorter = keys;
            shorter.erase(shorter.begin() + (long)at, shorter.begin() + (long)std::min(keys.size(), at + step));
            if (shorter.empty())
                break;
            shorter.back() |= CHUNK_END;
            if (replay(su, shorter) == bad)
                keys = shorter;
            else
                at += step;
        }
    }
    return keys;
}

static void dump(const std::vector<int>& keys, size_t upto)
{
    std::fprintf(stderr, "keys:");
    for (size_t i = 0; i < upto && i < keys.size(); ++i)
        std::fprintf(stderr, keys[i] & CHUNK_END ? " %d." : " %d", keys[i] & ~CHUNK_END);
    std::fprintf(stderr, "\n");
}

int main(int argc, char** argv)
{
    long first = argc > 1 ? std::atol(argv[1]) : 1;
    long seeds = argc > 2 ? std::atol(argv[2]) : 1000;
    int count = argc > 3 ? std::atoi(argv[3]) : 400;
    bool verbose = std::getenv("KEYFUZZ_VERBOSE") != nullptr;
    if (std::getenv("KEYFUZZ_ALARM"))
        limit = (unsigned)std::atoi(std::getenv("KEYFUZZ_ALARM"));

    // A fresh scratch directory as working directory and HOME, and an
    // environment that names nothing outside it.
    char dir[] = "/tmp/keyfuzzXXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) {
        std::perror("scratch directory");
        return 2;
    }
    clearenv();
    setenv("HOME", dir, 1);
    setenv("TERM", "dumb", 1);
    setenv("PATH", "/nonexistent", 1);
    setenv("SHELL", "/bin/false", 1);
    std::signal(SIGALRM, on_alarm);

    for (long seed = first; seed < first + seeds; ++seed) {
        current_seed = seed;
        keyfuzz::Rng r((uint64_t)seed);
        Setup su;
        su.rows = 6 + r.below(20);
        su.cols = 20 + r.below(70);
        su.text = keyfuzz::make_text(r);
        ed_start(su.rows, su.cols);
        keyfuzz::disarm();
        ed_load(su.text);
        std::vector<int> keys = keyfuzz::make_keys(r, count);
        if (verbose)
            std::fprintf(stderr, "seed %ld\n", seed);
        alarms = 0;
        alarm(limit);
        size_t pos = 0;
        while (pos < keys.size()) {
            size_t chunk = 1 + (size_t)r.below(8);
            for (size_t i = 0; i < chunk && pos < keys.size(); ++i, ++pos)
                memterm_code(keys[pos]);
            keys[pos - 1] |= CHUNK_END;
            current_keys = &keys;
            current_pos = pos;
            ed_keys(""); // runs the loop until the chunk is consumed
            std::string bad = keyfuzz::check();
            if (!bad.empty()) {
                std::fprintf(stderr, "seed %ld: after %zu keys: %s\n", seed, pos, bad.c_str());
                dump(keys, pos);
                ed_stop();
                keys.resize(pos);
                if (replay(su, keys) == bad) {
                    std::vector<int> small = reduce(su, keys, bad);
                    std::fprintf(stderr, "reduced (%dx%d):", su.rows, su.cols);
                    dump(small, small.size());
                    std::fprintf(stderr, "text:\n%s\n", su.text.c_str());
                    dump_state = true;
                    replay(su, small);
                } else
                    std::fprintf(stderr, "(does not replay key by key)\n");
                return 1;
            }
            if (eexitflag)
                break;
        }
        alarm(0);
        if (verbose)
            std::fprintf(stderr, "  %zu keys run, %zu left, buffer:\n%s\n", pos, memterm.keys.size(), ed_show().c_str());
        ed_stop();
    }
    std::printf("%ld seeds clean\n", seeds);
    return 0;
}
