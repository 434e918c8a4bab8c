// Long-running random-key driver: runs the real edit loop on the in-memory
// terminal with seeded random keys, macro files and start-up variants, and
// reports every input that breaks an invariant, hangs, leaves the process
// or trips a sanitizer. Usage:
//   keyfuzz [first-seed [seeds [keys-per-seed]]]
// Each seed runs in a child process, so one finding does not end the run.
// Environment: KEYFUZZ_MIX (see keyfuzz::Mix), KEYFUZZ_ALARM (seconds per
// seed before it counts as a hang), KEYFUZZ_SECONDS (stop after so long),
// KEYFUZZ_ONE (run the seeds in this process, stopping at the first
// finding: for replaying one), KEYFUZZ_OUT (a directory keeping the
// report of each finding), KEYFUZZ_VERBOSE (list seeds and their files).
// A broken invariant is cut down to the keys that still break it.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "harness.h"
#include "display/input.h"
#include "display/interrupt.h"
#include "keyfuzz.h"

// Sanitizer reports end the child with codes of their own.
extern "C" const char* __asan_default_options() { return "exitcode=86:detect_leaks=0"; }
extern "C" const char* __ubsan_default_options() { return "exitcode=87:print_stacktrace=1"; }

static long current_seed = -1;
static bool dump_state = false;
static const std::vector<int>* current_keys;
static size_t current_pos;

static volatile sig_atomic_t alarms = 0;
static unsigned limit = 30;

