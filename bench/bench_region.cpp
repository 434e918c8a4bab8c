// Region commands on a 100,000-line buffer: killing the whole region and
// yanking it back, and converting tabs to spaces and back on every line,
// with undo recording on as in normal use.
#include <benchmark/benchmark.h>

#include <string>

#include "edit/yank.h"
#include "command/loop.h"
#include "display/display.h"
#include "display/memterm.h"
#include "display/term.h"
#include "edit/region.h"
#include "text/kill.h"
#include "text/line.h"
#include "text/records.h"
#include "text/undo.h"

namespace {

constexpr int NLINES = 100000;

void start()
{
    memterm_install(24, 80);
    quelt_init();
}

void stop()
{
    clean();
    inputgone = 0;
}

// Fills the current buffer with NLINES lines made by `make`, drops its undo
// history, and spans the region over all of it: mark at the start, point
// at the end of the buffer.
template <class Make> void fill(Make make)
{
    Line* hp = curbp->header;
    while (hp->next != hp)
        lfree(hp->next);
    undo_zot(curbp);
    for (int i = 0; i < NLINES; ++i)
        addline(curbp, make(i).c_str());
    curwp->top_line = hp->next;
    curwp->mark_line[0] = hp->next;
    curwp->mark_off[0] = 0;
    curwp->point_line = hp;
    curwp->point_off = 0;
    lastflag = thisflag = 0;
}

std::string plain(int i) { return "line " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog"; }
std::string tabbed(int i) { return "\tif (x" + std::to_string(i) + ")\t\treturn y;\t/* z */"; }
std::string spaced(int i) { return "        if (x" + std::to_string(i) + ")                return y;       /* z */"; }

void BM_KillRegion(benchmark::State& state)
{
    start();
    for (auto _ : state) {
        state.PauseTiming();
        fill(plain);
        state.ResumeTiming();
        killregion(FALSE, 1);
    }
    state.SetItemsProcessed(state.iterations() * NLINES);
    stop();
}
BENCHMARK(BM_KillRegion)->Unit(benchmark::kMillisecond);

void BM_YankRegion(benchmark::State& state)
{
    start();
    for (auto _ : state) {
        state.PauseTiming();
        fill(plain);
        killregion(FALSE, 1);
        undo_zot(curbp);
        state.ResumeTiming();
        yank(FALSE, 1);
    }
    state.SetItemsProcessed(state.iterations() * NLINES);
    stop();
}
BENCHMARK(BM_YankRegion)->Unit(benchmark::kMillisecond);

void BM_DetabRegion(benchmark::State& state)
{
    start();
    for (auto _ : state) {
        state.PauseTiming();
        fill(tabbed);
        state.ResumeTiming();
        detab(FALSE, 1);
    }
    state.SetItemsProcessed(state.iterations() * NLINES);
    stop();
}
BENCHMARK(BM_DetabRegion)->Unit(benchmark::kMillisecond);

void BM_EntabRegion(benchmark::State& state)
{
    start();
    for (auto _ : state) {
        state.PauseTiming();
        fill(spaced);
        state.ResumeTiming();
        entab(FALSE, 1);
    }
    state.SetItemsProcessed(state.iterations() * NLINES);
    stop();
}
BENCHMARK(BM_EntabRegion)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
