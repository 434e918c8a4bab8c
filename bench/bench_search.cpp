// Searching a 100,000-line buffer for a word near its end: the plain fast
// search, the same word through the MAGIC compiler (no metacharacters, so
// still the fast search), a regular expression whose leading literal uses
// the skip table, and one that must run the matcher at every position.
// Also a closure-heavy pattern over one 100,000-byte line.
#include <benchmark/benchmark.h>

#include <string>

#include "command/loop.h"
#include "display/memterm.h"
#include "display/term.h"
#include "search/regex.h"
#include "search/search.h"
#include "text/alloc.h"
#include "text/line.h"
#include "text/records.h"
#include "text/undo.h"

namespace {

constexpr int NLINES = 100000;

void start(bool one_long_line)
{
    memterm_install(24, 80);
    quelt_init();
    Line* hp = curbp->header;
    undo_zot(curbp);
    if (one_long_line) {
        addline(curbp, std::string(100000, 'a').c_str());
    } else {
        for (int i = 0; i < NLINES; ++i) {
            std::string text = "line " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog";
            if (i == NLINES - 3)
                text += " zebrafish";
            addline(curbp, text.c_str());
        }
    }
    curwp->top_line = hp->next;
}

void stop()
{
    clean();
    inputgone = 0;
}

void run(benchmark::State& state, const char* pattern, unsigned modes, int expect, bool one_long_line = false)
{
    start(one_long_line);
    curbp->modes |= modes;
    bytecopy(pat, pattern, NPAT - 1);
    setjtable();
    mcclear();
    if (modes & MDMAGIC)
        mcstr();
    for (auto _ : state) {
        curwp->point_line = curbp->header->next;
        curwp->point_off = 0;
        lastflag = 0;
        int s = forwhunt(FALSE, 1);
        if (s != expect)
            state.SkipWithError("unexpected search result");
        benchmark::DoNotOptimize(s);
    }
    stop();
}

void BM_PlainWord(benchmark::State& state) { run(state, "zebrafish", 0, TRUE); }
void BM_PlainWordExact(benchmark::State& state) { run(state, "zebrafish", MDEXACT, TRUE); }
void BM_MagicPlainWord(benchmark::State& state) { run(state, "zebrafish", MDMAGIC, TRUE); }
void BM_MagicLeadingLiteral(benchmark::State& state) { run(state, "zebra[a-z]*h$", MDMAGIC, TRUE); }
void BM_MagicClassFirst(benchmark::State& state) { run(state, "[z]ebrafish", MDMAGIC, TRUE); }
void BM_MagicClosuresLongLine(benchmark::State& state) { run(state, "a*a*a*a*b", MDMAGIC, FALSE, true); }

BENCHMARK(BM_PlainWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWordExact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MagicPlainWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MagicLeadingLiteral)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MagicClassFirst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MagicClosuresLongLine)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