// Long work (a macro loop, a huge count, a replayed keyboard macro that
// yanks what it copied) is what the abort key is for: the first alarm
// presses it, as a user would, and the input goes on; only a second alarm
// in the same input, when the work did not stop, counts as a hang.
static void on_alarm(int)
{
    alarms = alarms + 1;
    if (alarms == 1) {
        intr_aborted = TRUE; // what the abort key sets when the loop looks
        if (kbdmode == KBD_PLAY) {
            kbdmode = KBD_STOP;
            kbdrep = 0;
            kbdptr = kbdend;
        }
        alarm(limit);
        return;
    }
    char msg[64];
    int n = std::snprintf(msg, sizeof msg, "HANG at seed %ld\n", current_seed);
    if (n > 0 && write(2, msg, (size_t)n) < 0)
        _exit(3);
    // Not signal-safe, but the process is being given up anyway.
    // Hangs inside a macro run wait for runs that poll the abort key.
    std::fprintf(stderr, "running macros:");
    for (Buffer* bp = bheadp; bp; bp = bp->next)
        if (bp->exec_count > 0)
            std::fprintf(stderr, " %s", bp->name);
    std::fprintf(stderr, "\n");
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

static void begin(const keyfuzz::Setup& su) { keyfuzz::begin(su, [](int r, int c) { ed_start(r, c); }, ed_load); }

// Runs keys from a fresh start in the same chunks; the broken invariant or "".
static std::string replay(const keyfuzz::Setup& su, const std::vector<int>& keys)
{
    begin(su);
    std::string bad = keyfuzz::check();
    for (int k : keys) {
        if (!bad.empty())
            break;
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
        if (eexitflag)
            break;
    }
    ed_stop();
    return bad;
}

// Cuts the keys down while the same invariant stays broken.
static std::vector<int> reduce(const keyfuzz::Setup& su, std::vector<int> keys, const std::string& bad)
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

static void dump_setup(const keyfuzz::Setup& su)
{
    std::fprintf(stderr, "terminal %dx%d, text:\n%s\n", su.rows, su.cols, su.text.c_str());
    if (!su.args.empty()) {
        std::fprintf(stderr, "command line:");
        for (auto& a : su.args)
            std::fprintf(stderr, " %s", a.c_str());
        std::fprintf(stderr, "\n");
    }
    for (auto& [name, text] : su.files)
        std::fprintf(stderr, "--- file %s\n%s", name.c_str(), text.c_str());
}

// One seed from a fresh start; 0 when clean, 1 on a broken invariant.
static int run_seed(long seed, int count, bool verbose)
{
    current_seed = seed;
    keyfuzz::Rng r((uint64_t)seed);
    keyfuzz::Setup su = keyfuzz::make_setup(r, keyfuzz::mix());
    if (verbose) {
        std::fprintf(stderr, "seed %ld\n", seed);
        dump_setup(su);
    }
    alarms = 0;
    alarm(limit);
    begin(su);
    std::vector<int> keys = keyfuzz::make_keys(r, count);
    std::string bad = keyfuzz::check();
    size_t pos = 0;
    while (bad.empty() && pos < keys.size() && !eexitflag) {
        size_t chunk = 1 + (size_t)r.below(8);
        for (size_t i = 0; i < chunk && pos < keys.size(); ++i, ++pos)
            memterm_code(keys[pos]);
        keys[pos - 1] |= CHUNK_END;
        current_keys = &keys;
        current_pos = pos;
        ed_keys(""); // runs the loop until the chunk is consumed
        bad = keyfuzz::check();
    }
    alarm(0);
    if (bad.empty()) {
        if (verbose)
            std::fprintf(stderr, "  %zu keys run, buffer:\n%s\n", pos, ed_show().c_str());
        ed_stop();
        return 0;
    }
    std::fprintf(stderr, "seed %ld: after %zu keys: %s\n", seed, pos, bad.c_str());
    dump(keys, pos);
    ed_stop();
    keys.resize(pos);
    dump_setup(su);
    if (replay(su, keys) == bad) {
        std::vector<int> small = reduce(su, keys, bad);
        std::fprintf(stderr, "reduced:");
        dump(small, small.size());
        dump_state = true;
        replay(su, small);
        dump_state = false;
    } else
        std::fprintf(stderr, "(does not replay key by key)\n");
    return 1;
}

static const char* outcome(int status)
{
    if (WIFSIGNALED(status))
        return "killed by a signal";
    switch (WEXITSTATUS(status)) {
    case 0: return "clean";
    case 1: return "broken invariant";
    case 3: return "hang";
    case 86: return "address sanitizer";
    case 87: return "undefined behaviour";
    default: return "left the process";
    }
}

int main(int argc, char** argv)
{
    long first = argc > 1 ? std::atol(argv[1]) : 1;
    long seeds = argc > 2 ? std::atol(argv[2]) : 1000;
    int count = argc > 3 ? std::atoi(argv[3]) : 400;
    bool verbose = std::getenv("KEYFUZZ_VERBOSE") != nullptr;
    bool one = std::getenv("KEYFUZZ_ONE") != nullptr;
    long seconds = std::getenv("KEYFUZZ_SECONDS") ? std::atol(std::getenv("KEYFUZZ_SECONDS")) : 0;
    if (std::getenv("KEYFUZZ_ALARM"))
        limit = (unsigned)std::atoi(std::getenv("KEYFUZZ_ALARM"));
    keyfuzz::parse_mix(std::getenv("KEYFUZZ_MIX"));
    // KEYFUZZ_OUT: a directory for the report of each finding.
    std::string outdir = std::getenv("KEYFUZZ_OUT") ? std::getenv("KEYFUZZ_OUT") : "";
    if (!outdir.empty() && outdir[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd))
            outdir = std::string(cwd) + "/" + outdir;
    }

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
    std::signal(SIGTSTP, SIG_IGN);

    std::time_t started = std::time(nullptr);
    std::map<std::string, std::vector<long>> found;
    long ran = 0;
    for (long seed = first; seed < first + seeds; ++seed) {
        if (seconds > 0 && std::time(nullptr) - started >= seconds)
            break;
        ++ran;
        if (one) {
            if (run_seed(seed, count, verbose) != 0)
                return 1;
            continue;
        }
        std::fflush(stderr);
        pid_t pid = fork();
        if (pid < 0) {
            std::perror("fork");
            return 2;
        }
        std::string log = outdir + "/seed-" + std::to_string(seed) + ".txt";
        if (pid == 0) {
            // The child's report goes to a file of its own, kept on a finding.
            if (!outdir.empty() && !std::freopen(log.c_str(), "w", stderr))
                _exit(2);
            std::setvbuf(stderr, nullptr, _IONBF, 0);
            _exit(run_seed(seed, count, verbose));
        }
        int status = 0;
        waitpid(pid, &status, 0);
        std::string what = outcome(status);
        if (what != "clean") {
            found[what].push_back(seed);
            std::fprintf(stderr, "== seed %ld: %s (status %d)\n", seed, what.c_str(), status);
        } else if (!outdir.empty())
            std::remove(log.c_str());
    }
    std::printf("%ld seeds run in %ld s (%d keys each)\n", ran, (long)(std::time(nullptr) - started), count);
    long bad = 0;
    for (auto& [what, list] : found) {
        std::printf("%s: %zu seeds:", what.c_str(), list.size());
        for (size_t i = 0; i < list.size() && i < 40; ++i)
            std::printf(" %ld", list[i]);
        std::printf("\n");
        if (what != "left the process")
            bad += (long)list.size();
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return bad ? 1 : 0;
}
