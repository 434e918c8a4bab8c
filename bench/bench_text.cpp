// The text store under load: typing a million characters with undo
// recording as the edit loop does it (a boundary, then the insertion, per
// key), splitting and joining 100,000 lines, undoing 100,000 keys, and
// undoing one command that opened 1,000,000 lines at the end.
#include <benchmark/benchmark.h>

#include "command/undocmd.h"
#include "command/loop.h"
#include "display/memterm.h"
#include "display/term.h"
#include "text/line.h"
#include "text/records.h"
#include "text/undo.h"

namespace {

void start()
{
    memterm_install(24, 80);
    quelt_init();
    undoflag = 1;
}

void stop()
{
    clean();
    inputgone = 0;
}

// One key: the command boundary, then the character (every 60th a newline).
void key(long i)
{
    undo_insert(OP_CMND, 0, nullptr);
    if (i % 60 == 59)
        lnewline();
    else
        linsert(1, 'a' + (int)(i % 26));
}

void BM_Type(benchmark::State& state)
{
    const long n = state.range(0);
    for (auto _ : state) {
        start();
        for (long i = 0; i < n; ++i)
            key(i);
        benchmark::DoNotOptimize(curbp->undo_count);
        state.PauseTiming();
        stop();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Type)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_SplitJoin(benchmark::State& state)
{
    const long n = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        start();
        linsert(40, 'x');
        state.ResumeTiming();
        // Split n times in the middle of a line, then join neighbours in
        // rounds until one line is left (n joins, lines doubling per round).
        for (long i = 0; i < n; ++i) {
            curwp->point_off = curwp->point_line->used / 2;
            lnewline();
            linsert(20, 'y');
        }
        Line* hp = curbp->header;
        while (hp->next->next != hp)
            for (Line* lp = hp->next; lp != hp && lp->next != hp; lp = curwp->point_line->next) {
                curwp->point_line = lp;
                curwp->point_off = lp->used;
                ldelnewline();
            }
        benchmark::DoNotOptimize(curbp->header->next->used);
        state.PauseTiming();
        stop();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SplitJoin)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_UndoKeys(benchmark::State& state)
{
    const long n = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        start();
        for (long i = 0; i < n; ++i)
            key(i);
        undo_insert(OP_CMND, 0, nullptr);
        state.ResumeTiming();
        undo(TRUE, (int)n + 1);
        benchmark::DoNotOptimize(curbp->undo_count);
        state.PauseTiming();
        stop();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_UndoKeys)->Arg(100000)->Unit(benchmark::kMillisecond);

// Each record takes back the last line: the line numbers must not be
// counted again from the top every time.
void BM_UndoOpenedLines(benchmark::State& state)
{
    const long n = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        start();
        undo_insert(OP_CMND, 0, nullptr);
        for (long i = 0; i < n; ++i)
            lnewline();
        undo_insert(OP_CMND, 0, nullptr);
        state.ResumeTiming();
        undo(TRUE, 2);
        benchmark::DoNotOptimize(curbp->undo_count);
        state.PauseTiming();
        stop();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_UndoOpenedLines)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
