// Terminal output of redisplay: bytes sent per typed character, per cursor
// move and per page forward in a 10,000-line buffer, on 80x24 and 200x60
// terminals, counted by the in-memory driver. The counters are the result;
// the timings only show that redisplay keeps up.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_common.h"
#include "command/loop.h"
#include "display/display.h"
#include "display/memterm.h"
#include "display/term.h"
#include "edit/motion.h"
#include "text/buffer.h"
#include "text/line.h"
#include "text/records.h"

namespace {

constexpr int NLINES = 10000;

// An editor on the in-memory terminal with a 10,000-line buffer of text
// 30 to 70 columns wide, fully drawn.
void start(int rows, int cols)
{
    memterm_install(rows, cols);
    quelt_init();
    // Lines of differing lengths and letters, so a new page differs from
    // the old one almost everywhere.
    for (int i = 0; i < NLINES; ++i) {
        std::string text = std::to_string(i) + ":";
        int len = 30 + (i * 37) % 40;
        for (int j = 0; j < len; ++j)
            text += (j % 6 == 5) ? ' ' : (char)('a' + (i * 7 + j * 3) % 26);
        addline(curbp, text.c_str());
    }
    curwp->top_line = curwp->point_line = curbp->header->next;
    curwp->point_off = 0;
    curwp->flags |= WIN_HARD | WIN_MODE;
    update(TRUE);
}

void stop()
{
    clean();
    inputgone = 0;
}

// Moves the point to the middle of the window, to the line's end or middle.
void place(bool at_end)
{
    Line* lp = curwp->top_line;
    for (int i = 0; i < curwp->rows / 2; ++i)
        lp = lp->next;
    curwp->point_line = lp;
    curwp->point_off = at_end ? lp->used : lp->used / 2;
    curwp->flags |= WIN_MOVE;
    update(TRUE);
}

void type_char(benchmark::State& state, bool at_end)
{
    start((int)state.range(0), (int)state.range(1));
    place(at_end);
    const int room_left = (int)state.range(1) - 2 - curwp->point_line->used; // before the line reaches the edge
    int typed = 0;
    long bytes = 0, ops = 0;
    for (auto _ : state) {
        long before = memterm.bytes;
        linsert(1, 'x');
        update(FALSE);
        bytes += memterm.bytes - before;
        ++ops;
        if (++typed == room_left)
            untype(state, typed);
    }
    state.counters["bytes_per_char"] = ops ? (double)bytes / ops : 0;
    stop();
}

void BM_TypeAtEnd(benchmark::State& state) { type_char(state, true); }
void BM_TypeInMiddle(benchmark::State& state) { type_char(state, false); }

void BM_CursorMove(benchmark::State& state)
{
    start((int)state.range(0), (int)state.range(1));
    place(false);
    long bytes = 0, ops = 0;
    int dir = 1;
    for (auto _ : state) {
        long before = memterm.bytes;
        // Back and forth along the line, so the window never scrolls.
        if (curwp->point_off >= curwp->point_line->used)
            dir = -1;
        else if (curwp->point_off == 0)
            dir = 1;
        if (dir > 0)
            forwchar(FALSE, 1);
        else
            backchar(FALSE, 1);
        update(FALSE);
        bytes += memterm.bytes - before;
        ++ops;
    }
    state.counters["bytes_per_move"] = ops ? (double)bytes / ops : 0;
    stop();
}

void BM_PageForward(benchmark::State& state)
{
    start((int)state.range(0), (int)state.range(1));
    long bytes = 0, ops = 0;
    for (auto _ : state) {
        if (curwp->point_line == curbp->header || curwp->top_line->next == curbp->header) {
            state.PauseTiming();
            gotobob(FALSE, 1);
            update(TRUE);
            state.ResumeTiming();
        }
        long before = memterm.bytes;
        forwpage(FALSE, 1);
        update(FALSE);
        bytes += memterm.bytes - before;
        ++ops;
    }
    state.counters["bytes_per_page"] = ops ? (double)bytes / ops : 0;
    stop();
}

// 200 page-forward keys arriving at once: while keys wait nothing is
// drawn, so the burst costs about one page.
void BM_PageForwardBurst(benchmark::State& state)
{
    start((int)state.range(0), (int)state.range(1));
    long bytes = 0, bursts = 0, draws = 0;
    for (auto _ : state) {
        state.PauseTiming();
        gotobob(FALSE, 1);
        update(TRUE);
        state.ResumeTiming();
        long before = memterm.bytes;
        for (int i = 0; i < 200; ++i)
            memterm_code(0); // the keys still waiting behind this one
        for (int i = 0; i < 200; ++i) {
            memterm.keys.pop_front();
            forwpage(FALSE, 1);
            long seen = memterm.bytes;
            update(FALSE);
            draws += memterm.bytes != seen;
        }
        bytes += memterm.bytes - before;
        ++bursts;
    }
    state.counters["bytes_per_burst"] = bursts ? (double)bytes / bursts : 0;
    state.counters["draws_per_burst"] = bursts ? (double)draws / bursts : 0;
    stop();
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->Args({24, 80})->Args({60, 200});
}

BENCHMARK(BM_TypeAtEnd)->Apply(sizes);
BENCHMARK(BM_TypeInMiddle)->Apply(sizes);
BENCHMARK(BM_CursorMove)->Apply(sizes);
BENCHMARK(BM_PageForward)->Apply(sizes);
BENCHMARK(BM_PageForwardBurst)->Apply(sizes);

} // namespace

BENCHMARK_MAIN();
